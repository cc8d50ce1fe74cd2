#pragma once
// The state of one game: two fleet boards, the ship classes, the per-player counters,
// and the board screen that shows them to one player.

#include <array>
#include <cstdint>
#include <string>

namespace vostrakane::game {

// Column 0..10, row 0..10, layer 0..1; the game uses columns and rows 1..10 of layer 1.
using Board = std::array<std::array<std::array<int16_t, 2>, 11>, 11>;

inline constexpr int16_t CellEmpty = 0;
inline constexpr int16_t CellHit = 6;
inline constexpr int16_t CellMiss = 7;

// 1 = carry on, 2 = a player clicked the EXIT box during placement or firing.
extern int16_t exitState;

extern Board board1;  // player 1's fleet (player 2 fires at it)
extern Board board2;  // player 2's fleet (player 1 fires at it)

using ShipCode = std::string;
extern std::array<ShipCode, 6> shipCodes;  // 1..5: "11", "222", "333", "4444", "55555"
extern std::array<int16_t, 3> nextShip;    // per player: the ship placed next, 6 when done
extern std::array<int16_t, 3> shipsSunk;   // per player: enemy ships sunk
// hitCount[ship][player]: hits player has scored on the opponent's ship of that number.
extern std::array<std::array<int16_t, 3>, 6> hitCount;

struct CellBox {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
};
CellBox fleetCellBox(int player, int column, int row);
CellBox targetCellBox(int player, int column, int row);

// A screen area whose bounds are all exclusive: left < x < right and top < y < bottom.
// The drawn EXIT box uses the same four numbers as its corners.
struct PixelWindow {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  constexpr bool contains(int x, int y) const { return left < x && x < right && top < y && y < bottom; }
};
// The EXIT box of a player's board screen: drawn with these corners, clicked inside them.
PixelWindow exitBoxOf(int player);

// The board column under pointer x on a player's half. The column boundaries lie two
// pixels left of the grid lines, so the last two pixel columns of player 2's half give 11.
int pointerColumn(int player, int x);

// The player's own board, and the board the player fires at.
Board& boardOf(int player);
Board& opponentBoardOf(int player);
// Length of ship 1..5: the length of its code; 0 for any other number.
int shipLength(int ship);

// Draws the whole board screen of player 1 or 2 from the tables.
void drawBoardScreen(int player);

}  // namespace vostrakane::game
