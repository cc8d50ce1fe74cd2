// The two font files the build makes: their structure, the sizes the screens rely on,
// clean stencil ink, and a generator that gives the same bytes every time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/folders.h"

namespace vostrakane {
namespace {

struct FontFile {
  std::vector<int16_t> words;  // words[0] is word 1
  int word(int n) const { return n >= 1 && n <= static_cast<int>(words.size()) ? words[n - 1] : 0; }
  int bands() const { return word(1); }
  int space() const { return word(2); }
  int gap() const { return word(3); }
  int first(int c) const { return word(c - 29); }
  int after(int c) const { return word(c - 28); }
  int width(int c) const { return (after(c) - first(c)) / bands(); }
  bool ink(int c, int column, int row) const {
    const auto w = static_cast<uint16_t>(word(first(c) + column * bands() + row / 16));
    return (w & (0x8000u >> (row % 16))) != 0;
  }
  // The pen position after a text, as the lettering is drawn.
  int advance(const std::string& text) const {
    int pen = 0;
    for (char ch : text) pen += static_cast<unsigned char>(ch) <= 32 ? space() : width(ch) + gap();
    return pen;
  }
};

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

FontFile load(const std::filesystem::path& file) {
  const std::string bytes = readAll(file);
  FontFile font;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    font.words.push_back(
        static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return font;
}

struct Expected {
  const char* file;
  int bands;
  int maxInkRows;  // the lettering fits this many rows from the top
};
const Expected kFonts[] = {{"stencil.qbf", 2, 30}, {"stencil2.qbf", 1, 16}};

TEST(FontFiles, CoverPrintableAsciiWithAWellFormedTable) {
  for (const Expected& e : kFonts) {
    const FontFile font = load(testing::gameDirectory() / e.file);
    ASSERT_EQ(font.bands(), e.bands) << e.file;
    EXPECT_GT(font.space(), 0) << e.file;
    EXPECT_GT(font.gap(), 0) << e.file;
    // The table runs from character 33 to the closing entry after 126; the glyphs follow
    // it without a break and fill the file.
    EXPECT_EQ(font.first(33), 3 + 95 + 1) << e.file;
    EXPECT_EQ(font.after(126) - 1, static_cast<int>(font.words.size())) << e.file;
    for (int c = 33; c <= 126; ++c) {
      const int words = font.after(c) - font.first(c);
      EXPECT_GT(words, 0) << e.file << " character " << c;
      EXPECT_EQ(words % e.bands, 0) << e.file << " character " << c;
      bool inked = false, firstColumnInked = false;
      for (int col = 0; col < font.width(c); ++col) {
        for (int row = 0; row < 16 * e.bands; ++row) {
          if (!font.ink(c, col, row)) continue;
          inked = true;
          firstColumnInked = firstColumnInked || col == 0;
          EXPECT_LT(row, e.maxInkRows) << e.file << " character " << c;
        }
      }
      EXPECT_TRUE(inked) << e.file << " character " << c;
      EXPECT_TRUE(firstColumnInked) << e.file << " character " << c << " starts with an empty column";
    }
  }
}

TEST(FontFiles, TheFirstFontSuitsBannersAndMenus) {
  const FontFile font = load(testing::gameDirectory() / "stencil.qbf");
  // The banners centre their texts as 18 pixels a character.
  int total = 0, characters = 0;
  for (const std::string text :
       {"Player 1... Set up your ships.", "Loading...", "Get Ready!", "Player 1", "Player 1 Has Won!"}) {
    const int width = font.advance(text) - font.gap();
    EXPECT_NEAR(static_cast<double>(width) / static_cast<double>(text.size()), 18.0, 3.5) << text;
    total += width;
    characters += static_cast<int>(text.size());
  }
  EXPECT_NEAR(static_cast<double>(total) / characters, 18.0, 1.5);
  // The menu cursor fits in the three blanks in front of an entry's number, with a gap.
  EXPECT_LE(font.advance(">>>"), 3 * font.space());
}

TEST(FontFiles, TheSecondFontFitsTheExitBox) {
  const FontFile font = load(testing::gameDirectory() / "stencil2.qbf");
  // "EXIT" is drawn at y = 308 in a box whose outline runs from y = 310 to 330 and from
  // 25 pixels left of the text to 75 pixels right of its start.
  for (char c : std::string("EXIT")) {
    for (int col = 0; col < font.width(c); ++col) {
      for (int row = 0; row < 16; ++row) {
        if (font.ink(c, col, row)) {
          EXPECT_GT(308 + row, 310) << c;
        }
      }
    }
  }
  EXPECT_LT(font.advance("EXIT") - font.gap(), 75);
}

// Counts the pieces of a glyph: groups of ink pixels joined side by side.
int inkGroups(const FontFile& font, int c) {
  const int width = font.width(c), height = 16 * font.bands();
  std::vector<int> seen(static_cast<size_t>(width * height), 0);
  int groups = 0;
  for (int start = 0; start < width * height; ++start) {
    if (seen[start] || !font.ink(c, start % width, start / width)) continue;
    ++groups;
    std::vector<int> open = {start};
    seen[start] = 1;
    while (!open.empty()) {
      const int p = open.back();
      open.pop_back();
      const int neighbours[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
      for (const auto& d : neighbours) {
        const int x = p % width + d[0], y = p / width + d[1];
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        const int q = y * width + x;
        if (!seen[q] && font.ink(c, x, y)) {
          seen[q] = 1;
          open.push_back(q);
        }
      }
    }
  }
  return groups;
}

TEST(FontFiles, InkIsCleanStencilLettering) {
  for (const Expected& e : kFonts) {
    const FontFile font = load(testing::gameDirectory() / e.file);
    for (int c = 33; c <= 126; ++c) {
      // No lone pixels: every ink pixel touches another one.
      for (int col = 0; col < font.width(c); ++col) {
        for (int row = 0; row < 16 * e.bands; ++row) {
          if (!font.ink(c, col, row)) continue;
          bool touches = false;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              if ((dx || dy) && col + dx >= 0 && col + dx < font.width(c) && row + dy >= 0 && row + dy < 16 * e.bands &&
                  font.ink(c, col + dx, row + dy))
                touches = true;
          EXPECT_TRUE(touches) << e.file << " character " << c << " column " << col << " row " << row;
        }
      }
    }
    // The bridges of the stencil survive: round letters fall apart into pieces.
    for (char c : std::string("OBDPQo")) {
      EXPECT_GE(inkGroups(font, c), 2) << e.file << " character " << c;
    }
    // Letters without cuts in the typeface stay whole.
    for (char c : std::string("ILTl")) {
      EXPECT_EQ(inkGroups(font, c), 1) << e.file << " character " << c;
    }
  }
}

TEST(FontFiles, TheGeneratorGivesTheSameBytesEveryTime) {
  const std::filesystem::path tool = std::filesystem::path(VOSTRAKANE_BINARY_DIR) / "tools" / "make_stencil_font";
  ASSERT_TRUE(std::filesystem::exists(tool));
  testing::TempDirectory dir;
  const std::string typefaces = " /usr/share/fonts/opentype/allerta/allerta_stencil.otf";
  const std::string options =
      " --solid /usr/share/fonts/opentype/allerta/allerta_medium.otf --bands 2 --size 27 --baseline 22"
      " --widen 125 --space 21 --gap 4 --cut 2";
  for (const char* name : {"a.qbf", "b.qbf"}) {
    const std::string command = tool.string() + typefaces + " " + (dir.path() / name).string() + options;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  const std::string first = readAll(dir.path() / "a.qbf");
  EXPECT_GT(first.size(), 1000u);
  EXPECT_EQ(first, readAll(dir.path() / "b.qbf"));
}

TEST(FontFiles, TheGeneratorRefusesBadOptions) {
  const std::filesystem::path tool = std::filesystem::path(VOSTRAKANE_BINARY_DIR) / "tools" / "make_stencil_font";
  testing::TempDirectory dir;
  const std::string out = " " + (dir.path() / "x.qbf").string();
  const std::string font = " /usr/share/fonts/opentype/allerta/allerta_stencil.otf";
  for (const std::string& args :
       {font + out + " --bands 0 --size 27 --baseline 22 --space 21 --gap 4",
        font + out + " --bands 2 --size 27 --baseline 40 --space 21 --gap 4",
        std::string(" /nonexistent.otf") + out + " --bands 1 --size 14 --baseline 12 --space 8 --gap 2"}) {
    const std::string command = tool.string() + args + " 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0) << command;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.qbf"));
}

}  // namespace
}  // namespace vostrakane
