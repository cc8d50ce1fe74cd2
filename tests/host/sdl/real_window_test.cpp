// The host in a real X window (run under Xvfb by ctest): the picture read back, a wait
// that sleeps, a close, and fullscreen there and back.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/keys.h"
#include "platform/screen.h"
#include "sdl_test_support.h"
#include "support/headless_runs.h"

namespace vostrakane::testing {
namespace {

TEST(RealWindow, ShowsTheScreenSleepsAndCloses) {
  if (std::getenv("VOSTRAKANE_REAL_WINDOW") == nullptr) GTEST_SKIP() << "needs an X display (ctest runs it in Xvfb)";
  machine::RgbFrame expected;
  const auto draw = [] {
    platform::setScreenMode(platform::ScreenMode::EgaMode);
    platform::fillBox(0, 0, 319, 174, 4);
    platform::fillBox(320, 175, 639, 349, 2);
  };
  {
    Bench bench;
    bench.call(draw);
    expected = bench.snapshot().frame;
  }
  host::sdl::SdlOptions options;
  options.scaling = host::Scaling::Integer;
  SdlWindow window(options, 1280, 1050);
  draw();
  const auto shown = window.host->presentAndReadBack();
  const auto rect = window.host->pictureRectNow();
  ASSERT_EQ(rect.w, 1280);
  ASSERT_EQ(rect.h, 1050);
  int mismatches = 0;
  for (int y = 0; y < rect.h; ++y) {
    for (int x = 0; x < rect.w; ++x) {
      const uint32_t got = shown.pixels[static_cast<size_t>(y + rect.y) * shown.width + x + rect.x] & 0xFFFFFF;
      mismatches += got != expected.pixels[static_cast<size_t>(y / 3) * 640 + x / 2] ? 1 : 0;
    }
  }
  EXPECT_EQ(mismatches, 0);
  const int64_t start = window.machine.clock.now_ns();
  platform::waitForKey(0.2);
  EXPECT_GE(window.machine.clock.now_ns() - start, 200'000'000);
  pushQuit();
  const auto end = platform::runProgram([] { platform::waitForKey(0); });
  EXPECT_EQ(end.reason, platform::EndReason::WindowClosed);
}

// Xvfb as ctest runs it has no window manager, so fullscreen cannot take the screen; back
// in the window the picture must be laid out for the window again.
TEST(RealWindow, BackFromFullscreenThePictureFitsTheWindow) {
  if (std::getenv("VOSTRAKANE_REAL_WINDOW") == nullptr) GTEST_SKIP() << "needs an X display (ctest runs it in Xvfb)";
  SdlWindow window({}, 960, 720);
  const auto rect = window.host->pictureRectNow();
  EXPECT_EQ(rect, (host::sdl::PictureRect{0, 0, 960, 720}));
  for (int i = 0; i < 2; ++i) {
    tapKey(SDL_SCANCODE_RETURN, KMOD_LALT);
    window.poll();
    SDL_Delay(200);
    window.poll();
  }
  EXPECT_EQ(SDL_GetWindowFlags(window.host->window()) & SDL_WINDOW_FULLSCREEN, 0u);
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window.host->window(), &w, &h);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 720);
  EXPECT_EQ(window.host->pictureRectNow(), rect);
}

}  // namespace
}  // namespace vostrakane::testing
