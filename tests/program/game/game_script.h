#pragma once
// Script pieces and fleets for the game's tests and benchmarks: where to click to place a
// ship or fire at a cell, as a player would, and the game between the menus and the
// title screen run directly.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "program/flow/main_sequence.h"
#include "program/game/boards.h"
#include "program/game/firing_turns.h"
#include "program/game/placement.h"

namespace vostrakane::testing::gamescript {

enum class Direction { Up = 1, Down = 2, Right = 3, Left = 4 };

struct ShipSpot {
  int column = 1;
  int row = 1;
  Direction direction = Direction::Right;
};

struct Cell {
  int column = 0;
  int row = 0;
  bool operator==(const Cell&) const = default;
};

// A fleet that uses every direction; ships 1..5 in order.
inline const std::vector<ShipSpot>& mixedFleet() {
  static const std::vector<ShipSpot> fleet = {
      {2, 1, Direction::Down},    // Cruiser: (2,1) (2,2)
      {10, 10, Direction::Up},    // Submarine: (10,10) (10,9) (10,8)
      {4, 4, Direction::Right},   // Destroyer: (4,4) .. (6,4)
      {9, 6, Direction::Left},    // Vostrakane: (9,6) .. (6,6)
      {1, 10, Direction::Right},  // Tanker: (1,10) .. (5,10)
  };
  return fleet;
}

// A second fleet, for the other player.
inline const std::vector<ShipSpot>& edgeFleet() {
  static const std::vector<ShipSpot> fleet = {
      {1, 1, Direction::Right},   // Cruiser: (1,1) (2,1)
      {10, 1, Direction::Down},   // Submarine: (10,1) .. (10,3)
      {3, 3, Direction::Down},    // Destroyer: (3,3) .. (3,5)
      {5, 8, Direction::Right},   // Vostrakane: (5,8) .. (8,8)
      {10, 10, Direction::Left},  // Tanker: (10,10) .. (6,10)
  };
  return fleet;
}

inline constexpr int kShipLengths[6] = {0, 2, 3, 3, 4, 5};

// The cells of a ship of the given length, in the order they are tested and written.
inline std::vector<Cell> shipCells(const ShipSpot& spot, int length) {
  std::vector<Cell> cells;
  for (int i = 0; i < length; ++i) {
    switch (spot.direction) {
      case Direction::Up:
        cells.push_back({spot.column, spot.row - i});
        break;
      case Direction::Down:
        cells.push_back({spot.column, spot.row + i});
        break;
      case Direction::Right:
        cells.push_back({spot.column + i, spot.row});
        break;
      case Direction::Left:
        cells.push_back({spot.column - i, spot.row});
        break;
    }
  }
  return cells;
}

// Every cell of a fleet placed as given, ship 1 first.
inline std::vector<Cell> fleetCells(const std::vector<ShipSpot>& fleet) {
  std::vector<Cell> cells;
  for (size_t k = 0; k < fleet.size(); ++k) {
    for (const Cell& c : shipCells(fleet[k], kShipLengths[k + 1])) cells.push_back(c);
  }
  return cells;
}

// Water cells of a fleet, row by row from the top.
inline std::vector<Cell> waterCells(const std::vector<ShipSpot>& fleet) {
  const std::vector<Cell> ships = fleetCells(fleet);
  std::vector<Cell> water;
  for (int r = 1; r <= 10; ++r) {
    for (int c = 1; c <= 10; ++c) {
      bool taken = false;
      for (const Cell& s : ships) taken = taken || (s == Cell{c, r});
      if (!taken) water.push_back({c, r});
    }
  }
  return water;
}

// Pixel in the middle of a cell of the player's half.
inline int cellMiddleX(int player, int column) { return (player == 2 ? 30 * column + 306 : 30 * column - 24) + 14; }
inline int fleetMiddleY(int row) { return 16 * row + 178; }
inline int targetMiddleY(int row) { return 16 * row + 2; }

inline std::string click(int x, int y, const char* button = "left") {
  return "click " + std::to_string(x) + " " + std::to_string(y) + " " + button + "\n";
}

// Click the start cell, then type the direction and Enter.
inline std::string placeShip(int player, const ShipSpot& spot) {
  return click(cellMiddleX(player, spot.column), fleetMiddleY(spot.row)) + "type " +
         std::to_string(static_cast<int>(spot.direction)) + "\nkey Enter\n";
}

inline std::string placeFleet(int player, const std::vector<ShipSpot>& fleet) {
  std::string script;
  for (const ShipSpot& spot : fleet) script += placeShip(player, spot);
  return script;
}

inline std::string clickExit(int player) { return player == 2 ? click(125, 320) : click(400, 320); }

// One turn: a key for the player's banner, the click, and the two seconds after a shot.
// `between` goes between the banner's key and the click (a snap, say).
inline std::string turnClick(int x, int y, const std::string& between = "") {
  return "key Enter\n" + between + click(x, y) + "wait 2.5\n";
}
inline std::string shotAt(int player, Cell cell, const std::string& between = "") {
  return turnClick(cellMiddleX(player, cell.column), targetMiddleY(cell.row), between);
}
// A left click on the panel: the turn starts over without a shot.
inline std::string clickPanel(int player, const std::string& between = "") {
  return "key Enter\n" + between + click(player == 2 ? 150 : 500, 200);
}

// The shots of a whole game, cycle by cycle, from the "Get Ready!" banner on. Player 1
// fires at `firstTargets` and player 2 at `secondTargets`, in order; a player whose list
// has run out clicks the panel. `between(cycle, player)` is put between each banner key
// and its click (cycles count from 0).
inline std::string firingScript(const std::vector<Cell>& firstTargets, const std::vector<Cell>& secondTargets,
                                const std::function<std::string(size_t, int)>& between = {}) {
  std::string script = "key Enter\n";  // ends the "Get Ready!" wait at once
  const size_t cycles = std::max(firstTargets.size(), secondTargets.size());
  for (size_t i = 0; i < cycles; ++i) {
    const std::string first = between ? between(i, 1) : "";
    const std::string second = between ? between(i, 2) : "";
    script += i < firstTargets.size() ? shotAt(1, firstTargets[i], first) : clickPanel(1, first);
    script += i < secondTargets.size() ? shotAt(2, secondTargets[i], second) : clickPanel(2, second);
  }
  return script;
}

// The game as the flow runs it after "Start Game", without the banners of the set-up:
// fresh tables, both placements, the firing turns.
inline void playGame() {
  flow::createSharedTables();
  platform::setScreenMode(platform::EgaMode);
  platform::setPaletteEntry(13, 11);
  game::drawBoardScreen(1);
  game::placeShips(1);
  if (game::exitState == 2) return;
  game::drawBoardScreen(2);
  game::placeShips(2);
  if (game::exitState == 2) return;
  game::playFiringTurns();
}

}  // namespace vostrakane::testing::gamescript
