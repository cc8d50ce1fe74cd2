// The help viewer: reading the help file, scrolling, its bounds and the bump sound.
#include "program/ui/help_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "program/flow/main_sequence.h"
#include "program/sound/sound_settings.h"
#include "support/folders.h"
#include "support/headless_runs.h"
#include "support/trace_events.h"

namespace vostrakane::ui {
namespace {

using testing::Bench;
using testing::TempDirectory;

constexpr const char* kBump = "wave sndlab\\menu2.wav";

std::string numberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "Line " + std::to_string(i) + "\r\n";
  return text;
}

std::string repeatKey(const std::string& key, int times) {
  std::string script;
  for (int i = 0; i < times; ++i) script += "key " + key + "\n";
  return script;
}

// Esc, and a line after it: the step that runs a trap handler also waits for input, and a
// script that ended right at the Esc would end the run inside that wait.
constexpr const char* kLeave = "key Esc\nwait 0.01\n";

int countBumps(const std::vector<std::string>& events) {
  const auto effects = testing::withWaveEffects(events);
  return static_cast<int>(std::count(effects.begin(), effects.end(), std::string(kBump)));
}

// A window row with nothing printed in it shows only the window fill. (The text shadow
// keeps what was printed there before a scroll, so blank rows are checked by pixels.)
bool rowIsBlank(const host::headless::Snapshot& screen, int row) {
  for (int y = std::max(57, 14 * (row - 1)); y < 14 * row; ++y)  // the header band ends at y = 56
    for (int x = 0; x < 640; ++x)
      if (screen.pixel(x, y) != 7) return false;
  return true;
}

void expectRow(const host::headless::Snapshot& screen, int row, const std::string& text) {
  if (text.empty()) {
    EXPECT_TRUE(rowIsBlank(screen, row)) << "row " << row;
  } else {
    EXPECT_EQ(screen.textAt(row, 1, 80), text + std::string(80 - text.size(), ' ')) << "row " << row;
  }
}

std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

class HelpViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    flow::createSharedTables();
    sound::soundOn = 1;
    sound::effectsDevice = 2;
  }
  void TearDown() override {
    sound::soundOn = 0;
    sound::effectsDevice = 0;
  }
};

// One shape of help file, the keys pressed before Esc, and what the viewer shows then.
struct FileShape {
  const char* name;
  std::string file;
  std::string keys;
  int totalLines;  // "Total Lines:"
  int lineShown;   // "Line:" and helpLine
  int bumps;
  std::string topRow;   // text row 5, the first row of the window
  std::string lastRow;  // text row 23, the last row of the window
};

TEST_F(HelpViewer, ScrollsWithinTheFileForEveryShapeOfFile) {
  const std::string longLine(95, 'x');
  const std::vector<FileShape> shapes = {
      {"empty file", "", "key KP2\nkey KP8\n", 0, 1, 2, "", ""},
      {"one line", "Only line\r\n", "key KP2\nkey KP2\n", 1, 1, 2, "Only line", ""},
      {"one line, Up at the top", "Only line\r\n", "key KP8\n", 1, 1, 1, "Only line", ""},
      {"19 lines fill the window", numberedLines(19), "", 19, 1, 0, "Line 1", "Line 19"},
      {"19 lines scrolled to the last", numberedLines(19), repeatKey("KP2", 19), 19, 19, 1, "Line 19", ""},
      {"19 lines, down and up again", numberedLines(19), repeatKey("KP2", 3) + repeatKey("KP8", 4), 19, 1, 1, "Line 1",
       "Line 19"},
      {"more than 200 lines stop at the table", numberedLines(250), "", 200, 1, 0, "Line 1", "Line 19"},
      {"more than 200 lines scrolled past the table", numberedLines(250), repeatKey("KP2", 205), 200, 200, 6,
       "Line 200", ""},
      {"more than 200 lines near the end", numberedLines(250), repeatKey("KP2", 190), 200, 191, 0, "Line 191",
       "Line 200"},
      {"blanks are removed, tabs are kept", "   flush left   \r\n\tTabbed\t\r\n  \r\nlast", "", 4, 1, 0, "flush left",
       ""},
      {"a long line shows its first 80 characters", longLine + "\r\nnext\r\n", "", 2, 1, 0, std::string(80, 'x'), ""},
  };
  for (const FileShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    flow::createSharedTables();
    TempDirectory dir(true);
    dir.write("vostra.hlp", shape.file);
    Bench bench(shape.keys + kLeave, dir.path());
    const platform::ProgramEnd end = bench.call(runHelpViewer);
    ASSERT_EQ(end.reason, platform::EndReason::ProgramEnded) << end.message;

    EXPECT_EQ(helpNext - 1, shape.totalLines);
    EXPECT_EQ(helpLine, shape.lineShown);
    EXPECT_EQ(helpTop, helpLine + 4);
    EXPECT_EQ(helpBottom, helpLine + 22);
    EXPECT_EQ(countBumps(bench.events()), shape.bumps);
    const auto screen = bench.snapshot();
    EXPECT_EQ(screen.modeName, "EgaMode");
    EXPECT_EQ(screen.textAt(2, 3, 12), padded("Line:" + platform::numberText(shape.lineShown) + "  ").substr(0, 12));
    EXPECT_EQ(screen.textAt(3, 3, 20), padded("Total Lines:" + platform::numberText(shape.totalLines)).substr(0, 20));
    expectRow(screen, 5, shape.topRow);
    expectRow(screen, 23, shape.lastRow);
  }
}

TEST_F(HelpViewer, StoresLinesTrimmedOfBlanksOnlyAndCutTo80) {
  TempDirectory dir(true);
  dir.write("vostra.hlp", "  two leading\r\ntrailing   \r\n\t tab first\r\nlast blank \t \r\n" + std::string(3, ' ') +
                              std::string(100, 'a') + "\r\n");
  Bench bench(kLeave, dir.path());
  ASSERT_EQ(bench.call(runHelpViewer).reason, platform::EndReason::ProgramEnded);
  EXPECT_EQ(helpLines[0], "");
  EXPECT_EQ(helpLines[1], "two leading");
  EXPECT_EQ(helpLines[2], "trailing");
  EXPECT_EQ(helpLines[3], "\t tab first");
  EXPECT_EQ(helpLines[4], "last blank \t");
  EXPECT_EQ(helpLines[5], std::string(80, 'a'));
  EXPECT_EQ(helpLines[6], "");
  EXPECT_EQ(helpNext, 6);
}

TEST_F(HelpViewer, WindowAndBandsAreDrawnInTheirColours) {
  TempDirectory dir(true);
  dir.write("vostra.hlp", "short\r\n");
  Bench bench(kLeave, dir.path());
  ASSERT_EQ(bench.call(runHelpViewer).reason, platform::EndReason::ProgramEnded);
  const auto screen = bench.snapshot();
  EXPECT_EQ(screen.pixel(5, 5), 1);  // header band
  EXPECT_EQ(screen.pixel(639, 56), 1);
  EXPECT_EQ(screen.pixel(639, 57), 7);  // window, right of the short line
  EXPECT_EQ(screen.pixel(400, 321), 7);
  EXPECT_EQ(screen.pixel(0, 322), 1);  // footer band
  EXPECT_EQ(screen.pixel(639, 349), 1);
  EXPECT_EQ(bench.machine().display.paletteEntry(0), 7);  // text cells sit on light grey
  EXPECT_EQ(screen.textAt(2, 55, 20), "Press <Esc> to exit.");
  EXPECT_EQ(screen.textAt(3, 53, 27), "Use Pad Arrow Keys to Move.");
  bench.savePicture("help_viewer");

  // The help file the build makes, scrolled a little, for a person to look at.
  flow::createSharedTables();
  TempDirectory game(true);
  Bench real(std::string("key KP2\nkey KP2\n") + kLeave, game.path());
  ASSERT_EQ(real.call(runHelpViewer).reason, platform::EndReason::ProgramEnded);
  EXPECT_EQ(helpLine, 3);
  real.savePicture("help_viewer_game_file");
}

TEST_F(HelpViewer, EscOnlyLeavesWithNumLockAndCapsLockOffAndNoShift) {
  TempDirectory dir(true);
  dir.write("vostra.hlp", numberedLines(30));
  // Each refused Esc is followed by a pad arrow, which still scrolls: had an Esc closed
  // the viewer early, the arrows after it would not have moved the window.
  Bench bench(
      "lock numlock on\nkey Esc\nkey KP2\nlock numlock off\nlock capslock on\nkey Esc\nkey KP2\n"
      "lock capslock off\nkey Shift+Esc\nkey KP2\n" +
          std::string(kLeave),
      dir.path());
  const platform::ProgramEnd end = bench.call(runHelpViewer);
  EXPECT_EQ(end.reason, platform::EndReason::ProgramEnded) << end.message;
  EXPECT_EQ(helpWaiting, 2);
  EXPECT_EQ(helpLine, 4);
  EXPECT_EQ(countBumps(bench.events()), 0);
}

TEST_F(HelpViewer, MissingHelpFileIsFileNotFound) {
  TempDirectory dir(false);
  Bench bench("key Esc\n", dir.path());
  const platform::ProgramEnd end = bench.call(runHelpViewer);
  EXPECT_EQ(end.reason, platform::EndReason::FatalError);
  EXPECT_EQ(end.message, "File not found");
}

TEST_F(HelpViewer, SilentWhenSoundIsOff) {
  sound::soundOn = 0;
  TempDirectory dir(true);
  dir.write("vostra.hlp", "");
  Bench bench(std::string("key KP8\nkey KP2\n") + kLeave, dir.path());
  ASSERT_EQ(bench.call(runHelpViewer).reason, platform::EndReason::ProgramEnded);
  EXPECT_EQ(countBumps(bench.events()), 0);
  EXPECT_EQ(helpLine, 1);
}

TEST(HelpFile, IsWrittenForThePlayerWithCrLfLinesUnder200) {
  TempDirectory dir(true);
  const std::string text = dir.read("vostra.hlp");
  ASSERT_FALSE(text.empty());
  int lines = 0;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the last line has no line end";
    ASSERT_GT(end, start);
    EXPECT_EQ(text[end - 1], '\r') << "line " << lines + 1 << " does not end in CR LF";
    EXPECT_LE(end - 1 - start, 80u) << "line " << lines + 1 << " is longer than the window";
    ++lines;
    start = end + 1;
  }
  EXPECT_LT(lines, 200);
  for (const char* topic : {"Num Lock", "Caps Lock", "mouse", "Cruiser", "Submarine", "Destroyer", "Vostrakane",
                            "Tanker", "EXIT", "Esc", "HIT", "SUNK", "MISS"}) {
    EXPECT_NE(text.find(topic), std::string::npos) << topic;
  }
}

}  // namespace
}  // namespace vostrakane::ui
