// The picture in the window: the 4:3 letter-box, the frame read back against the
// headless render of the same screen, and the mouse through the scaling.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/common/screen_picture.h"
#include "host/sdl/picture_layout.h"
#include "host/sdl/pointer_sprite.h"
#include "host/sdl/renderer_presenter.h"
#include "platform/io.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "sdl_test_support.h"
#include "support/headless_runs.h"

namespace vostrakane::testing {
namespace {

using host::Scaling;
using host::sdl::pictureRect;
using host::sdl::PictureRect;
using host::sdl::screenPointFor;

host::sdl::SdlOptions scaled(Scaling scaling) {
  host::sdl::SdlOptions options;
  options.scaling = scaling;
  return options;
}

TEST(PictureLayout, FourByThreeLetterBoxed) {
  struct Case {
    int sw, sh, ow, oh;
    Scaling scaling;
    PictureRect rect;
  };
  const Case cases[] = {
      // Every mode fills a 4:3 window: 350 and 200 lines are stretched as a monitor did.
      {640, 350, 640, 480, Scaling::Nearest, {0, 0, 640, 480}},
      {320, 200, 640, 480, Scaling::SharpBilinear, {0, 0, 640, 480}},
      {640, 400, 1024, 768, Scaling::Nearest, {0, 0, 1024, 768}},
      // Wide windows get bars left and right, tall ones above and below.
      {640, 350, 1920, 1080, Scaling::SharpBilinear, {240, 0, 1440, 1080}},
      {640, 350, 800, 1000, Scaling::Nearest, {0, 200, 800, 600}},
      // Whole multiples: 2x3 for 350 lines, 4x5 for 200, 2x2 for text.
      {640, 350, 1920, 1080, Scaling::Integer, {320, 15, 1280, 1050}},
      {320, 200, 1920, 1080, Scaling::Integer, {320, 40, 1280, 1000}},
      {640, 400, 1920, 1080, Scaling::Integer, {320, 140, 1280, 800}},
      {320, 200, 1600, 1200, Scaling::Integer, {0, 0, 1600, 1200}},
      // A window smaller than the picture: the 4:3 fit.
      {640, 350, 400, 300, Scaling::Integer, {0, 0, 400, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " in " << c.ow << "x" << c.oh);
    EXPECT_EQ(pictureRect(c.sw, c.sh, c.ow, c.oh, c.scaling), c.rect);
  }
  EXPECT_EQ(host::sdl::scalingFromName("nearest"), Scaling::Nearest);
  EXPECT_EQ(host::sdl::scalingFromName("INTEGER"), Scaling::Integer);
  EXPECT_EQ(host::sdl::scalingFromName("whatever"), Scaling::SharpBilinear);
}

TEST(PictureLayout, WindowPositionToScreenPixel) {
  struct Case {
    double x, y;
    PictureRect rect;
    int ex, ey;
    bool inside;
  };
  const PictureRect full{0, 0, 640, 480};
  const PictureRect boxed{240, 0, 1440, 1080};  // 1920x1080 with bars of 240
  const Case cases[] = {
      {0.5, 0.5, full, 0, 0, true},
      {639.5, 479.5, full, 639, 349, true},
      {320.5, 240.5, full, 320, 175, true},
      {240.5, 0.5, boxed, 0, 0, true},
      {960, 540, boxed, 320, 175, true},
      {1679.5, 1079.5, boxed, 639, 349, true},
      // On the bars: clamped to the nearest edge, and not on the picture.
      {100, 500, boxed, 0, 162, false},
      {1900, 500, boxed, 639, 162, false},
      {700, -5, boxed, 204, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    const auto p = screenPointFor(c.x, c.y, c.rect);
    EXPECT_EQ(p.x, c.ex);
    EXPECT_EQ(p.y, c.ey);
    EXPECT_EQ(p.inside, c.inside);
  }
}

// Three screens drawn through the platform, the same way on both hosts.
void drawTextScreen() {
  platform::setScreenMode(platform::ScreenMode::TextMode);
  platform::setTextColor(14, 1);
  platform::locateText(3, 5);
  platform::printText("Vostrakane 1234567890 \xB0\xB1\xDB", true);
  platform::setTextColor(10, 0);
  platform::locateText(25, 70);
  platform::printText("bottom", false);
}

void showPointer() {
  platform::RegisterSet r;
  r.ax = 1;
  platform::softwareInterrupt(0x33, r);
}

void drawEgaScreen() {
  platform::setScreenMode(platform::ScreenMode::EgaMode);
  platform::setPaletteEntry(13, 11);
  platform::fillBox(10, 10, 200, 100, 13);
  platform::drawLine(0, 0, 639, 349, 14);
  platform::drawCircle(320, 175, 100, 9);
  platform::drawBox(0, 0, 639, 349, 15);
  platform::locateText(20, 10);
  platform::printText("EGA text", false);
  showPointer();
}

void drawVgaScreen() {
  platform::setScreenMode(platform::ScreenMode::VgaMode);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      platform::pokeByte({platform::kVgaSegment, static_cast<uint16_t>(320 * y + x)},
                         static_cast<uint8_t>((x + 2 * y) & 255));
    }
  }
  platform::portOut(0x3C8, 7);
  for (uint8_t v : {63, 0, 32}) platform::portOut(0x3C9, v);
}

struct ScreenCase {
  const char* name;
  void (*draw)();
  int fx;
  int fy;
};

void PrintTo(const ScreenCase& screen, std::ostream* out) { *out << screen.name; }

class ReadBack : public ::testing::TestWithParam<ScreenCase> {};

// In whole multiples every output pixel of `shown` is one pixel of `expected`, the
// picture lying at `rect`, black around it.
void expectWholeMultiples(const machine::RgbFrame& shown, const PictureRect& rect, const machine::RgbFrame& expected,
                          int fx, int fy) {
  ASSERT_EQ(rect.w, expected.width * fx);
  ASSERT_EQ(rect.h, expected.height * fy);
  int mismatches = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const bool inside = x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
      const uint32_t want =
          inside ? expected.pixels[static_cast<size_t>((y - rect.y) / fy) * expected.width + (x - rect.x) / fx] : 0;
      const uint32_t got = shown.pixels[static_cast<size_t>(y) * shown.width + x] & 0xFFFFFF;
      if (got != want && mismatches++ < 5) {
        ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " instead of " << want;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The window's frame (software) is the headless render of the same screen.
TEST_P(ReadBack, PresentedFrameEqualsTheHeadlessRender) {
  const ScreenCase& screen = GetParam();
  machine::RgbFrame expected;
  {
    Bench bench;
    bench.call(screen.draw);
    expected = bench.snapshot().frame;
  }
  host::sdl::SdlOptions options;
  options.scaling = Scaling::Integer;
  SdlWindow window(options, 1920, 1080);
  screen.draw();
  const machine::RgbFrame shown = window.host->presentAndReadBack();
  ASSERT_EQ(shown.width, 1920);
  ASSERT_EQ(shown.height, 1080);
  expectWholeMultiples(shown, window.host->pictureRectNow(), expected, screen.fx, screen.fy);
}

// The renderer's presenter, on a renderer of its own, shows the same frame and pointer.
TEST_P(ReadBack, TheRendererPresentsTheHeadlessRenderToo) {
  const ScreenCase& screen = GetParam();
  Bench bench;
  bench.call(screen.draw);
  const machine::RgbFrame expected = bench.snapshot().frame;
  const machine::Machine& m = bench.machine();
  machine::RgbFrame frame;
  m.display.render(frame);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGB888);
  ASSERT_NE(target, nullptr);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(renderer, nullptr);
  machine::RgbFrame shown;
  shown.width = 1920;
  shown.height = 1080;
  {
    host::sdl::PointerSprite sprite;
    host::sdl::NoticeOverlay notice;  // none shown
    sprite.prepare(frame.width, frame.height);
    host::sdl::RendererPresenter presenter(renderer, sprite, notice);
    presenter.present(frame, Scaling::Integer, {m.mouse.pointerShown(), m.mouse.x(), m.mouse.y()}, &shown.pixels);
    sprite.forgetTexture();
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
  expectWholeMultiples(shown, pictureRect(frame.width, frame.height, 1920, 1080, Scaling::Integer), expected, screen.fx,
                       screen.fy);
}

INSTANTIATE_TEST_SUITE_P(Screens, ReadBack,
                         ::testing::Values(ScreenCase{"text", &drawTextScreen, 2, 2},
                                           ScreenCase{"ega", &drawEgaScreen, 2, 3},
                                           ScreenCase{"vga", &drawVgaScreen, 4, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Presenting, SharpScalingKeepsSolidAreasExact) {
  for (const Scaling scaling : {Scaling::SharpBilinear, Scaling::Nearest}) {
    SdlWindow window(scaled(scaling), 1280, 960);
    drawEgaScreen();
    const machine::RgbFrame shown = window.host->presentAndReadBack();
    // The middle of the filled box (attribute 13 shown as display colour 11, 0x00AAFF)
    // and of the black background.
    const auto at = [&](int ex, int ey) {
      return shown.pixels[static_cast<size_t>(ey * 960 / 350) * 1280 + ex * 2] & 0xFFFFFF;
    };
    EXPECT_EQ(at(100, 50), 0x00AAFFu);
    EXPECT_EQ(at(500, 60), 0x000000u);
    // For a person to look at: the window's picture as presented.
    const auto folder = std::filesystem::path(VOSTRAKANE_BINARY_DIR) / "snapshots";
    std::filesystem::create_directories(folder);
    host::writePng(folder / (scaling == Scaling::Nearest ? "sdl_nearest_ega.png" : "sdl_sharp_ega.png"), shown);
  }
}

// Changes of the picture redrawn in place: text over the box's edge, a line of single
// pixels, a dot in the last row and a box in the first column, the pointer over some.
void changePicture(int step) {
  switch (step) {
    case 2:
      platform::locateText(4, 12);
      platform::printText("A1 b2", false);
      break;
    case 3:
      for (int x = 101; x < 300; x += 7) platform::setPixel(x, 133, 12);
      platform::setPixel(639, 349, 10);
      break;
    default:
      platform::fillBox(0, 200, 3, 260, 2);
      break;
  }
}

// What the window shows after frames redrawn in place (the pointer moved, part of the
// picture changed) is what a whole frame shows.
TEST(Presenting, AFrameRedrawnInPlaceEqualsTheWholeFrame) {
  for (const Scaling scaling : {Scaling::SharpBilinear, Scaling::Nearest, Scaling::Integer}) {
    SCOPED_TRACE(static_cast<int>(scaling));
    SdlWindow window(scaled(scaling), 1440, 1080);
    drawEgaScreen();
    pushMotion(300, 300);
    window.poll();
    window.host->presentAndReadBack();
    const uint64_t before = window.host->inPlaceCount();
    const uint64_t picturesBefore = window.host->inPlacePictureCount();
    for (const int step : {0, 1, 2, 3, 4}) {
      // Two moves, the second over the edge of the picture; then changes of the picture,
      // with the pointer moving over the text and to the bottom corner.
      if (step >= 2) changePicture(step);
      if (step != 4)
        pushMotion(step < 2 ? 400 + 1000 * step : 300 + 500 * (step - 2),
                   step < 2 ? 320 + 700 * step : 100 + 950 * (step - 2));
      const auto start = std::chrono::steady_clock::now();
      while (window.host->inPlaceCount() == before + step &&
             std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
        window.poll();
      }
      ASSERT_EQ(window.host->inPlaceCount(), before + step + 1);
    }
    EXPECT_EQ(window.host->inPlacePictureCount(), picturesBefore + 3);
    SDL_Surface* converted =
        SDL_ConvertSurfaceFormat(SDL_GetWindowSurface(window.host->window()), SDL_PIXELFORMAT_RGB888, 0);
    ASSERT_NE(converted, nullptr);
    std::vector<uint32_t> inPlace(static_cast<size_t>(converted->w) * converted->h);
    for (int y = 0; y < converted->h; ++y) {
      std::memcpy(&inPlace[static_cast<size_t>(y) * converted->w],
                  static_cast<const uint8_t*>(converted->pixels) + y * converted->pitch, converted->w * 4u);
    }
    SDL_FreeSurface(converted);
    const machine::RgbFrame whole = window.host->presentAndReadBack();
    ASSERT_EQ(whole.pixels.size(), inPlace.size());
    int mismatches = 0;
    for (size_t i = 0; i < inPlace.size(); ++i) {
      if ((inPlace[i] & 0xFFFFFF) != (whole.pixels[i] & 0xFFFFFF) && mismatches++ < 5) {
        ADD_FAILURE() << "at " << i % whole.width << "," << i / whole.width << std::hex << ": "
                      << (inPlace[i] & 0xFFFFFF) << " instead of " << (whole.pixels[i] & 0xFFFFFF);
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(Presenting, OnlyWhenThePictureChangedAndAtMostOncePerRefresh) {
  SdlWindow window;
  platform::setScreenMode(platform::ScreenMode::EgaMode);
  window.host->presentAndReadBack();
  const uint64_t settled = window.host->presentCount();
  // Nothing changes: nothing is presented, however often the program works or polls.
  for (int i = 0; i < 20000; ++i) window.host->tick(platform::Activity::Busy);
  for (int i = 0; i < 20; ++i) window.poll();
  EXPECT_EQ(window.host->presentCount(), settled);

  // A change on every poll: presents are spaced a refresh apart.
  const auto start = std::chrono::steady_clock::now();
  int i = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200)) {
    platform::setPixel(i % 640, (i / 640) % 350, 15);
    ++i;
    window.poll();
  }
  const double elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const uint64_t presented = window.host->presentCount() - settled;
  EXPECT_GE(presented, 1u);
  EXPECT_LE(presented, static_cast<uint64_t>(elapsed_ms / (1000.0 / 60.0)) + 2);
}

TEST(Presenting, AHiddenWindowPresentsNothingUntilShownAgain) {
  SdlWindow window;
  platform::setScreenMode(platform::ScreenMode::EgaMode);
  window.host->presentAndReadBack();
  SDL_HideWindow(window.host->window());
  const uint64_t hidden = window.host->presentCount();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds(100); ++i) {
    platform::setPixel(i % 640, 10, 14);
    window.host->tick(platform::Activity::Busy);
  }
  for (int i = 0; i < 5; ++i) window.poll();
  EXPECT_EQ(window.host->presentCount(), hidden);
  SDL_ShowWindow(window.host->window());
  for (int i = 0; i < 40 && window.host->presentCount() == hidden; ++i) window.poll();
  EXPECT_EQ(window.host->presentCount(), hidden + 1);
  for (int i = 0; i < 20; ++i) window.poll();
  EXPECT_EQ(window.host->presentCount(), hidden + 1);
}

TEST(Mouse, WindowPositionThroughTheLetterBox) {
  // 1280x720: the 4:3 picture is 960x720 with bars of 160 on each side.
  SdlWindow window(scaled(Scaling::Nearest), 1280, 720);
  platform::setScreenMode(platform::ScreenMode::EgaMode);
  auto& mouse = window.machine.mouse;
  struct Case {
    int wx, wy, ex, ey;
    bool hostPointerHidden;
  };
  const Case cases[] = {
      {640, 360, 320, 175, true}, {160, 0, 0, 0, true},    {1119, 719, 639, 349, true},
      {400, 100, 160, 48, true},  {10, 100, 0, 48, false}, {1270, 700, 639, 340, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.wx << "," << c.wy);
    pushMotion(c.wx, c.wy);
    window.poll();
    EXPECT_EQ(mouse.x(), c.ex);
    EXPECT_EQ(mouse.y(), c.ey);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE, c.hostPointerHidden);
  }
}

TEST(Mouse, AClickBetweenTwoReadsIsSeen) {
  SdlWindow window;
  auto& mouse = window.machine.mouse;
  const auto read = [] {
    platform::RegisterSet r;
    r.ax = 3;
    platform::softwareInterrupt(0x33, r);
    return r;
  };
  struct Case {
    uint8_t button;
    uint16_t bit;
  };
  for (const Case c : {Case{SDL_BUTTON_LEFT, 1}, Case{SDL_BUTTON_RIGHT, 2}, Case{SDL_BUTTON_MIDDLE, 4}}) {
    // Press and release arrive together: the press stays until the program has read it.
    pushButton(c.button, true, 320, 240);
    pushButton(c.button, false, 320, 240);
    window.poll();
    window.poll();
    const auto pressed = read();
    EXPECT_EQ(pressed.bx, c.bit);
    EXPECT_EQ(pressed.cx, 320);
    EXPECT_EQ(pressed.dx, 175);
    window.poll();
    EXPECT_EQ(read().bx, 0);
    EXPECT_EQ(mouse.buttons(), 0);
  }
}

TEST(Mouse, PointerIsDrawnIntoTheFrameNotIntoVideoMemory) {
  SdlWindow window(scaled(Scaling::Nearest), 640, 350);
  platform::setScreenMode(platform::ScreenMode::EgaMode);
  showPointer();
  pushMotion(100, 50);
  window.poll();
  const machine::RgbFrame shown = window.host->presentAndReadBack();
  // The window is 640x350 and the picture 4:3 in it: 467x350 from x = 86.
  const PictureRect rect = window.host->pictureRectNow();
  int pointerPixels = 0;
  for (uint32_t p : shown.pixels) pointerPixels += (p & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
  EXPECT_GT(pointerPixels, 10);
  EXPECT_GT(rect.x, 0);
  const uint8_t* memory = window.machine.display.frameBuffer().pixels;
  EXPECT_EQ(std::count(memory, memory + 640 * 350, 0), 640 * 350);
  // Hidden again by a reset: the frame is all black.
  platform::RegisterSet r;
  r.ax = 0;
  platform::softwareInterrupt(0x33, r);
  const machine::RgbFrame hidden = window.host->presentAndReadBack();
  EXPECT_EQ(std::count(hidden.pixels.begin(), hidden.pixels.end(), 0u) +
                std::count(hidden.pixels.begin(), hidden.pixels.end(), 0xFF000000u),
            static_cast<long>(hidden.pixels.size()));
}

}  // namespace
}  // namespace vostrakane::testing
