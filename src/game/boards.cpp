/*
 * Holds the shared tables of a game, which start at zero or empty, and turns board cells into
 * screen boxes.
 */
#include "game/boards.h"

namespace vostrakane::game {

Board board1{};
Board board2{};
std::array<ShipCode, 6> shipCodes;
std::array<int16_t, 3> nextShip{};
std::array<int16_t, 3> shipsSunk{};
std::array<std::array<int16_t, 3>, 6> hitCount{};

CellBox fleetCellBox(int player, int column, int row) {
  // Counting from 1, column 1 starts at x 6 for player 1 and 336 for player 2.
  const int x0 = player == 2 ? 30 * column + 306 : 30 * column - 24;
  return {x0, 16 * row + 171, x0 + 28, 16 * row + 185};
}

CellBox targetCellBox(int player, int column, int row) {
  const int x0 = player == 2 ? 30 * column + 306 : 30 * column - 24;
  return {x0, 16 * row - 5, x0 + 28, 16 * row + 9};
}

// Placeholder until the board screen lands.
void drawBoardScreen(int) {}

}  // namespace vostrakane::game
