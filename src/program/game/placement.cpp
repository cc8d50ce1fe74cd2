// Ship placement: one player hides the five ships in the fleet grid of the own half.
//
// The player points at a cell and presses the left button; the program asks for the
// direction the ship runs from that cell (1 to 4 and Enter), tests the position and
// either writes and draws the ship or rejects it with a sound and a message. The ships
// come in the order of their numbers; a rejected ship is offered again at the next click.
// A left click in the EXIT box abandons the game. The screen is drawn on, never redrawn.
#include "program/game/placement.h"

#include "platform/keys.h"
#include "platform/screen.h"
#include "program/game/boards.h"
#include "program/sound/sound_settings.h"
#include "program/ui/mouse_service.h"

namespace vostrakane::game {

using namespace vostrakane::platform;

int16_t placeResult = 1;

namespace {

// Where one player's placement prints and which pixels select a cell.
struct PlacementLayout {
  PixelWindow fleetArea;
  int promptRow;
  int promptColumn;
  int readoutRow;
  int readoutColumn;
  int menuColumn;  // the direction menu, rows 12 to 15
  int inputRow;
  int inputColumn;
  int messageRow;
  int messageColumn;
  int traceRow;
  int traceColumn;
  int traceRowNumberColumn;
  int barOffset;  // added to every x of the ship bar
};

constexpr PlacementLayout kLayout[2] = {
    {{5, 185, 300, 343}, 8, 55, 10, 60, 60, 16, 60, 17, 45, 20, 50, 57, 0},
    {{336, 185, 635, 343}, 8, 5, 10, 10, 10, 16, 10, 17, 10, 20, 10, 15, 330},
};

const PlacementLayout& layoutOf(int player) { return kLayout[player == 2 ? 1 : 0]; }

constexpr const char* kPlacePrompt = "Place your ships.";
constexpr const char* kRejected = "Can't place ship there.";
constexpr const char* kRejectedErase = "                       ";  // as wide as kRejected
constexpr const char* kInputErase = "                    ";        // the 20-character input field
constexpr const char* kErrorWave = "sndlab\\error.wav";

enum class Direction : int16_t { Up = 1, Down = 2, Right = 3, Left = 4 };

struct Cell {
  int column = 0;
  int row = 0;
};

// Cell i of a ship that starts at `start` and runs in `direction`.
Cell shipCell(Direction direction, Cell start, int i) {
  switch (direction) {
    case Direction::Up:
      return {start.column, start.row - i};
    case Direction::Down:
      return {start.column, start.row + i};
    case Direction::Right:
      return {start.column + i, start.row};
    case Direction::Left:
      return {start.column - i, start.row};
  }
  return start;
}

// Whether a ship of the given length fits the grid from `start`.
bool withinGrid(Direction direction, Cell start, int length) {
  switch (direction) {
    case Direction::Up:
      return start.row >= length;
    case Direction::Down:
      return start.row + length - 1 <= 10;
    case Direction::Right:
      return start.column + length - 1 <= 10;
    case Direction::Left:
      return start.column >= length;
  }
  return false;
}

// The solid bar from the start cell through cell i: the interiors of the covered cells
// and the grid lines between them.
void drawShipBar(const PlacementLayout& layout, Direction direction, Cell start, int i) {
  const Cell end = shipCell(direction, start, i);
  const int firstColumn = std::min(start.column, end.column);
  const int lastColumn = std::max(start.column, end.column);
  const int firstRow = std::min(start.row, end.row);
  const int lastRow = std::max(start.row, end.row);
  fillBox(30 * firstColumn - 24 + layout.barOffset, 16 * firstRow + 171, 30 * lastColumn + 4 + layout.barOffset,
          16 * lastRow + 185, 8);
}

// The trace line: the column and the row of the cell being tested or written.
void printPlacementTrace(const PlacementLayout& layout, Cell cell) {
  locateText(layout.traceRow, layout.traceColumn);
  setTextColor(4, 11);
  printText(cell.column, false);
  // Blanks up to the row-number column, as a print tab would leave them.
  while (textColumn() < layout.traceRowNumberColumn) printText(" ", false);
  printText(cell.row, true);
}

void printCellReadout(int row, int column, int readoutRow, int readoutColumn) {
  setTextColor(4, 11);
  locateText(readoutRow, readoutColumn);
  printText(std::string(1, static_cast<char>(64 + row)) + "  ", false);
  printText(numberText(column) + "  ", true);
}

void reject(int player, const PlacementLayout& layout, Direction direction, Cell start, bool boundFailed) {
  sound::playEffect(1, kErrorWave);
  // Kept: on player 2's half a ship that runs off the right edge still shows the trace
  // of its start cell before the message.
  if (player == 2 && boundFailed && direction == Direction::Right) printPlacementTrace(layout, start);
  locateText(layout.messageRow, layout.messageColumn);
  setTextColor(4, 11);
  printText(kRejected, true);
}

// One attempt to place the next ship from the clicked cell.
void placementAttempt(int player, Cell start) {
  const PlacementLayout& layout = layoutOf(player);

  static constexpr const char* kMenu[4] = {"1. Up", "2. Down", "3. Right", "4. Left"};
  for (int line = 0; line < 4; ++line) {
    locateText(12 + line, layout.menuColumn);
    printText(kMenu[line], true);
  }
  locateText(layout.messageRow, layout.messageColumn);
  setTextColor(11, 11);
  printText(kRejectedErase, true);

  int16_t choice = 0;
  do {
    locateText(layout.inputRow, layout.inputColumn);
    printText(kInputErase, true);
    locateText(layout.inputRow, layout.inputColumn);
    choice = inputNumber();
  } while (choice < 1 || choice > 4);
  const auto direction = static_cast<Direction>(choice);

  const int ship = nextShip[player];
  const int length = shipLength(ship);
  const std::string& code = shipCodes[ship];
  const int16_t value = code.empty() ? 0 : static_cast<int16_t>(code.back() - '0');
  Board& board = boardOf(player);

  // Every cell is tested before any is written, so a rejected ship leaves nothing behind.
  for (int i = 0; i < length; ++i) {
    if (!withinGrid(direction, start, length)) {
      placeResult = 2;
      reject(player, layout, direction, start, true);
      placeResult = 1;
      return;
    }
    const Cell cell = shipCell(direction, start, i);
    printPlacementTrace(layout, cell);
    if (board[cell.column][cell.row][1] != CellEmpty) {
      placeResult = 2;
      reject(player, layout, direction, start, false);
      placeResult = 1;
      return;
    }
  }

  for (int i = 0; i < length; ++i) {
    const Cell cell = shipCell(direction, start, i);
    board[cell.column][cell.row][1] = value;
    printPlacementTrace(layout, cell);
    drawShipBar(layout, direction, start, i);
    sound::playEffect(3, "");
  }
  nextShip[player] = static_cast<int16_t>(nextShip[player] + 1);
  placeResult = 1;
}

}  // namespace

void placeShips(int player) {
  const PlacementLayout& layout = layoutOf(player);
  const PixelWindow exitBox = exitBoxOf(player);
  int16_t code = 0;
  int16_t buttons = 0;
  int16_t x = 0;
  int16_t y = 0;

  placeResult = 1;
  game::exitState = 1;
  code = 1;
  ui::MouseService(code, buttons, x, y, 0);
  code = 3;
  ui::MouseService(code, buttons, x, y, 0);

  while (nextShip[player] <= 5 && game::exitState == 1) {
    code = 1;
    ui::MouseService(code, buttons, x, y, 0);
    code = 3;
    ui::MouseService(code, buttons, x, y, 0);

    const bool inFleetArea = layout.fleetArea.contains(x, y);
    const Cell pointed{pointerColumn(player, x), (y - 185) / 16 + 1};
    // Kept: the last two pixel columns of player 2's half read as column 11.
    if (inFleetArea) printCellReadout(pointed.row, pointed.column, layout.readoutRow, layout.readoutColumn);

    setTextColor(4, 11);
    locateText(layout.promptRow, layout.promptColumn);
    printText(kPlacePrompt, true);

    if (buttons == 1 && exitBox.contains(x, y)) {
      game::exitState = 2;
      return;
    }
    // Column 11 (the last two pixel columns of player 2's half) is no cell of the board:
    // a click there starts no attempt.
    if (buttons == 1 && inFleetArea && pointed.column >= 1 && pointed.column <= 10) {
      placementAttempt(player, pointed);
    }
  }
}

}  // namespace vostrakane::game
