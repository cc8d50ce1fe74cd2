// The game tables and the board screen of one player.
//
// The board screen is a 21 by 21 grid of 30 by 16 pixel cells, split into four quadrants
// by a horizontal band over grid row 11 and a vertical band over grid column 11. The
// player's own half (left for player 1, right for player 2) shows the shots fired at the
// opponent above the band (the target grid) and the own fleet below it (the fleet grid);
// the other half lies under a panel that carries the title lettering.
#include "program/game/boards.h"

#include "platform/files.h"
#include "platform/screen.h"
#include "program/ui/stencil_font.h"
#include "program/ui/title_screen.h"

namespace vostrakane::game {

using namespace vostrakane::platform;

int16_t exitState = 1;
Board board1{};
Board board2{};
std::array<ShipCode, 6> shipCodes;
std::array<int16_t, 3> nextShip{};
std::array<int16_t, 3> shipsSunk{};
std::array<std::array<int16_t, 3>, 6> hitCount{};

namespace {

// The font file number under which the second stencil font is opened for the EXIT word.
constexpr int kExitFontNumber = 200;

// Left edge of the interior of board column 1..10 in the player's half.
int cellLeft(int player, int column) { return player == 2 ? 30 * column + 306 : 30 * column - 24; }

void paintCell(const CellBox& box, int colour) { fillBox(box.x1, box.y1, box.x2, box.y2, colour); }

}  // namespace

Board& boardOf(int player) { return player == 2 ? board2 : board1; }

Board& opponentBoardOf(int player) { return player == 2 ? board1 : board2; }

int shipLength(int ship) {
  if (ship < 1 || ship > 5) return 0;
  return static_cast<int>(shipCodes[ship].size());
}

CellBox fleetCellBox(int player, int column, int row) {
  const int x0 = cellLeft(player, column);
  return {x0, 16 * row + 171, x0 + 28, 16 * row + 185};
}

CellBox targetCellBox(int player, int column, int row) {
  const int x0 = cellLeft(player, column);
  return {x0, 16 * row - 5, x0 + 28, 16 * row + 9};
}

PixelWindow exitBoxOf(int player) {
  if (player == 2) return {75, 310, 175, 330};
  return {350, 310, 450, 330};
}

int pointerColumn(int player, int x) {
  const int boundary = x - 3;
  // Rounded down, also for the few pixels left of x = 3.
  const int band = boundary >= 0 ? boundary / 30 : -((-boundary + 29) / 30);
  return player == 2 ? band - 10 : band + 1;
}

void drawBoardScreen(int player) {
  setScreenMode(EgaMode);
  clearScreen();
  floodFill(1, 1, 13, 13);
  setTextColor(15);

  // Grid background, then the grid lines in the default colour. Each pass of the inner
  // loop lengthens the current vertical line down to y and draws the horizontal line at
  // y out to x, so when both loops end every line spans the whole grid.
  fillBox(5, 10, 635, 346, 1);
  for (int x = 5; x <= 635; x += 30) {
    for (int y = 10; y <= 346; y += 16) {
      drawLine(x, 10, x, y);
      drawLine(10, y, x, y);
    }
  }

  // The bands over grid row 11 and grid column 11, then the panel over the other half.
  fillBox(0, 171, 640, 185, 13);
  fillBox(306, 0, 334, 350, 13);
  if (player == 2) {
    fillBox(0, 0, 306, 350, 13);
  } else {
    fillBox(306, 0, 640, 350, 13);
  }

  ui::drawBoardHeader(player);

  // The player's own ships and the opponent's shots at them below; the player's shots
  // above. The opponent's intact ships are never shown.
  const Board& own = boardOf(player);
  const Board& other = opponentBoardOf(player);
  for (int c = 1; c <= 10; ++c) {
    for (int r = 1; r <= 10; ++r) {
      const int16_t mine = own[c][r][1];
      if (mine >= 1 && mine <= 5) paintCell(fleetCellBox(player, c, r), 8);
      if (mine == CellHit) paintCell(fleetCellBox(player, c, r), 4);
      if (mine == CellMiss) paintCell(fleetCellBox(player, c, r), 15);
      const int16_t theirs = other[c][r][1];
      if (theirs == CellHit) paintCell(targetCellBox(player, c, r), 4);
      if (theirs == CellMiss) paintCell(targetCellBox(player, c, r), 15);
    }
  }

  setTextColor(4, 11);
  locateText(22, player == 2 ? 10 : 45);
  printText("Ships Sunk: ", false);
  printText(shipsSunk[player == 2 ? 2 : 1], true);

  const PixelWindow exitBox = exitBoxOf(player);
  drawBox(exitBox.left, exitBox.top, exitBox.right, exitBox.bottom, 8);
  ui::openStencilFont("stencil2.qbf", kExitFontNumber);
  ui::drawStencilText("EXIT", player == 2 ? 100 : 375, 308, 4, kExitFontNumber);
  closeFile(kExitFontNumber);
}

}  // namespace vostrakane::game
