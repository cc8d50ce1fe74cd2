// Screen services at pixel level.
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/headless_runs.h"

namespace vostrakane::platform {
namespace {

using testing::Bench;

// Draws through the screen services and compares the outcome with what the display adapter holds,
// either straight from its frame buffer or from a bench snapshot. A test makes a bench, sets a
// screen mode, draws and then reads pixels, text cells or palette entries back. The mode comes
// first because a switch clears the screen and restores the default colours. Harder shapes are
// checked against a plain calculation of every pixel, and simple ones by counting pixels of one
// colour over 640 by 350, the size of the EGA screen.
int countPixels(const machine::Machine& m, int colour) {
  int n = 0;
  const uint8_t* p = m.display.frameBuffer().pixels;
  for (int i = 0; i < 640 * 350; ++i) n += p[i] == colour;
  return n;
}

TEST(ScreenMode, SwitchClearsAndRestoresDefaultsButTheSameModeKeepsEverything) {
  Bench bench;
  auto& m = bench.machine();
  setScreenMode(EgaMode);
  // Palette, pixels and cursor all leave their defaults here, so that a reset of any of them would
  // show.
  setPaletteEntry(13, 11);
  fillBox(0, 0, 9, 9, 13);
  locateText(5, 7);
  setScreenMode(EgaMode);  // already in force
  EXPECT_EQ(m.display.paletteEntry(13), 11);
  EXPECT_EQ(m.display.pixel(9, 9), 13);
  EXPECT_EQ(textRow(), 5);
  // Going through another mode makes the next call a real switch, unlike the repeated call above.
  setScreenMode(TextMode);
  setScreenMode(EgaMode);
  // 61 is the default colour of attribute 13, back in place of the 11 set before.
  EXPECT_EQ(m.display.paletteEntry(13), 61);
  EXPECT_EQ(m.display.pixel(9, 9), 0);
  EXPECT_EQ(textRow(), 1);
  EXPECT_EQ(textColumn(), 1);
  EXPECT_EQ(textForeground(), 15);
}

TEST(TextColor, BackgroundInEgaModeRecoloursAttributeZeroAtOnce) {
  Bench bench;
  setScreenMode(EgaMode);
  setTextColor(4, 7);
  // The background is no property of the printed cells in this mode; it is written to palette
  // entry 0.
  EXPECT_EQ(bench.machine().display.paletteEntry(0), 7);
  EXPECT_EQ(textForeground(), 4);
  // Everything in attribute 0 now shows grey.
  EXPECT_EQ(bench.snapshot().frame.pixels[0], machine::DisplayAdapter::egaColourRgb(7));
}

TEST(PrintText, NumbersAndEgaCells) {
  Bench bench;
  setScreenMode(EgaMode);
  // A number that is not negative gets a blank where the minus sign would stand.
  EXPECT_EQ(numberText(5), " 5");
  EXPECT_EQ(numberText(-12), "-12");
  EXPECT_EQ(numberText(0), " 0");
  setTextColor(4);
  locateText(2, 3);
  printText("Line:", false);
  // The true ends the row, so the x after it lands in row 3, column 1.
  printText(7, true);
  printText("x", false);
  const auto snap = bench.snapshot();
  EXPECT_EQ(snap.textAt(2, 3, 9), "Line: 7  ");
  EXPECT_EQ(snap.textAt(3, 1, 1), "x");
  // Row 2 covers y 14..27 and column 3 x 16..23: the glyph's ink is 4, the rest 0.
  int ink = 0;
  for (int y = 14; y < 28; ++y) {
    for (int x = 16; x < 24; ++x) {
      const int p = snap.pixel(x, y);
      ASSERT_TRUE(p == 0 || p == 4) << x << "," << y;
      ink += p == 4;
    }
  }
  EXPECT_GT(ink, 10) << "the L has ink";
  // The pixel just left of column 3 shows that the glyph did not spill into its neighbour.
  EXPECT_EQ(snap.pixel(15, 20), 0);
}

TEST(PrintText, TextModeCellsCarryTheColours) {
  Bench bench;
  setScreenMode(TextMode);
  setTextColor(14, 1);
  locateText(25, 80);
  printText("AB", false);  // wraps: B lands on a new row 25 after a scroll
  const auto& d = bench.machine().display;
  // Cells count from 0, so this is row 24, where the scroll moved the A. The high byte 0x1E holds
  // background 1 and foreground 14.
  EXPECT_EQ(d.textCell(23, 79), 0x1E00 | 'A');
  EXPECT_EQ(d.textCell(24, 0), 0x1E00 | 'B');
}

TEST(DrawLine, StyleBitsFromBitFifteenAndZeroBitsLeavePixels) {
  Bench bench;
  setScreenMode(EgaMode);
  // A base of colour 2 tells a pixel left alone from one painted with 0.
  fillBox(0, 0, 639, 0, 2);
  drawLine(0, 0, 39, 0, 9, 0xA000);  // 1010 0000 0000 0000, repeating every 16
  const auto snap = bench.snapshot();
  for (int x = 0; x < 40; ++x) {
    // Pixel 0 takes bit 15. 0xA000 has bits 15 and 13 set, so pixels 0, 2, 16, 18, 32 and 34 turn
    // 9.
    const int bit = 15 - (x % 16);
    EXPECT_EQ(snap.pixel(x, 0), ((0xA000 >> bit) & 1) ? 9 : 2) << x;
  }
  // From the first point towards the second: reversed, the pattern starts at the right.
  drawLine(100, 5, 90, 5, 9, 0x8000);
  // 0x8000 lights only the first of each 16 pixels, and the line starts at x 100; x 90 is pixel 10
  // and stays 0.
  EXPECT_EQ(bench.snapshot().pixel(100, 5), 9);
  EXPECT_EQ(bench.snapshot().pixel(90, 5), 0);
}

TEST(DrawLine, ClippedAtTheEdgesWithThePatternAnchoredAtTheFirstPoint) {
  Bench bench;
  setScreenMode(EgaMode);
  drawLine(-5, -3, -5, 20, 3);  // wholly off screen
  EXPECT_EQ(countPixels(bench.machine(), 3), 0);
  drawLine(2, -8, 2, 7, 3, 0x00FF);  // pixels -8..-1 take the 1 bits' place... off screen
  const auto snap = bench.snapshot();
  // The eight pixels above the screen use up the 0 bits 15 to 8, so y 0 to 7 meet the eight 1
  // bits. A pattern that started again at the edge would leave them blank.
  for (int y = 0; y <= 7; ++y) EXPECT_EQ(snap.pixel(2, y), 3) << y;
}

// Horizontal and vertical lines, solid and styled, in both directions and across every
// edge, against the rule stated point by point: pixel i from the first point towards the
// second takes style bit 15 - i % 16, and only pixels on the screen are touched.
TEST(DrawLine, AxisLinesMatchThePointByPointRule) {
  struct Line {
    int x1, y1, x2, y2;
    uint16_t style;
  };
  const Line lines[] = {
      {0, 0, 639, 0, 0xFFFF},       {639, 349, 0, 349, 0xFFFF},   {-30, 10, 700, 10, 0xFFFF},
      {700, 11, -30, 11, 0xF0F3},   {-50, 12, -1, 12, 0xFFFF},    {640, 13, 900, 13, 0xFFFF},
      {5, -20, 5, 400, 0xFFFF},     {6, 400, 6, -20, 0xC7A1},     {7, -40, 7, -2, 0xFFFF},
      {-1, 0, -1, 349, 0xFFFF},     {640, 0, 640, 349, 0xFFFF},   {100, -700, 100, 30, 0x8001},
      {200, 100, 200, 100, 0xFFFF}, {201, 100, 201, 100, 0x7FFF}, {300, 50, 250, 50, 0x00FF},
      {20, 360, 20, 355, 0xFFFF},   {10, 200, 600, 200, 0x0000},
  };
  for (const ScreenMode mode : {EgaMode, VgaMode}) {
    Bench bench;
    setScreenMode(mode);
    // The constant view reads without opening the buffer for drawing. It is compared again after
    // every line, so it has to show the current pixels.
    const machine::ConstFrameBuffer fb = std::as_const(bench.machine().display).frameBuffer();
    // Lines add up in this picture as they do on the screen, so each comparison also covers the
    // lines before it.
    std::vector<uint8_t> expected(static_cast<size_t>(fb.width) * fb.height, 0);
    int colour = 1;
    for (const Line& l : lines) {
      // Runs through 1 to 14 and back to 1, never 0, since a line in colour 0 could not be told
      // from the blank screen.
      colour = colour % 14 + 1;
      drawLine(l.x1, l.y1, l.x2, l.y2, colour, l.style);
      // Both end points count: from 300 to 250 is 51 pixels. A single point gives 1, with both
      // steps below being 0.
      const int n = std::max(std::abs(l.x2 - l.x1), std::abs(l.y2 - l.y1)) + 1;
      const int sx = (l.x2 > l.x1) - (l.x2 < l.x1);
      const int sy = (l.y2 > l.y1) - (l.y2 < l.y1);
      for (int i = 0; i < n; ++i) {
        const int x = l.x1 + sx * i;
        const int y = l.y1 + sy * i;
        // The index i counts off-screen points too. For the line from y -700 with style 0x8001, y
        // 0 is i 700, which falls on bit 3 and stays blank; y 3 and y 4 are i 703 and 704, on bits
        // 0 and 15, and are the first to be lit.
        if (x < 0 || y < 0 || x >= fb.width || y >= fb.height || !((l.style >> (15 - i % 16)) & 1)) continue;
        expected[static_cast<size_t>(y) * fb.width + x] = static_cast<uint8_t>(colour);
      }
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), fb.pixels))
          << "line " << l.x1 << "," << l.y1 << " to " << l.x2 << "," << l.y2 << " in mode " << int(mode);
    }
  }
}

TEST(Boxes, IncludeBothCornersAndClip) {
  Bench bench;
  auto& m = bench.machine();
  setScreenMode(EgaMode);
  fillBox(630, 340, 700, 400, 5);
  // Only x 630 to 639 and y 340 to 349 lie on the screen.
  EXPECT_EQ(countPixels(m, 5), 10 * 10);
  fillBox(9, 9, 0, 0, 6);  // corners in any order
  EXPECT_EQ(countPixels(m, 6), 100);
  drawBox(20, 20, 24, 23, 7);
  // The box is 5 wide and 4 high: two full rows, and two more pixels on each side so that no
  // corner counts twice.
  EXPECT_EQ(countPixels(m, 7), 2 * 5 + 2 * 2);
  EXPECT_EQ(m.display.pixel(24, 23), 7);
  EXPECT_EQ(m.display.pixel(22, 21), 0);
}

TEST(FloodFill, StopsAtTheBorderAndFillsAroundOtherColours) {
  Bench bench;
  auto& m = bench.machine();
  setScreenMode(EgaMode);
  drawBox(100, 100, 200, 150, 13);
  fillBox(120, 120, 130, 130, 4);  // an island of another colour
  floodFill(1, 1, 13);             // border omitted: equals the paint
  EXPECT_EQ(m.display.pixel(0, 0), 13);
  EXPECT_EQ(m.display.pixel(639, 349), 13);
  EXPECT_EQ(m.display.pixel(150, 110), 0) << "inside the box stays";
  floodFill(150, 110, 2, 13);  // paint differs from the border
  EXPECT_EQ(m.display.pixel(150, 110), 2);
  EXPECT_EQ(m.display.pixel(125, 125), 2) << "the island is not a border";
  EXPECT_EQ(m.display.pixel(100, 100), 13);
  // The inside runs from 101 to 199 and from 101 to 149, with the island painted over as well.
  EXPECT_EQ(countPixels(m, 2), 99 * 49);
}

TEST(FloodFill, MatchesAPlainFillOnAMaze) {
  // Random walls: the span fill must reach exactly the pixels a pixel-by-pixel fill does.
  for (const int wallColour : {13, 7}) {
    Bench bench;
    auto& m = bench.machine();
    setScreenMode(EgaMode);
    {
      const auto drawn = m.display.draw();
      uint8_t* pixels = drawn.frame().pixels;
      // A fixed seed gives the same maze in every run, so a failure can be repeated.
      uint32_t seed = 99;
      for (int i = 0; i < 640 * 350; ++i) {
        seed = seed * 1103515245 + 12345;
        // About 38 pixels in 100 become walls of colour 13; the others take 0, 1 or 2, which the
        // fill must treat alike.
        pixels[i] = ((seed >> 16) % 100) < 38 ? 13 : static_cast<uint8_t>((seed >> 8) % 3);
      }
      // The starting pixel must be open, or both fills would stop at once and prove nothing.
      pixels[175 * 640 + 320] = 1;
    }
    // Copied before the fill, because the plain fill has to start from the same maze.
    std::vector<uint8_t> expected(m.display.frameBuffer().pixels, m.display.frameBuffer().pixels + 640 * 350);
    const int paint = wallColour;  // 13: paint equals the border; 7: it differs
    std::vector<bool> seen(640 * 350, false);
    std::vector<int> todo{175 * 640 + 320};
    while (!todo.empty()) {
      const int i = todo.back();
      todo.pop_back();
      // Paint 7 is not the border colour, so painted pixels would be visited again without end if
      // seen did not stop them.
      if (seen[i] || expected[i] == 13) continue;
      seen[i] = true;
      expected[i] = static_cast<uint8_t>(paint);
      const int x = i % 640, y = i / 640;
      // Without these edge checks, i - 1 at the left edge would step to the end of the row above.
      if (x > 0) todo.push_back(i - 1);
      if (x < 639) todo.push_back(i + 1);
      if (y > 0) todo.push_back(i - 640);
      if (y < 349) todo.push_back(i + 640);
    }
    floodFill(320, 175, paint, 13);
    const std::vector<uint8_t> got(m.display.frameBuffer().pixels, m.display.frameBuffer().pixels + 640 * 350);
    EXPECT_EQ(got, expected) << "paint " << paint;
  }
}

TEST(DrawCircle, EllipseOfVerticalRadius187Over256) {
  Bench bench;
  setScreenMode(EgaMode);
  drawCircle(320, 175, 32, 13);
  // The limits start inside out, so the first pixel found sets all four.
  int top = 350, bottom = -1, left = 640, right = -1;
  const auto snap = bench.snapshot();
  for (int y = 0; y < 350; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (snap.pixel(x, y) != 13) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  // 32 * 187 / 256 is 23.375, which gives 23 rows above and below the centre.
  EXPECT_EQ(top, 175 - 23);
  EXPECT_EQ(bottom, 175 + 23);
  EXPECT_EQ(left, 320 - 32);
  EXPECT_EQ(right, 320 + 32);
}

TEST(Palette, EntryRecoloursPixelsAlreadyDrawn) {
  Bench bench;
  setScreenMode(EgaMode);
  fillBox(0, 0, 10, 10, 13);
  setPaletteEntry(13, 11);
  EXPECT_EQ(bench.snapshot().frame.pixels[0], machine::DisplayAdapter::egaColourRgb(11));
}

TEST(Palette, EgaAndVgaColoursGoThroughTheAdaptersPorts) {
  Bench bench;
  auto& m = bench.machine();
  // Has the bus note misuses, which the last line of the test expects to be none.
  m.ports.setStrict(true);
  // Every port write is seen on the bus: an observer in place of the attribute controller
  // and the DAC data port catches them.
  std::vector<std::string> writes;
  for (const uint16_t port : {0x3C0, 0x3C8, 0x3C9}) {
    m.ports.claim(
        port, [](uint16_t) { return uint8_t{0}; },
        [&writes](uint16_t p, uint8_t v) { writes.push_back(std::to_string(p) + "=" + std::to_string(v)); });
  }
  setScreenMode(EgaMode);
  setPaletteEntry(13, 11);
  setTextColor(15, 1);  // the background: attribute 0
  // 960 is 0x3C0, which takes the index and the value in turn through one port. The 32 after each
  // pair sets the bit that lets the palette drive the screen again. Nothing comes before 13, so
  // the mode switch itself writes to none of the watched ports.
  EXPECT_EQ(writes, (std::vector<std::string>{"960=13", "960=11", "960=32", "960=0", "960=1", "960=32"}));
  writes.clear();
  setScreenMode(VgaMode);
  setPaletteEntry(7, 0x010203);  // blue 1, green 2, red 3
  // The lowest byte of the colour is red, and the data port wants red first, so 0x010203 goes out
  // as 3, 2, 1.
  EXPECT_EQ(writes, (std::vector<std::string>{"968=7", "969=3", "969=2", "969=1"}));
  EXPECT_TRUE(m.ports.misuses().empty());
}

}  // namespace
}  // namespace vostrakane::platform

namespace vostrakane::platform {
namespace {

// The program redraws what is already there, as its wait loops do: the screen does not
// count as changed, so no host shows it again.
TEST(Redraw, TheSameDrawingAgainIsNoChangeOfTheScreen) {
  struct Case {
    const char* what;
    ScreenMode mode;
    void (*draw)();
  };
  const Case cases[] = {
      {"text in EGA mode", EgaMode,
       [] {
         setTextColor(14, 1);
         locateText(3, 10);
         printText("Shots left: 12", false);
       }},
      {"text in text mode", TextMode,
       [] {
         setTextColor(14, 1);
         locateText(3, 10);
         printText("Shots left: 12", false);
       }},
      {"lines and boxes", EgaMode,
       [] {
         drawLine(10, 10, 200, 10, 15);
         fillBox(20, 20, 60, 60, 4);
         drawBox(100, 100, 300, 200, 2);
       }},
      {"a palette entry", EgaMode, [] { setPaletteEntry(5, 33); }},
      {"a VGA colour", VgaMode, [] { setPaletteEntry(9, 0x102030); }},
  };
  for (const Case& c : cases) {
    Bench bench;
    auto& display = bench.machine().display;
    setScreenMode(c.mode);
    // Read after the mode switch, so that the change of mode is not taken for a change by the
    // drawing.
    const uint64_t start = display.generation();
    c.draw();
    const uint64_t drawn = display.generation();
    // The first drawing must move the counter; otherwise the check below would also pass for a
    // counter that stands still.
    EXPECT_GT(drawn, start) << c.what;
    c.draw();
    EXPECT_EQ(display.generation(), drawn) << c.what << " drawn again";
  }
}

}  // namespace
}  // namespace vostrakane::platform
