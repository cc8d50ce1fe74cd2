// The game's sound as a recording of a run hears it: FM effects, the title's music, and
// the kinds of sound each setting gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/midi_driver.h"
#include "support/audio_levels.h"
#include "support/folders.h"
#include "support/headless_runs.h"
#include "support/trace_events.h"

namespace vostrakane {
namespace {

using host::headless::RunOptions;
using host::headless::RunResult;
using testing::TempDirectory;

RunResult record(const TempDirectory& dir, const std::string& stat, const std::string& script, bool music) {
  dir.write("stat.dat", stat);
  RunOptions options;
  options.dataDirectory = dir.path();
  options.recordAudio = true;
  if (music) options.soundfont = machine::MidiDriver::kDefaultSoundfont;
  return testing::runScript(script, options);
}

TEST(Recording, AnFmEffectSoundsDiesAwayAndSoundsAgain) {
  TempDirectory dir(true);
  // No synthesizer: only the chip sounds. Down twice in the main menu: patch 2 twice.
  const RunResult r = record(dir, "1\r\n1\r\n", "key Enter\nwait 2\nkey KP2\nwait 2\nkey KP2\nwait 2\n", false);
  ASSERT_FALSE(r.failed()) << r.endText;
  const std::vector<double> keyOns = testing::eventTimes(r.trace, "opl B1 36");
  ASSERT_EQ(keyOns.size(), 2u);
  EXPECT_EQ(testing::peakLevel(r.audio, 0, keyOns[0] - 0.001), 0.0) << "nothing before the first effect";
  for (const double t : keyOns) {
    EXPECT_GT(testing::rmsLevel(r.audio, t, t + 0.1), 0.01) << "at " << t;
  }
  EXPECT_LT(testing::rmsLevel(r.audio, keyOns[0] + 1.5, keyOns[1] - 0.01), 0.0005) << "died away in between";
  EXPECT_LT(testing::peakLevel(r.audio, 0, 10), 0.99) << "not clipped";
}

TEST(Recording, TheTitleMusicPlaysWhileTheMenuWaitsAndStopsWhenItIsLeft) {
  TempDirectory dir(true);
  // The help viewer's song is missing, so that leaving the menu for it leaves silence.
  std::filesystem::remove(dir.path() / "sndlab" / "shuffle.mid");
  const RunResult r = record(dir, "1\r\n3\r\n", "key Enter\nwait 3\nkey KP2\nkey Enter\nwait 3\n", true);
  ASSERT_FALSE(r.failed()) << r.endText;
  const std::vector<double> plays = testing::eventTimes(r.trace, "midi play");
  const std::vector<double> stops = testing::eventTimes(r.trace, "midi stop");
  ASSERT_GE(plays.size(), 2u);
  ASSERT_GE(stops.size(), 2u);
  const double titleStart = plays[1];  // after the logo's song
  const double titleEnd = stops[1];
  EXPECT_GT(titleEnd - titleStart, 2.9);
  EXPECT_GT(testing::rmsLevel(r.audio, titleStart + 0.2, titleEnd), 0.01) << "the music while the menu waits";
  EXPECT_LT(testing::rmsLevel(r.audio, titleEnd + 2.5, titleEnd + 3.0), 0.0003) << "and not after";
  EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "midi silent cannot read sndlab\\shuffle.mid"), 1);
}

TEST(Recording, DamagedSongsLeaveTheirScreensSilentAndTheRunEnds) {
  TempDirectory dir(true);
  // The logo's song cut after 20 bytes, the title's empty: both once hung the run.
  const std::string passport = dir.read("sndlab/passport.mid");
  dir.write("sndlab/passport.mid", passport.substr(0, 20));
  dir.write("sndlab/rock2.mid", "");
  const RunResult r = record(dir, "1\r\n3\r\n", "wait 1\nkey Enter\nwait 2\n", true);
  ASSERT_FALSE(r.failed()) << r.endText;
  EXPECT_EQ(r.endText, "script ended");
  for (const char* song : {"passport", "rock2"}) {
    EXPECT_EQ(
        std::count(r.events.begin(), r.events.end(), "midi silent cannot read sndlab\\" + std::string(song) + ".mid"),
        1)
        << song;
  }
  EXPECT_LT(testing::rmsLevel(r.audio, 0, 3.0), 0.0003) << "no song sounds";
}

TEST(Recording, EachSettingGivesItsKindsOfSound) {
  const struct {
    const char* stat;
    bool fm;
    bool wave;
    bool music;
  } cases[] = {
      {"0\r\n1\r\n", false, false, false},  // sound off
      {"1\r\n1\r\n", true, false, true},    // FM effects and music
      {"1\r\n2\r\n", false, true, true},    // digitized effects and music
      {"1\r\n3\r\n", false, false, true},   // music only
  };
  // The logo, a move and a choice in the main menu, the game menu, Back to the title.
  const std::string walk = "key Enter\nwait 1\nkey KP2\nkey KP8\nkey Enter\nwait 1\nkey KP8\nkey Enter\nwait 1\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stat);
    TempDirectory dir(true);
    const RunResult r = record(dir, c.stat, walk, true);
    ASSERT_FALSE(r.failed()) << r.endText;
    const auto has = [&r](const std::string& prefix) {
      return std::any_of(r.events.begin(), r.events.end(),
                         [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(has("opl "), c.fm);
    EXPECT_EQ(has("sb block "), c.wave);
    EXPECT_EQ(has("midi "), c.music);
    EXPECT_FALSE(has("midi silent"));
    if (c.fm) {
      EXPECT_EQ(testing::effectEvents(r.events), (std::vector<std::string>{"fm 2", "fm 2", "fm 3", "fm 2", "fm 3"}));
    }
    const double end_s = static_cast<double>(r.machineTime_ns) / 1e9;
    if (c.music) {
      EXPECT_GT(testing::rmsLevel(r.audio, 0.5, end_s), 0.01);
    } else {
      EXPECT_EQ(testing::peakLevel(r.audio, 0, end_s), 0.0) << "silence";
    }
  }
}

TEST(Recording, TwoRunsGiveTheSameSound) {
  TempDirectory dir(true);
  const std::string walk = "key Enter\nwait 1\nkey KP2\nwait 0.5\nkey KP8\nwait 1\n";
  const RunResult first = record(dir, "1\r\n1\r\n", walk, true);
  const RunResult second = record(dir, "1\r\n1\r\n", walk, true);
  ASSERT_FALSE(first.failed()) << first.endText;
  EXPECT_GT(testing::rmsLevel(first.audio, 0.2, 2.0), 0.01);
  EXPECT_EQ(first.audio, second.audio);
}

}  // namespace
}  // namespace vostrakane
