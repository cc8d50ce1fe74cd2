// Stencil lettering: the font file format as drawn, the pen rules, transparency and
// erasing, clipping, damaged font files, and the banner.
#include "program/ui/stencil_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/screen.h"
#include "support/folders.h"
#include "support/headless_runs.h"

namespace vostrakane::ui {
namespace {

using platform::EgaMode;
using testing::Bench;
using testing::TempDirectory;

constexpr int kFont = 200;

// A font file put together word by word: glyphs for characters 33 up to the last one
// given (characters in between get no columns), the table closed after the last.
class FontBuilder {
 public:
  FontBuilder(int bands, int space, int gap) : bands_(bands), space_(space), gap_(gap) {}
  FontBuilder& glyph(char c, std::vector<uint16_t> words) {
    glyphs_[static_cast<unsigned char>(c)] = std::move(words);
    return *this;
  }
  std::vector<uint16_t> words() const {
    const int last = glyphs_.empty() ? 33 : glyphs_.rbegin()->first;
    std::vector<uint16_t> header = {static_cast<uint16_t>(bands_), static_cast<uint16_t>(space_),
                                    static_cast<uint16_t>(gap_)};
    std::vector<uint16_t> data;
    const int firstGlyphWord = 3 + (last - 33 + 2) + 1;
    for (int c = 33; c <= last; ++c) {
      header.push_back(static_cast<uint16_t>(firstGlyphWord + data.size()));
      const auto found = glyphs_.find(c);
      if (found != glyphs_.end()) data.insert(data.end(), found->second.begin(), found->second.end());
    }
    header.push_back(static_cast<uint16_t>(firstGlyphWord + data.size()));
    header.insert(header.end(), data.begin(), data.end());
    return header;
  }

 private:
  int bands_, space_, gap_;
  std::map<int, std::vector<uint16_t>> glyphs_;
};

std::string bytesOf(const std::vector<uint16_t>& words) {
  std::string bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<char>(w & 0xFF));
    bytes.push_back(static_cast<char>(w >> 8));
  }
  return bytes;
}

using Pixel = std::pair<int, int>;

// Every pixel of the screen not of the background attribute.
std::set<Pixel> inkOf(const host::headless::Snapshot& screen, int background = 0) {
  std::set<Pixel> ink;
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x)
      if (screen.pixel(x, y) != background) ink.insert({x, y});
  return ink;
}

// The columns that hold ink.
std::set<int> inkColumns(const host::headless::Snapshot& screen) {
  std::set<int> columns;
  for (const auto& [x, y] : inkOf(screen)) columns.insert(x);
  return columns;
}

// Draws text with a font file made of `words` in a fresh screen; returns the screen.
host::headless::Snapshot drawWith(const std::string& fontBytes, const std::string& text, int x, int y, int colour = 4) {
  TempDirectory dir;
  dir.write("font.qbf", fontBytes);
  Bench bench("", dir.path());
  const platform::ProgramEnd end = bench.call([&] {
    platform::setScreenMode(EgaMode);
    openStencilFont("font.qbf", kFont);
    drawStencilText(text, x, y, colour, kFont);
    platform::closeFile(kFont);
  });
  EXPECT_EQ(end.reason, platform::EndReason::ProgramEnded) << end.message;
  return bench.snapshot();
}

TEST(StencilText, ColumnsAreDrawnTopBandFirstWithBit15AtTheTop) {
  // Two bands: column 0 has the top pixel of band 1 and the bottom pixel of band 2,
  // column 1 the whole of band 1.
  const auto font = FontBuilder(2, 6, 1).glyph('A', {0x8000, 0x0001, 0xFFFF, 0x0000});
  const auto screen = drawWith(bytesOf(font.words()), "A", 100, 50);
  std::set<Pixel> expected = {{100, 50}, {100, 81}};
  for (int y = 50; y <= 65; ++y) expected.insert({101, y});
  EXPECT_EQ(inkOf(screen), expected);
}

TEST(StencilText, BlanksControlCodesAndGlyphsMoveThePen) {
  // space 5, gap 2; '!' is one full column, '"' two.
  const auto font = FontBuilder(1, 5, 2).glyph('!', {0xFFFF}).glyph('"', {0xFFFF, 0xFFFF});
  struct Case {
    const char* name;
    std::string text;
    std::set<int> columns;  // relative to x
  };
  const Case cases[] = {
      {"one glyph", "!", {0}},
      {"gap after each glyph", "!!", {0, 3}},
      {"wide glyph", "\"!", {0, 1, 4}},
      {"leading blank", " !", {5}},
      {"three leading blanks", "   !", {15}},
      {"blanks between", "!  !", {0, 13}},
      {"control codes move like a blank", std::string("\x01\t\x1f!"), {15}},
      {"character past the table moves like a blank", "\xC8!", {5}},
      {"only blanks", "   ", {}},
  };
  for (const Case& c : cases) {
    const auto screen = drawWith(bytesOf(font.words()), c.text, 20, 30);
    std::set<int> expected;
    for (int column : c.columns) expected.insert(20 + column);
    EXPECT_EQ(inkColumns(screen), expected) << c.name;
  }
}

TEST(StencilText, OnlyInkPixelsAreSetAndColourZeroErases) {
  const auto font = FontBuilder(1, 5, 1).glyph('!', {0xAAAA, 0x5555});
  TempDirectory dir;
  dir.write("font.qbf", bytesOf(font.words()));
  Bench bench("", dir.path());
  host::headless::Snapshot drawn, erased;
  bench.call([&] {
    platform::setScreenMode(EgaMode);
    platform::fillBox(0, 0, 99, 99, 9);
    openStencilFont("font.qbf", kFont);
    drawStencilText("!", 10, 10, 4, kFont);
    drawn = bench.snapshot();
    // On black, a second drawing in colour 0 takes the lettering away again.
    drawStencilText("!", 200, 10, 14, kFont);
    drawStencilText("!", 200, 10, 0, kFont);
    erased = bench.snapshot();
    platform::closeFile(kFont);
  });
  for (int y = 10; y < 26; ++y) {
    const bool evenBit = (y - 10) % 2 == 0;  // 0xAAAA inks rows 0, 2, 4, ...
    EXPECT_EQ(drawn.pixel(10, y), evenBit ? 4 : 9) << "y " << y;
    EXPECT_EQ(drawn.pixel(11, y), evenBit ? 9 : 4) << "y " << y;
  }
  EXPECT_EQ(drawn.pixel(12, 10), 9);
  EXPECT_EQ(drawn.pixel(10, 26), 9);
  EXPECT_EQ(inkOf(erased, 0).size(), 100u * 100u) << "only the blue square is left";
}

TEST(StencilText, TheMenuCursorRedrawnInColourZeroLeavesNothing) {
  Bench bench;
  host::headless::Snapshot drawn, erased;
  bench.call([&] {
    platform::setScreenMode(EgaMode);
    openStencilFont("stencil.qbf", kFont);
    drawStencilText(">>>", 170, 80, 14, kFont);
    drawn = bench.snapshot();
    drawStencilText(">>>", 170, 80, 0, kFont);
    erased = bench.snapshot();
    platform::closeFile(kFont);
  });
  EXPECT_GT(inkOf(drawn).size(), 50u);
  EXPECT_TRUE(inkOf(erased).empty());
}

TEST(StencilText, LetteringLeftOfTheScreenIsClipped) {
  const auto font = FontBuilder(1, 5, 2).glyph('"', {0xFFFF, 0xFFFF});
  // Pen 0, 1 (x -3, -2) and 4, 5 (x 1, 2).
  EXPECT_EQ(inkColumns(drawWith(bytesOf(font.words()), "\"\"", -3, 30)), (std::set<int>{1, 2}));
  EXPECT_TRUE(inkColumns(drawWith(bytesOf(font.words()), "\"\"", -1000, 30)).empty());
  // Off the right and bottom edges too.
  EXPECT_EQ(inkColumns(drawWith(bytesOf(font.words()), "\"\"", 636, 30)), (std::set<int>{636, 637}));
  EXPECT_TRUE(inkColumns(drawWith(bytesOf(font.words()), "\"\"", 0, 350)).empty());
}

// Damaged files draw what they soundly can and return; nothing fails or hangs.
TEST(StencilText, DamagedFontFilesDrawWhatTheyCan) {
  // '!' column 0xFFFF, '"' column 0xF000: drawn at x = 10 with space 5, gap 2.
  const std::vector<uint16_t> good = FontBuilder(1, 5, 2).glyph('!', {0xFFFF}).glyph('"', {0xF000}).words();
  // Words: 1..3 header, 4 '!' = 7, 5 '"' = 8, 6 closing = 9, 7 and 8 the columns.
  ASSERT_EQ(good, (std::vector<uint16_t>{1, 5, 2, 7, 8, 9, 0xFFFF, 0xF000}));
  auto with = [&](std::initializer_list<std::pair<int, uint16_t>> changes) {
    std::vector<uint16_t> words = good;
    for (const auto& [word, value] : changes) words[static_cast<size_t>(word - 1)] = value;
    return bytesOf(words);
  };
  const std::string goodBytes = bytesOf(good);
  struct Case {
    const char* name;
    std::string bytes;
    std::set<int> columns;
  };
  const Case cases[] = {
      {"sound file", goodBytes, {10, 13}},
      {"empty file", "", {}},
      {"one byte", "\x01", {}},
      {"header only", goodBytes.substr(0, 6), {}},
      {"no bands", with({{1, 0}}), {}},
      {"negative bands", with({{1, 0xFFFF}}), {}},
      {"cut inside the last glyph", goodBytes.substr(0, 14), {10}},
      {"glyph table pointing past the end", with({{6, 400}}), {10}},
      {"glyph table pointing backwards", with({{6, 7}}), {10}},
      // The table is taken to end where the first glyph starts.
      {"first glyph starting in the header", with({{4, 2}}), {}},
      {"glyph starting in the table", with({{5, 5}}), {}},
      {"table start out of range", with({{4, 0x8000}}), {}},
  };
  for (const Case& c : cases) {
    // The second glyph starts 1 + 2 pixels after the first.
    const auto screen = drawWith(c.bytes, "!\"", 10, 30);
    EXPECT_EQ(inkColumns(screen), c.columns) << c.name;
  }
}

TEST(StencilText, AMissingFontFileIsCreatedEmptyAndDrawsNothing) {
  TempDirectory dir;
  Bench bench("", dir.path());
  const platform::ProgramEnd end = bench.call([&] {
    platform::setScreenMode(EgaMode);
    openStencilFont("nothere.qbf", kFont);
    drawStencilText("Vostrakane", 10, 10, 4, kFont);
    platform::closeFile(kFont);
  });
  EXPECT_EQ(end.reason, platform::EndReason::ProgramEnded) << end.message;
  EXPECT_TRUE(inkOf(bench.snapshot()).empty());
  EXPECT_EQ(dir.read("nothere.qbf"), "");
}

TEST(StencilText, EachOpenReadsTheFileAsItIsThen) {
  TempDirectory dir;
  dir.write("font.qbf", bytesOf(FontBuilder(1, 5, 2).glyph('!', {0xFF00}).words()));
  Bench bench("", dir.path());
  bench.call([&] {
    platform::setScreenMode(EgaMode);
    openStencilFont("font.qbf", kFont);
    drawStencilText("!", 10, 0, 4, kFont);
    // The same file, rewritten under the open font: the open font keeps what it read,
    // and the next open shows the new glyph.
    dir.write("font.qbf", bytesOf(FontBuilder(1, 5, 2).glyph('!', {0x00FF}).words()));
    drawStencilText("!", 20, 0, 4, kFont);
    platform::closeFile(kFont);
    openStencilFont("font.qbf", kFont);
    drawStencilText("!", 30, 0, 4, kFont);
    platform::closeFile(kFont);
  });
  const auto screen = bench.snapshot();
  EXPECT_EQ(screen.pixel(10, 0), 4);
  EXPECT_EQ(screen.pixel(10, 15), 0);
  EXPECT_EQ(screen.pixel(20, 0), 4);
  EXPECT_EQ(screen.pixel(20, 15), 0);
  EXPECT_EQ(screen.pixel(30, 0), 0);
  EXPECT_EQ(screen.pixel(30, 15), 4);
}

// The banner: a blue screen, red lettering with its top at y = 100, starting at
// x = 320 - 9 per character.
TEST(Banner, IsBlueWithRedLetteringPlacedByItsLength) {
  struct Case {
    std::string text;
    int x;
  };
  const Case cases[] = {
      {"Player 1... Set up your ships.", 50},
      {"Loading...", 230},
      {"Get Ready!", 230},
      {"Player 1", 248},
      {"Player 1 Has Won!", 167},
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.call([&] {
      platform::setScreenMode(EgaMode);
      showBanner(c.text);
    });
    const auto screen = bench.snapshot();
    int left = 640, top = 350, bottom = -1, other = 0;
    for (int y = 0; y < 350; ++y) {
      for (int x = 0; x < 640; ++x) {
        const int p = screen.pixel(x, y);
        if (p == 4) {
          left = std::min(left, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        } else if (p != 1) {
          ++other;
        }
      }
    }
    // Every glyph of the font has ink in its first column.
    EXPECT_EQ(left, c.x) << c.text;
    EXPECT_GE(top, 100) << c.text;
    EXPECT_LT(bottom, 132) << c.text;
    EXPECT_EQ(other, 0) << c.text;
    if (c.x == 50) bench.savePicture("banner_setup");
  }
}

TEST(Banner, ALongTextStartsLeftOfTheScreenAndIsClipped) {
  const std::string text = "This banner text is forty characters lon";
  ASSERT_EQ(text.size(), 40u);  // x = 320 - 360 = -40
  Bench bench;
  const platform::ProgramEnd end = bench.call([&] {
    platform::setScreenMode(EgaMode);
    showBanner(text);
  });
  EXPECT_EQ(end.reason, platform::EndReason::ProgramEnded);
  const auto screen = bench.snapshot();
  // The same text drawn from x = -40 on a blue screen by hand gives the same picture.
  Bench reference;
  reference.call([&] {
    platform::setScreenMode(EgaMode);
    platform::fillBox(0, 0, 639, 349, 1);
    openStencilFont("stencil.qbf", kFont);
    drawStencilText(text, -40, 100, 4, kFont);
    platform::closeFile(kFont);
  });
  EXPECT_EQ(screen.pixels, reference.snapshot().pixels);
  int left = 640;
  for (int y = 100; y < 132; ++y)
    for (int x = 0; x < 640; ++x)
      if (screen.pixel(x, y) == 4) left = std::min(left, x);
  EXPECT_LT(left, 5) << "the clipped first letter reaches the left edge";
}

}  // namespace
}  // namespace vostrakane::ui
