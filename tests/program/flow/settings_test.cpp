// Start-up: the settings file, the instrument bank check, and the sounds the settings
// allow.
#include <gtest/gtest.h>

#include <algorithm>

#include "program/flow/main_sequence.h"
#include "support/folders.h"
#include "support/headless_runs.h"

namespace vostrakane::flow {
namespace {

using host::headless::RunResult;
using platform::EndReason;
using testing::TempDirectory;

// Calling rfind with position 0 can only match at the start of the event, so "midi load" finds
// "midi load sndlab\win.mid" but no event that merely contains it. An empty event list gives
// false.
bool hasEvent(const RunResult& r, const std::string& prefix) {
  return std::any_of(r.events.begin(), r.events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
}

// The default script only asks for a snapshot named "logo", so whether r.snaps holds that name
// tells how far start-up got.
RunResult startWith(const TempDirectory& dir, const std::string& script = "snap logo\n") {
  host::headless::RunOptions options;
  options.dataDirectory = dir.path();
  return testing::runScript(script, options);
}

TEST(Settings, SoundSettingsDecideSongsAndTheBank) {
  struct Case {
    const char* stat;
    bool songs;
    bool bankMessage;
  };
  // The file holds two values, split by a line end or a comma. With 1 first, the song loads for a
  // second value of 2 or 3; with 1 and 1 the run ends before any song.
  const Case cases[] = {
      {"0\r\n1\r\n", false, false},  // silent whatever the effects device
      {"2\r\n1\r\n", false, false}, {"1\r\n2\r\n", true, false},
      {"1,3", true, false},         {"1\r\n1\r\n", false, true},  // FM effects and no bank file: no logo, no logo song
  };
  for (const Case& c : cases) {
    TempDirectory dir(true);
    dir.write("stat.dat", c.stat);
    // Without the bank, a run that reaches the logo shows that its settings do not need the file.
    std::filesystem::remove(dir.path() / "sndlab" / "vstrkane.snd");
    const RunResult r = startWith(dir);
    EXPECT_EQ(hasEvent(r, "midi load sndlab\\passport.mid"), c.songs) << c.stat;
    if (c.bankMessage) {
      EXPECT_EQ(r.reason, EndReason::Message) << c.stat;
      EXPECT_EQ(r.endText, "program ended: Error: file not found.") << "the message, not the empty line after it";
      EXPECT_EQ(r.final.textAt(1, 1, 22), "Error: file not found.");
      EXPECT_EQ(r.final.textAt(2, 1, 80), std::string(80, ' ')) << "one empty line follows";
      EXPECT_FALSE(hasEvent(r, "midi load")) << "the program ends before the logo";
      EXPECT_EQ(r.snaps.count("logo"), 0u);
    } else {
      EXPECT_EQ(r.reason, EndReason::ScriptEnded) << c.stat;
      EXPECT_EQ(r.snaps.count("logo"), 1u) << c.stat;
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "sndlab" / "vstrkane.snd"))
          << c.stat << ": the bank is neither created nor read";
    }
  }
}

TEST(Settings, MissingOrShortSettingsFileIsAFatalError) {
  struct Case {
    const char* stat;  // nullptr: no file
    const char* error;
  };
  // One value or none runs out of input. The 99999 case has both values, so its error comes from
  // the number's size: it exceeds 32767, the 16-bit limit.
  for (const Case& c : {Case{nullptr, "File not found"}, Case{"1\r\n", "Input past end of file"},
                        Case{"", "Input past end of file"}, Case{"99999\n1\n", "Overflow"}}) {
    TempDirectory dir(true);
    std::filesystem::remove(dir.path() / "stat.dat");
    // An empty string still writes a file, of zero length, which keeps that case apart from the
    // nullptr one.
    if (c.stat != nullptr) dir.write("stat.dat", c.stat);
    const RunResult r = startWith(dir);
    EXPECT_EQ(r.reason, EndReason::FatalError);
    EXPECT_EQ(r.endText, c.error);
    EXPECT_TRUE(hasEvent(r, std::string("fatal ") + c.error));
  }
}

}  // namespace
}  // namespace vostrakane::flow
