// Stencil lettering from .qbf font files.
//
// A font file is a list of 16-bit words: word 1 the bands per column (B), word 2 the pen
// advance of a blank, word 3 the pen advance after a glyph, then a table with the word
// number of the first word of each character from 33 up (the entry after the last
// character closes it), then the glyphs, column by column, B words a column, top band
// first. Every word is read from the file as the text is drawn; the lettering keeps
// nothing (the open file keeps the bytes it has read).
#include "program/ui/stencil_font.h"

#include <cstdint>

#include "platform/files.h"
#include "platform/screen.h"

namespace vostrakane::ui {

namespace {

using namespace vostrakane::platform;

constexpr int kBandHeight = 16;
constexpr int kBannerFont = 200;

// Word n of the font (n >= 1); words past the end of the file read as 0.
int fontWord(int fontNumber, int wordNumber) {
  return readWordAt(fontNumber, 2 * static_cast<int64_t>(wordNumber - 1));
}

}  // namespace

void openStencilFont(std::string_view fileName, int fontNumber) { openFile(fileName, FileMode::Binary, fontNumber); }

void drawStencilText(std::string_view text, int x, int y, int colour, int fontNumber) {
  const int bands = fontWord(fontNumber, 1);
  const int spaceAdvance = fontWord(fontNumber, 2);
  const int letterGap = fontWord(fontNumber, 3);
  // A font without bands (an empty or missing file reads as all zeros) would never finish
  // a glyph: it is refused and draws nothing.
  if (bands <= 0) return;
  const int64_t wordCount = fileLength(fontNumber) / 2;
  // The first glyph starts right after the table, so the table's closing entry is the word
  // before it.
  const int tableEnd = fontWord(fontNumber, 4) - 1;

  int pen = 0;
  for (const char c : text) {
    const int code = static_cast<unsigned char>(c) - 29;
    if (code <= 3) {
      pen += spaceAdvance;
      continue;
    }
    // A character the table does not reach, or whose entries point backwards, into the
    // header or the table, or past the end of the file, moves the pen like a blank rather
    // than drawing whatever words the entries happen to name.
    if (code + 1 > tableEnd) {
      pen += spaceAdvance;
      continue;
    }
    const int first = fontWord(fontNumber, code);
    const int after = fontWord(fontNumber, code + 1);
    if (first <= tableEnd || after < first || after - 1 > wordCount) {
      pen += spaceAdvance;
      continue;
    }
    for (int s = first; s <= after - 1; s += bands) {
      for (int k = 0; k < bands; ++k) {
        const int top = y + kBandHeight * k;
        const auto style = static_cast<uint16_t>(fontWord(fontNumber, s + k));
        drawLine(x + pen, top, x + pen, top + kBandHeight - 1, colour, style);
      }
      ++pen;
    }
    pen += letterGap;
  }
}

void showBanner(std::string_view text) {
  clearScreen();
  floodFill(1, 1, 1, 1);
  openStencilFont("stencil.qbf", kBannerFont);
  // The lettering is taken as 18 pixels a character, centred on x = 320. A text of more
  // than 35 characters starts left of the screen and is clipped there.
  const int x = 320 - 9 * static_cast<int>(text.size());
  drawStencilText(text, x, 100, 4, kBannerFont);
  closeFile(kBannerFont);
}

}  // namespace vostrakane::ui
