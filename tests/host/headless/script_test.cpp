// The headless script language: what a line sends, and the message and line number of a
// line the parser refuses, from the parser, a run and the runner.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "support/folders.h"
#include "support/headless_runs.h"

namespace vostrakane::host::headless {
namespace {

TEST(Script, LinesBecomeScanBytesAndEvents) {
  std::vector<ScriptLine> lines;
  ScriptError error;
  ASSERT_TRUE(
      parseScript("# a comment\n\n  key shift+a\nkey KPEnter  # after a line\ntype 1!\r\n"
                  "click 10 20 both\nwait 0.5\nsnap title-1\n",
                  lines, error))
      << error.message;
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].number, 3);
  // A release is the press code plus 0x80: A goes from 0x1E to 0x9E, inside Shift's 0x2A and 0xAA.
  EXPECT_EQ(lines[0].scanBytes, (std::vector<uint8_t>{0x2A, 0x1E, 0x9E, 0xAA}));
  // The keypad's Enter shares 0x1C with the main one, so the E0 prefix must come before both its
  // press and its release.
  EXPECT_EQ(lines[1].scanBytes, (std::vector<uint8_t>{0xE0, 0x1C, 0xE0, 0x9C}));
  // 1 and ! are the same key, 0x02, the second time held within Shift. No bytes follow for the
  // carriage return that ends this line.
  EXPECT_EQ(lines[2].scanBytes, (std::vector<uint8_t>{0x02, 0x82, 0x2A, 0x02, 0x82, 0xAA}));
  EXPECT_EQ(lines[3].kind, ScriptLine::Kind::Click);
  // Both buttons are the two lowest bits together, 1 + 2 = 3.
  EXPECT_EQ(lines[3].buttons, 3);
  EXPECT_EQ(lines[4].seconds, 0.5);
  EXPECT_EQ(lines[4].number, 7);
  EXPECT_EQ(lines[5].name, "title-1");
}

TEST(Script, AtAndScanReplayARecordingAtItsMachineTimes) {
  std::vector<ScriptLine> lines;
  ScriptError error;
  ASSERT_TRUE(parseScript("scan E0 48  # grey Up down\nat 2.5\nscan 1c 9C\n", lines, error)) << error.message;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].scanBytes, (std::vector<uint8_t>{0xE0, 0x48}));
  EXPECT_EQ(lines[1].kind, ScriptLine::Kind::At);
  EXPECT_EQ(lines[1].seconds, 2.5);
  // Hex digits are taken in either case, and bytes go out as written, with no release added.
  EXPECT_EQ(lines[2].scanBytes, (std::vector<uint8_t>{0x1C, 0x9C}));
  // A key at 1.25 s ends the logo then, whatever the program did before; a time already
  // past lets the next line go at once.
  const auto result = testing::runScript("at 1.25\nscan 1C 9C\nat 0.5\nsnap title\n");
  ASSERT_FALSE(result.failed()) << result.endText;
  bool titleAtTheKey = false;
  // Matching only the start of the time accepts further digits after 1.25, and the mode must be on
  // that same trace line.
  for (const auto& line : result.trace)
    titleAtTheKey |= line.rfind("t=1.25", 0) == 0 && line.find("mode EgaMode") != std::string::npos;
  EXPECT_TRUE(titleAtTheKey) << "the title screen's mode at the key's time";
  // The count is asserted first because at() throws on a missing name.
  ASSERT_EQ(result.snaps.count("title"), 1u);
  EXPECT_EQ(result.snaps.at("title").modeName, "EgaMode");
}

// A script, the line number expected for its first bad line, counted from 1, and the whole
// message.
struct BadLine {
  const char* script;
  int line;
  const char* message;
};

// Each message ends with the line as typed, leading spaces included, as for Jump. The accented
// letter is two bytes in UTF-8, and the message names just the first, 0xC3, since typing is
// checked byte by byte.
const BadLine kBadLines[] = {
    {"snap a\nfrobnicate 3\n", 2, "unknown command: frobnicate 3"},
    {"# first\n\n  Jump\n", 3, "unknown command:   Jump"},
    {"key Hyper+A\n", 1, "unknown key: key Hyper+A"},
    {"key Enter Esc\n", 1, "unknown key: key Enter Esc"},
    {"key\n", 1, "unknown key: key"},
    {"wait 1\ntype caf\xC3\xA9\n", 2, "no key types '\xC3': type caf\xC3\xA9"},
    {"lock numlock maybe\n", 1, "lock numlock|capslock on|off: lock numlock maybe"},
    {"mouse 10\n", 1, "mouse X Y (each -32768 to 32767): mouse 10"},
    {"mouse ten 20\n", 1, "mouse X Y (each -32768 to 32767): mouse ten 20"},
    {"press both\n", 1, "press|release left|right|middle: press both"},
    {"click 1 2 sideways\n", 1, "click X Y [left|right|both] (X and Y -32768 to 32767): click 1 2 sideways"},
    {"wait -1\n", 1, "wait SECONDS (less than 10000000): wait -1"},
    {"clock noon\n", 1, "clock SECONDS (less than 86400): clock noon"},
    {"snap a/b\n", 1, "a snap name is letters, digits, '-', '_' and '.', not first: snap a/b"},
    {"scan 1C0\n", 1, "scan BYTE... (two hex digits each): scan 1C0"},
    {"scan\n", 1, "scan BYTE... (two hex digits each): scan"},
    {"at soon\n", 1, "at SECONDS (less than 1000000000): at soon"},
};

TEST(Script, ABadLineGivesItsNumberAndWhatIsWrong) {
  for (const BadLine& c : kBadLines) {
    // Names the script in a failure, as all the rows share the same checks.
    SCOPED_TRACE(c.script);
    std::vector<ScriptLine> lines;
    ScriptError error;
    EXPECT_FALSE(parseScript(c.script, lines, error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.message, c.message);
  }
}

TEST(Script, ARunWithABadLineFailsBeforeTheProgramStarts) {
  bool started = false;
  RunOptions options;
  // Stands in for the game, so that the flag shows whether the run got as far as starting it.
  options.program = [&] { started = true; };
  // The first line is valid, so a runner that parsed as it went would have started the program
  // before meeting the second.
  const RunResult r = testing::runScript("key Enter\nkey Nowhere\n", options);
  EXPECT_FALSE(started);
  EXPECT_TRUE(r.failed());
  ASSERT_TRUE(r.scriptError.has_value());
  EXPECT_EQ(r.scriptError->line, 2);
  // The run's text wraps the parser's message with the line number.
  EXPECT_EQ(r.endText, "runner failed: script line 2: unknown key: key Nowhere");
}

TEST(Script, TheRunnerNamesTheFileAndLineAndExitsWithStatus2) {
  const testing::TempDirectory dir;
  dir.write("bad.vks", "snap a\n\nmouse 1 2 3\n");
  // The shell joins standard error to standard output, because popen's pipe carries only the
  // latter.
  const std::string command = std::string(VOSTRAKANE_BINARY_DIR) + "/src/vostrakane-headless --data " +
                              testing::gameDirectory().string() + " --script " + (dir.path() / "bad.vks").string() +
                              " --out " + (dir.path() / "out").string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  // Longer output arrives in pieces of up to 255 characters, joined until the pipe ends.
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // pclose gives a wait status, not the exit code; WEXITSTATUS has a meaning only if the process
  // exited normally.
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  // The blank line counts, which makes the mouse line number 3. Comparing the whole output also
  // proves that the runner prints nothing else.
  EXPECT_EQ(output, "vostrakane-headless: " + (dir.path() / "bad.vks").string() +
                        " line 3: mouse X Y (each -32768 to 32767): mouse 1 2 3\n");
}

}  // namespace
}  // namespace vostrakane::host::headless
