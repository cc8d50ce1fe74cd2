// The title screen, on which both menus are drawn, and the title and credit header of
// the board screens.
#include "program/ui/title_screen.h"

#include "platform/files.h"
#include "platform/screen.h"
#include "program/ui/menus.h"
#include "program/ui/stencil_font.h"

namespace vostrakane::ui {

namespace {

using namespace vostrakane::platform;

constexpr int kFirstFont = 200;
constexpr int kSecondFont = 220;
constexpr int kLetterColour = 4;
constexpr int kFrameColour = 13;

// The menu frame: the menus draw in it, and its outline stops both fills.
void drawMenuBox() { drawBox(160, 70, 480, 280, kFrameColour); }

}  // namespace

void drawTitleScreen() {
  clearScreen();
  setTextColor(7, 0);
  setPaletteEntry(13, 11);
  drawMenuBox();

  // The lower band: a blue strip, a row of circles standing on it, and a second blue strip
  // over the circles' upper halves.
  fillBox(0, 320, 640, 350, 1);
  for (int x = 0; x <= 640; x += 64) drawCircle(x, 318, 32, kFrameColour);
  fillBox(0, 286, 640, 318, 1);

  // The frame is drawn again before each fill, so that it is whole where a fill stops.
  drawMenuBox();
  floodFill(638, 340, kFrameColour, kFrameColour);
  drawMenuBox();
  floodFill(1, 1, kFrameColour, kFrameColour);

  openStencilFont("STENCIL.QBF", kFirstFont);
  openStencilFont("STENCIL2.QBF", kSecondFont);
  drawStencilText("Vostrakane", 230, 10, kLetterColour, kFirstFont);
  drawStencilText("QM", 60, 160, kLetterColour, kFirstFont);
  drawStencilText("And", 55, 190, kLetterColour, kSecondFont);
  drawStencilText("Associates", 10, 210, kLetterColour, kSecondFont);
  drawStencilText("Naval Division", 10, 250, kLetterColour, kSecondFont);
  closeFile(kFirstFont);
  closeFile(kSecondFont);

  locateText(15, 25);
  printText("Number & Caps Lock Must Be OFF.", true);
  locateText(16, 25);
  printText("Use Number Pad Arrow Keys.", true);
  locateText(17, 25);
  printText("Number Selected:", false);
  printText(menuCursor, true);
}

void drawBoardHeader(int player) {
  int x = 0;
  if (player == 1) {
    x = 320;
  } else if (player == 2) {
    x = 10;
  } else {
    return;
  }
  openStencilFont("stencil.QBF", kFirstFont);
  openStencilFont("STENCIL2.QBF", kSecondFont);
  drawStencilText("VOSTRAKANE", x, 10, kLetterColour, kFirstFont);
  drawStencilText("QM And Associates", x, 50, kLetterColour, kSecondFont);
  closeFile(kFirstFont);
  closeFile(kSecondFont);
}

}  // namespace vostrakane::ui
