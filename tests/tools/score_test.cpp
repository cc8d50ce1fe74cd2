// The score language as make_song reads it: how long each note sounds, detached, held
// and tied, and the faults it refuses.
#include "score.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vostrakane::score {
namespace {

// One note as it sounds: key, first and last pulse.
struct Sounding {
  int key = 0;
  int on = 0;
  int off = 0;
  bool operator==(const Sounding&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sounding& s) {
  return out << "{" << s.key << " " << s.on << ".." << s.off << "}";
}

Song read(const std::string& notes, const std::string& part = "part P program 0 channel 1") {
  std::istringstream in("tempo 120\nmeter 4\n" + part + "\n" + notes + "\n");
  return readScore(in);
}

// The notes of the song's only part, paired on to off, in the order they start.
std::vector<Sounding> soundings(const Song& song) {
  std::vector<Sounding> out;
  std::vector<size_t> open;
  for (const Event& e : song.parts.at(0).notes) {
    if ((e.status & 0xF0) == 0x90) {
      open.push_back(out.size());
      out.push_back({e.data1, e.tick, -1});
    } else {
      for (size_t i = 0; i < open.size(); ++i) {
        if (out[open[i]].key == e.data1) {
          out[open[i]].off = e.tick;
          open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
    }
  }
  return out;
}

constexpr int kWhole = 4 * kPpqn;
constexpr int kQuarter = kPpqn;

TEST(Score, NotesSoundDetachedHeldOrTied) {
  const int C4 = 60, E4 = 64, G4 = 67, A4 = 69;
  const struct {
    const char* notes;
    std::vector<Sounding> expected;
  } cases[] = {
      // Detached: a tenth of each note is left silent, so the same chord is struck again.
      {"| C4+E4:1 | C4+E4:1 |",
       {{C4, 0, 1728}, {E4, 0, 1728}, {C4, kWhole, kWhole + 1728}, {E4, kWhole, kWhole + 1728}}},
      // Tied across the bar line: one note of two bars, not struck again.
      {"| C4+E4:1~ | C4+E4:1 |", {{C4, 0, kWhole + 1728}, {E4, 0, kWhole + 1728}}},
      // Held into a chord that keeps two of its pitches: G4 ends, A4 starts, with no gap.
      {"| C4+E4+G4:1~ | C4+E4+A4 |",
       {{C4, 0, kWhole + 1728}, {E4, 0, kWhole + 1728}, {G4, 0, kWhole}, {A4, kWhole, kWhole + 1728}}},
      // Legato between different pitches: each sounds its whole length; the last detached.
      {"| C4:4~ E4~ G4~ A4 |", {{C4, 0, 480}, {E4, 480, 960}, {G4, 960, 1440}, {A4, 1440, 1440 + 432}}},
      // A tie chain over three notes, and the length taken from the note before.
      {"| C4:4~ C4~ C4 r |", {{C4, 0, 2 * kQuarter + 432}}},
      // A held note before a rest ends where the rest begins.
      {"| C4:2~ r:2 |", {{C4, 0, 2 * kQuarter}}},
      // Held into a repeat's next pass, and at the part's end held to the song's end.
      {"[ | C4:1~ | ]2", {{C4, 0, 2 * kWhole}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notes);
    const Song song = read(c.notes);
    EXPECT_EQ(soundings(song), c.expected);
  }
}

TEST(Score, DrumsStayShortUnlessHeld) {
  const Song song = read("| 36:2 36:2~ |", "part D program 0 channel 10");
  EXPECT_EQ(soundings(song), (std::vector<Sounding>{{36, 0, 120}, {36, 2 * kQuarter, 4 * kQuarter}}));
  EXPECT_EQ(song.parts[0].notes[0].status, 0x99);
}

TEST(Score, RefusesWhatItCannotPlay) {
  const struct {
    const char* notes;
    int line;
    const char* message;
  } cases[] = {
      {"| C4:2 r:2~ |", 4, "a rest cannot be held: r:2~"},
      {"| C4:2 ~ |", 4, "empty pitch"},
      {"| C4:2 D4:4 |", 4, "P: a bar of 1440 pulses, not 1920"},
      {"| H4:1 |", 4, "not a pitch: H4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notes);
    try {
      read(c.notes);
      ADD_FAILURE() << "read without a fault";
    } catch (const ScoreError& e) {
      EXPECT_EQ(e.line, c.line);
      EXPECT_EQ(e.message, c.message);
    }
  }
}

}  // namespace
}  // namespace vostrakane::score
