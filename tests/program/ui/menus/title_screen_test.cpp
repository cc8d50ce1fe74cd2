// The title screen and the board header, pixel by pixel.
#include "program/ui/title_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/screen.h"
#include "program/flow/main_sequence.h"
#include "program/ui/menus.h"
#include "support/headless_runs.h"

namespace vostrakane::ui {
namespace {

using host::headless::Snapshot;
using testing::Bench;

Snapshot titleScreen(const std::function<void()>& before = {}, const std::string& picture = "") {
  Bench bench;
  const platform::ProgramEnd end = bench.call([&] {
    flow::createSharedTables();
    platform::setScreenMode(platform::EgaMode);
    if (before) before();
    drawTitleScreen();
  });
  EXPECT_EQ(end.reason, platform::EndReason::ProgramEnded) << end.message;
  if (!picture.empty()) bench.savePicture(picture);
  return bench.snapshot();
}

struct Area {
  int left, top, right, bottom;  // inclusive
};

// The leftmost and topmost pixel of an attribute inside an area; -1 when there is none.
std::pair<int, int> firstOf(const Snapshot& screen, int attribute, Area area) {
  int left = -1, top = -1;
  for (int y = area.top; y <= area.bottom; ++y) {
    for (int x = area.left; x <= area.right; ++x) {
      if (screen.pixel(x, y) != attribute) continue;
      if (left < 0 || x < left) left = x;
      if (top < 0) top = y;
    }
  }
  return {left, top};
}

bool insideBox(int x, int y) { return x > 160 && x < 480 && y > 70 && y < 280; }

TEST(TitleScreen, FrameBandsAndFills) {
  const Snapshot screen = titleScreen({}, "title_screen");
  // The outline of the menu box.
  for (int x = 160; x <= 480; ++x) {
    EXPECT_EQ(screen.pixel(x, 70), 13) << x;
    EXPECT_EQ(screen.pixel(x, 280), 13) << x;
  }
  for (int y = 70; y <= 280; ++y) {
    EXPECT_EQ(screen.pixel(160, y), 13) << y;
    EXPECT_EQ(screen.pixel(480, y), 13) << y;
  }
  // Inside the box: black, but for the three hint lines in light grey (rows 15..17).
  for (int y = 71; y < 280; ++y) {
    for (int x = 161; x < 480; ++x) {
      const int p = screen.pixel(x, y);
      const bool hintRows = y >= 14 * 14 && y < 17 * 14;
      if (hintRows) {
        ASSERT_TRUE(p == 0 || p == 7) << x << "," << y;
      } else {
        ASSERT_EQ(p, 0) << x << "," << y;
      }
    }
  }
  // Above the lower band everything outside the box is filled with 13, but the lettering.
  for (int y = 0; y <= 318; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (insideBox(x, y) || (x >= 160 && x <= 480 && y >= 70 && y <= 280)) continue;
      const int p = screen.pixel(x, y);
      ASSERT_TRUE(p == 13 || p == 4) << x << "," << y;
    }
  }
  // The lower band: below the circles' lowest points (y = 318 + 23) it stays blue ...
  for (int y = 342; y < 350; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(screen.pixel(x, y), 1) << x << "," << y;
  // ... as it does where two circles meet, while their lower halves are filled.
  for (int x = 32; x + 32 < 640; x += 64) {
    EXPECT_EQ(screen.pixel(x, 330), 1) << x;
    EXPECT_EQ(screen.pixel(x + 32, 330), 13) << x + 32;
    EXPECT_EQ(screen.pixel(x + 32, 341), 13) << "the lowest point of the circle at " << x + 32;
  }
  EXPECT_EQ(screen.pixel(638, 340), 13);
  EXPECT_EQ(screen.pixel(0, 330), 13);
}

TEST(TitleScreen, LetteringInItsPlaces) {
  const Snapshot screen = titleScreen();
  struct Text {
    const char* name;
    Area area;
    int x, y;  // where the lettering starts
    int height;
  };
  const Text texts[] = {
      {"Vostrakane", {0, 0, 639, 69}, 230, 10, 32},     {"QM", {0, 150, 159, 189}, 60, 160, 32},
      {"And", {0, 190, 159, 207}, 55, 190, 16},         {"Associates", {0, 208, 159, 230}, 10, 210, 16},
      {"credit line", {0, 240, 159, 285}, 10, 250, 16},
  };
  int red = 0;
  for (const Text& t : texts) {
    const auto [left, top] = firstOf(screen, 4, t.area);
    EXPECT_EQ(left, t.x) << t.name;
    EXPECT_GE(top, t.y) << t.name;
    EXPECT_LT(top, t.y + t.height) << t.name;
    for (int y = t.area.top; y <= t.area.bottom; ++y)
      for (int x = t.area.left; x <= t.area.right; ++x)
        if (screen.pixel(x, y) == 4) {
          ++red;
          EXPECT_TRUE(y >= t.y && y < t.y + t.height) << t.name << " " << x << "," << y;
        }
  }
  int allRed = 0;
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) allRed += screen.pixel(x, y) == 4 ? 1 : 0;
  EXPECT_EQ(allRed, red) << "no lettering outside the five texts";

  EXPECT_EQ(screen.textAt(15, 25, 31), "Number & Caps Lock Must Be OFF.");
  EXPECT_EQ(screen.textAt(16, 25, 26), "Use Number Pad Arrow Keys.");
  EXPECT_EQ(screen.textAt(17, 25, 19), "Number Selected: 1 ");
  EXPECT_EQ(firstOf(screen, 7, {0, 14 * 14, 639, 14 * 15 - 1}).first, 8 * 24) << "hints start in column 25";
}

TEST(TitleScreen, BringsBackTheBlackBoxAndItsColours) {
  int foreground = 0;
  // A board screen leaves other colours behind: attribute 0 shown as light cyan.
  const Snapshot screen = titleScreen([&] { platform::setTextColor(4, 11); });
  const Snapshot plain = titleScreen();
  EXPECT_EQ(screen.frame.pixels, plain.frame.pixels);
  EXPECT_EQ(screen.frame.pixels[static_cast<size_t>(200 * 640 + 300)], 0x000000u) << "the box is black";
  // Attribute 13 shows display colour 11 (light cyan: blue at full, green at two thirds).
  EXPECT_EQ(screen.frame.pixels[0], 0x00AAFFu);
  Bench bench;
  bench.call([&] {
    platform::setScreenMode(platform::EgaMode);
    drawTitleScreen();
    foreground = platform::textForeground();
  });
  EXPECT_EQ(foreground, 7);
}

TEST(TitleScreen, ShowsTheCurrentMenuCursor) {
  const Snapshot screen = titleScreen([] { menuCursor = 3; });
  EXPECT_EQ(screen.textAt(17, 25, 19), "Number Selected: 3 ");
}

TEST(BoardHeader, LiesOnTheHalfThePlayerDoesNotUse) {
  struct Case {
    int player;
    int x;  // -1: nothing drawn
  };
  for (const Case c : {Case{1, 320}, Case{2, 10}, Case{0, -1}, Case{3, -1}}) {
    Bench bench;
    const platform::ProgramEnd end = bench.call([&] {
      platform::setScreenMode(platform::EgaMode);
      drawBoardHeader(c.player);
    });
    ASSERT_EQ(end.reason, platform::EndReason::ProgramEnded) << end.message;
    const Snapshot screen = bench.snapshot();
    if (c.x < 0) {
      EXPECT_EQ(std::count(screen.pixels.begin(), screen.pixels.end(), 0), 640 * 350) << c.player;
      continue;
    }
    // "VOSTRAKANE" in the first font at y = 10, "QM And Associates" in the second at y = 50.
    const auto title = firstOf(screen, 4, {0, 0, 639, 49});
    const auto credit = firstOf(screen, 4, {0, 50, 639, 349});
    EXPECT_EQ(title.first, c.x) << c.player;
    EXPECT_GE(title.second, 10) << c.player;
    EXPECT_EQ(credit.first, c.x) << c.player;
    EXPECT_GE(credit.second, 50) << c.player;
    for (int y = 0; y < 350; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (screen.pixel(x, y) == 0) continue;
        EXPECT_EQ(screen.pixel(x, y), 4);
        EXPECT_TRUE((y >= 10 && y < 42) || (y >= 50 && y < 66)) << x << "," << y;
        EXPECT_TRUE(c.player == 1 ? x >= 320 : x < 320) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace vostrakane::ui
