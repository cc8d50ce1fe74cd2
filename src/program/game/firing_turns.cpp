// The firing turns: the two players fire in turn at each other's hidden fleet until a
// fleet is sunk, Esc is found waiting before a cycle of turns, or a player clicks EXIT.
//
// Every turn starts with a banner naming the player and waits for a key; only then is
// that player's board screen drawn. A left click on a cell of the target grid fires at
// it; any other left click starts the turn over, banner first.
#include "program/game/firing_turns.h"

#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "program/game/boards.h"
#include "program/sound/sound_settings.h"
#include "program/ui/mouse_service.h"
#include "program/ui/stencil_font.h"

namespace vostrakane::game {

using namespace vostrakane::platform;

int16_t currentPlayer = 1;

namespace {

struct TurnLayout {
  const char* banner;
  const char* firstLine;
  int textColumn;  // of the turn lines and the shot messages
  PixelWindow shotWindow;
  PixelWindow readoutWindow;
  int readoutRow;
  int readoutColumn;
  bool extraPointerRead;
  int16_t nextPlayer;
};

constexpr TurnLayout kLayout[2] = {
    {"Player 1", "Player 1: It's your turn.", 45, {5, 10, 305, 170}, {5, 10, 300, 170}, 10, 60, false, 2},
    {"Player 2", "Player 2: It's your turn.", 10, {335, 10, 635, 170}, {336, 10, 635, 170}, 10, 10, true, 1},
};

const TurnLayout& layoutOf(int player) { return kLayout[player == 2 ? 1 : 0]; }

// Hit and sunk messages by ship number; each sunk message is printed over the hit message
// of the same ship, so the padding is what the pair needs.
constexpr const char* kHitMessage[6] = {
    "",
    "You hit the Cruiser.         ",
    "You hit the Submarine.       ",
    "You hit the Destroyer.",
    "You hit the Vostrakane.      ",
    "You hit the Tanker.          ",
};
constexpr const char* kSunkMessage[6] = {
    "",
    "You sunk the Cruiser.",
    "You sunk the Submarine.      ",
    "You sunk the Destroyer.      ",
    "You sunk the Vostrakane.     ",
    "You sunk the Tanker.         ",
};

constexpr int kMessageRow = 20;

// The mouse state of one call of playFiringTurns: every driver call gets the same
// variables, so a call that sets none of them leaves the last values in place.
struct MouseState {
  int16_t code = 0;
  int16_t buttons = 0;
  int16_t x = 0;
  int16_t y = 0;

  void call(int16_t service) {
    code = service;
    ui::MouseService(code, buttons, x, y, 0);
  }
  // Show the pointer, then read the buttons and the position.
  void read() {
    call(1);
    call(3);
  }
};

int pointerRow(int y) { return (y - 10) / 16 + 1; }

void printLine(int row, int column, const char* text) {
  locateText(row, column);
  printText(text, true);
}

void fireAt(int player, int column, int row) {
  const TurnLayout& layout = layoutOf(player);
  Board& board = opponentBoardOf(player);
  const CellBox box = targetCellBox(player, column, row);

  sound::playEffect(2, "sndlab\\menu1.wav");
  const int16_t value = board[column][row][1];
  if (value >= 1 && value <= 5) {
    sound::playEffect(1, "sndlab\\hit.wav");
    fillBox(box.x1, box.y1, box.x2, box.y2, 4);
    setTextColor(4, 11);
    printLine(kMessageRow, layout.textColumn, kHitMessage[value]);
    int16_t& hits = hitCount[value][player];
    hits = static_cast<int16_t>(hits + 1);
    board[column][row][1] = CellHit;
    if (hits == shipLength(value)) {
      sound::playEffect(5, "sndlab\\sink.wav");
      setTextColor(4, 11);
      printLine(kMessageRow, layout.textColumn, kSunkMessage[value]);
      shipsSunk[player] = static_cast<int16_t>(shipsSunk[player] + 1);
    }
  } else if (value == CellEmpty) {
    sound::playEffect(4, "sndlab\\miss.wav");
    fillBox(box.x1, box.y1, box.x2, box.y2, 15);
    board[column][row][1] = CellMiss;
  }
  // A cell fired at before changes nothing; the shot is used up all the same.
}

void playTurn(int player, MouseState& mouse) {
  const TurnLayout& layout = layoutOf(player);
  const PixelWindow exitBox = exitBoxOf(player);

  // The reset hides the pointer and leaves the number of buttons (never 1) in the button
  // word, so the click loop below always polls at least once.
  mouse.call(0);
  // The banner hands the screen to the player: it and the board screen after it are that
  // player's alone, until the next banner.
  handScreenTo(player);
  ui::showBanner(layout.banner);
  waitForKey(0);
  drawBoardScreen(player);

  setTextColor(4, 11);
  printLine(14, layout.textColumn, layout.firstLine);
  printLine(15, layout.textColumn, "Click on the square you want");
  printLine(16, layout.textColumn, "to fire at.");

  // Kept: player 2's turn reads the pointer once before the click loop, so a left button
  // held down at that moment starts the turn over at its banner.
  if (layout.extraPointerRead) mouse.read();

  // Only a button word of exactly 1 (the left button alone) counts; every left click ends
  // the loop, and only one on a cell of the target grid passes the turn.
  while (mouse.buttons != 1 && game::exitState == 1) {
    mouse.read();
    const int x = mouse.x;
    const int y = mouse.y;
    if (mouse.buttons == 1 && exitBox.contains(x, y)) {
      game::exitState = 2;
      break;
    }
    const int column = pointerColumn(player, x);
    const int row = pointerRow(y);
    if (layout.readoutWindow.contains(x, y)) {
      // Kept: the last two pixel columns of player 2's half read as column 11.
      setTextColor(4, 11);
      locateText(layout.readoutRow, layout.readoutColumn);
      printText(std::string(1, static_cast<char>(64 + row)) + "  ", false);
      printText(numberText(column) + "  ", true);
    }
    if (mouse.buttons == 1 && layout.shotWindow.contains(x, y) && column >= 1 && column <= 10) {
      fireAt(player, column, row);
      waitForKey(2);
      currentPlayer = layout.nextPlayer;
    }
  }
}

}  // namespace

void playFiringTurns() {
  MouseState mouse;
  game::exitState = 1;
  ui::showBanner("Get Ready!");
  waitForKey(2);

  for (;;) {
    // All three conditions are evaluated before every cycle, so one pending key is taken
    // at each test whatever the others give.
    const bool fleetsAfloat = shipsSunk[1] < 5 && shipsSunk[2] < 5;
    const bool noEscape = readKey() != "\x1b";
    const bool carryOn = game::exitState == 1;
    if (!(fleetsAfloat && noEscape && carryOn)) break;

    // The end is tested only between cycles: when player 1 sinks the last ship, player 2
    // still takes the turn of that cycle.
    if (currentPlayer == 1) playTurn(1, mouse);
    if (currentPlayer == 2) playTurn(2, mouse);
  }

  mouse.call(0);
  handScreenTo(0);
  sound::startMusic("sndlab\\win.mid");
  if (shipsSunk[1] == 5) {
    ui::showBanner("Player 1 Has Won!");
    waitForKey(0);
  }
  if (shipsSunk[2] == 5) {
    ui::showBanner("Player 2 Has Won!");
    waitForKey(0);
  }
  sound::endMusic();
}

}  // namespace vostrakane::game
