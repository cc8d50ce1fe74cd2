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

// Draws the whole board screen of player 1 or 2 from the tables.
void drawBoardScreen(int player);

}  // namespace vostrakane::game
