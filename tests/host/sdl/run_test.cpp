// Ending a run from the window, idling, and what an ending leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl/text_codes.h"
#include "platform/io.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "sdl_test_support.h"
#include "support/folders.h"
#include "support/headless_runs.h"

namespace vostrakane::testing {
namespace {

using platform::EndReason;

// The program never returns by itself, so runProgram can only come back because the close, once
// noticed, unwinds the loop from inside a platform call. Nothing here waits or reads keys: a bare
// port read has to be enough for that.
TEST(WindowClose, EndsABusyLoopAtOnce) {
  SdlWindow window;
  int polls = 0;
  const auto end = platform::runProgram([&] {
    for (;;) {
      platform::portIn(0x22E);  // a status port polled without end
      // The equality sends one quit only, although the count goes on rising. The event is merely
      // queued here, so more reads may follow before it takes effect; that is why the check below
      // is for at least 1000.
      if (++polls == 1000) pushQuit();
    }
  });
  EXPECT_EQ(end.reason, EndReason::WindowClosed);
  EXPECT_GE(polls, 1000);
}

// Here the close has to reach a program that is already waiting. A second thread sends it, since
// this one is held inside runProgram until the run ends.
TEST(WindowClose, EndsAWaitFromWhereItSleeps) {
  SdlWindow window;
  std::atomic<bool> waiting{false};
  std::thread closer([&] {
    while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The flag is set just before the first wait step, so the pause gives the program time to be
    // inside its wait when the quit arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pushQuit();
  });
  const auto end = platform::runProgram([&] {
    waiting = true;
    for (;;) platform::keyTrapStep();
  });
  // The thread must be joined before its object is destroyed, or the C++ runtime terminates the
  // whole test program.
  closer.join();
  EXPECT_EQ(end.reason, EndReason::WindowClosed);
}

// The quit is queued before the run begins, so runProgram must not drop events already waiting
// when it starts.
TEST(WindowClose, EndsAKeyWait) {
  SdlWindow window;
  pushQuit();
  const auto end = platform::runProgram([] { platform::waitForKey(0); });
  EXPECT_EQ(end.reason, EndReason::WindowClosed);
}

// Counts the ticks the program gives the host.
class CountingHost : public platform::Host {
 public:
  // Only a reference is kept: the wrapped host has to outlive this one.
  explicit CountingHost(platform::Host& inner) : inner_(inner) {}
  void tick(platform::Activity activity) override {
    // Counted before it is passed on, so a tick that is left by an exception is counted too.
    ++ticks;
    inner_.tick(activity);
  }
  platform::ExternalResult runCommand(const std::vector<std::string>& argv,
                                      const std::filesystem::path& directory) override {
    return inner_.runCommand(argv, directory);
  }
  long ticks = 0;

 private:
  platform::Host& inner_;
};

TEST(Idling, AWaitWithNothingToDoSleepsUntilItsDeadline) {
  SdlWindow window;
  CountingHost counting(*window.host);
  // The counting host takes the place of the window's own, while the machine stays the window's.
  // Ticks are counted on the way and still reach the window, which brings in the keys and the
  // time.
  platform::bind({&window.machine, &counting, gameDirectory(), {}});
  const int64_t start = window.machine.clock.now_ns();
  platform::waitForKey(0.3);
  const int64_t waited = window.machine.clock.now_ns() - start;
  EXPECT_GE(waited, 300'000'000);
  // Spinning would take hundreds of thousands of polls; sleeping a few dozen.
  EXPECT_LT(counting.ticks, 1000);
  // A key ends the next wait: it is not slept through.
  tapKey(SDL_SCANCODE_K, KMOD_NONE, "k");
  counting.ticks = 0;
  platform::waitForKey(5);
  // Measured from before the first wait, so the limit covers both. Sleeping through the second
  // would give at least 0.3 + 5 = 5.3 seconds, well over the 5 allowed.
  EXPECT_LT(window.machine.clock.now_ns() - start, 5'000'000'000);
  // Ending the wait does not use up the key; the program can still read it.
  EXPECT_EQ(platform::readKey(), "k");
}

TEST(Idling, TheMachineClockFollowsTheRealClock) {
  SdlWindow window;
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  // Seconds since local midnight, with the fraction of a second dropped, which alone can make a
  // difference of nearly one second.
  const double expected = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  const double seconds = platform::timerSeconds();
  // Within a second or two of the wall clock.
  double difference = seconds - expected;
  // The two times are read one after the other, so midnight can fall between them. With 86399
  // expected and 0.5 read, the difference is -86398.5; adding a day makes it 1.5, which passes.
  if (difference > 43200) difference -= 86400;
  if (difference < -43200) difference += 86400;
  EXPECT_LT(std::abs(difference), 2.0);
  // The machine's time is the real time elapsed.
  const auto realBefore = std::chrono::steady_clock::now();
  // The real interval begins before this tick and ends after the second one, so it encloses the
  // machine's interval and can serve as its upper limit. The sleep between the ticks gives the
  // lower limit of 100 ms.
  window.host->tick(platform::Activity::Busy);
  const int64_t before = window.machine.clock.now_ns();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  window.host->tick(platform::Activity::Busy);
  const int64_t realElapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - realBefore).count();
  EXPECT_GE(window.machine.clock.now_ns() - before, 100'000'000);
  EXPECT_LE(window.machine.clock.now_ns() - before, realElapsed);
}

TEST(Audio, ThePlayingDevicePullsFromTheMixer) {
  host::sdl::SdlOptions options;
  options.audio = true;
  SdlWindow window(options);
  // Atomic because the source below is called while the test thread is only sleeping, so from
  // another thread.
  std::atomic<size_t> frames{0};
  std::atomic<int> rate{0};
  window.machine.audio.addSource([&](float*, size_t count, int rate_hz, int64_t) {
    frames += count;
    rate = rate_hz;
  });
  ASSERT_TRUE(window.host->audioOpen());
  // Waits up to 400 x 5 = 2000 ms and stops at the first request. The loop neither ticks nor
  // polls, so the device has to ask for sound without the program's help.
  for (int i = 0; i < 400 && frames == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(frames.load(), 0u);
  EXPECT_TRUE(rate == 48000 || rate == 44100) << rate;
}

TEST(Audio, WithoutADeviceTheGameRunsSilentAndSaysSoOnce) {
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string before = std::getenv("SDL_AUDIODRIVER") != nullptr ? std::getenv("SDL_AUDIODRIVER") : "";
  setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
  host::sdl::SdlOptions options;
  options.audio = true;
  ::testing::internal::CaptureStderr();
  {
    // The window lives in a block of its own so that anything written while it closes is captured
    // as well.
    SdlWindow window(options);
    EXPECT_FALSE(window.host->audioOpen());
    // The game goes on.
    pushQuit();
    EXPECT_EQ(platform::runProgram([] { platform::waitForKey(0); }).reason, EndReason::WindowClosed);
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  // Put back before the checks, so later tests in this process find a usable driver. If none was
  // set before, it becomes SDL's dummy driver.
  setenv("SDL_AUDIODRIVER", before.empty() ? "dummy" : before.c_str(), 1);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("silent"), std::string::npos) << said;
}

TEST(Endings, AnErrorStaysOnScreenUntilAKey) {
  struct Case {
    const char* what;
    bool closeInstead;
  };
  for (const Case c : {Case{"key", false}, Case{"close", true}}) {
    SCOPED_TRACE(c.what);
    int holds = 0;
    host::sdl::SdlOptions options;
    // The input is sent from this hook because holdUntilKeyOrClose blocks the test thread, and
    // nobody else would send the key or the close that ends it.
    options.onHold = [&] {
      ++holds;
      // A modifier alone does not end it.
      pushKey(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
      pushKey(SDL_SCANCODE_LSHIFT, false, KMOD_NONE);
      if (c.closeInstead) {
        pushQuit();
      } else {
        tapKey(SDL_SCANCODE_SPACE, KMOD_NONE, " ");
      }
    };
    SdlWindow window(options);
    const auto end = platform::runProgram([] { platform::fatalError(platform::ErrorCode::FileNotFound); });
    EXPECT_EQ(end.reason, EndReason::FatalError);
    // The run is already over at this point; holding the screen is a separate step that the caller
    // takes after runProgram returns.
    window.host->holdUntilKeyOrClose();
    EXPECT_EQ(holds, 1);
    const auto text = host::sdl::screenText(window.machine, platform::textShadow());
    bool shown = false;
    // Any line will do, so the test does not depend on the row where the message is printed.
    for (const auto& line : text) shown = shown || line.find("File not found") != std::string::npos;
    EXPECT_TRUE(shown);
  }
}

TEST(Endings, TheTextScreenAsTerminalLines) {
  Bench bench;
  bench.call([] {
    platform::setScreenMode(platform::ScreenMode::TextMode);
    // Row 4, column 3: the two blanks before the text are kept as indentation. Row 5 stays empty
    // and becomes the "" between the two lines, as only blank rows at the top and bottom are
    // dropped.
    platform::locateText(4, 3);
    platform::printText("Sound card not found \xDB\xB0 ", true);
    platform::locateText(6, 1);
    platform::printText("second", false);
  });
  using Lines = std::vector<std::string>;
  // Blank lines above and below and trailing blanks are left out; the PC characters
  // come out as UTF-8.
  EXPECT_EQ(host::sdl::screenText(bench.machine(), platform::textShadow()),
            (Lines{"  Sound card not found \u2588\u2591", "", "second"}));
  // In a graphics mode: the characters last printed.
  bench.call([] {
    // The change of mode must also clear the remembered text, or the lines of the text screen
    // would still be in the result below.
    platform::setScreenMode(platform::ScreenMode::EgaMode);
    platform::locateText(25, 1);
    platform::printText("Bank file error", false);
  });
  EXPECT_EQ(host::sdl::screenText(bench.machine(), platform::textShadow()), (Lines{"Bank file error"}));
  bench.call([] { platform::setScreenMode(platform::ScreenMode::TextMode); });
  // An empty screen gives no lines at all, not a list of blank ones.
  EXPECT_TRUE(host::sdl::screenText(bench.machine(), platform::textShadow()).empty());
}

TEST(Endings, PcCharactersRoundTrip) {
  // Going there and back works only if no two codes from 1 to 255 share a character. Code 0 is
  // left out.
  for (int c = 1; c < 256; ++c) {
    const char32_t u = host::sdl::unicodeForPc(static_cast<uint8_t>(c));
    EXPECT_EQ(host::sdl::pcForUnicode(u), c == 0xFF ? 0xFF : c) << c;
  }
  EXPECT_EQ(host::sdl::unicodeForPc(0xDB), U'\u2588');
  // A character with no PC counterpart becomes a question mark.
  EXPECT_EQ(host::sdl::pcForUnicode(U'\u4E00'), '?');
}

// Typed text as code points: every length of sequence, and malformed bytes skipped.
TEST(Endings, TypedTextDecodesAsUtf8) {
  struct Case {
    const char* text;
    std::u32string points;
  };
  // For the block character, E2 gives the bits 2, 96 gives 0x16 and 88 gives 8: 0x2000 + 0x580 + 8
  // = 0x2588.
  const Case cases[] = {
      {"a1", U"a1"},       {"\xC3\xA9", U"\u00E9"}, {"\xE2\x96\x88x", U"\u2588x"}, {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\x80\xBFz", U"z"},  // continuation bytes alone
      {"\xC3(", U"("},      // a sequence cut short keeps what follows
      {"\xE2\x96", U""},    // cut short at the end
  };
  for (const Case& c : cases) {
    const std::vector<char32_t> got = host::sdl::decodeUtf8(c.text);
    EXPECT_EQ(std::u32string(got.begin(), got.end()), c.points) << c.text;
  }
}

}  // namespace
}  // namespace vostrakane::testing
