// Ship placement: clicks, the direction question, the bound and overlap tests, the ship
// bar, the rejection, EXIT, and the pixels that select a cell.
#include "program/game/placement.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/keys.h"
#include "platform/screen.h"
#include "program/flow/main_sequence.h"
#include "program/game/boards.h"
#include "program/game/game_script.h"
#include "program/sound/fm_effects.h"
#include "program/sound/sound_settings.h"
#include "program/ui/stencil_font.h"
#include "support/folders.h"
#include "support/headless_runs.h"
#include "support/trace_events.h"

namespace vostrakane::game {
namespace {

using testing::Bench;
using testing::TempDirectory;
using namespace testing::gamescript;

// Text positions of player 1 and player 2 (row, column).
struct TextSpot {
  int row;
  int column;
};
TextSpot messageLine(int player) { return {17, player == 2 ? 10 : 45}; }
TextSpot traceLine(int player) { return {20, player == 2 ? 10 : 50}; }
TextSpot readout(int player) { return {10, player == 2 ? 10 : 60}; }
TextSpot menuLine(int player, int line) { return {11 + line, player == 2 ? 10 : 60}; }
TextSpot inputField(int player) { return {16, player == 2 ? 10 : 60}; }

// The trace line as it reads for a cell: the column in the numeric print form, blanks up
// to the row-number column, the row in the numeric print form.
std::string traceText(int player, int column, int row) {
  std::string text = platform::numberText(column) + " ";
  text.resize(player == 2 ? 5 : 7, ' ');
  return text + platform::numberText(row) + " ";
}

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

class PlacementTest : public ::testing::Test {
 protected:
  // A fresh machine and game, the board screen of the player drawn, sound on with
  // digitized effects.
  void prepare(int player, int effectsDevice = 2) {
    bench_.reset();  // one bench bound at a time
    bench_ = std::make_unique<Bench>("", directory_.path());
    bench_->call([player, effectsDevice] {
      flow::createSharedTables();
      sound::soundOn = 1;
      sound::effectsDevice = static_cast<int16_t>(effectsDevice);
      if (effectsDevice == 1) sound::loadInstrumentBank("sndlab\\vstrkane.snd");
      platform::setScreenMode(platform::EgaMode);
      platform::setPaletteEntry(13, 11);
      drawBoardScreen(player);
    });
  }

  // Runs placeShips with the script; expects it to return (fleet done or EXIT).
  void place(int player, const std::string& script) {
    bench_->feed(script);
    const platform::ProgramEnd end = bench_->call([player] { placeShips(player); });
    ASSERT_EQ(end.reason, platform::EndReason::ProgramEnded) << end.message;
  }

  std::string textAt(TextSpot spot, int length) { return bench_->snapshot().textAt(spot.row, spot.column, length); }

  // The effect events traced so far.
  std::vector<std::string> effects() { return testing::effectEvents(bench_->events()); }

  TempDirectory directory_{true};
  std::unique_ptr<Bench> bench_;
};

// Each case places one ship (the given number, with the ships before it already standing
// where `standing` says) and tells whether it must stand afterwards.
struct AttemptCase {
  const char* name;
  int player;
  int ship;
  std::vector<std::pair<ShipSpot, int>> standing;  // spot and ship number
  ShipSpot attempt;
  bool accepted;
  // The trace line after the attempt; empty for "nothing printed".
  std::string trace;
};

std::vector<AttemptCase> attemptCases() {
  using D = Direction;
  return {
      {"cruiser up from row 2 fits", 1, 1, {}, {4, 2, D::Up}, true, traceText(1, 4, 1)},
      {"cruiser up from row 1 leaves the grid", 1, 1, {}, {4, 1, D::Up}, false, ""},
      {"tanker right from column 6 fits", 1, 5, {}, {6, 3, D::Right}, true, traceText(1, 10, 3)},
      {"tanker right from column 7 leaves the grid", 1, 5, {}, {7, 3, D::Right}, false, ""},
      {"tanker down from row 6 fits", 1, 5, {}, {2, 6, D::Down}, true, traceText(1, 2, 10)},
      {"tanker down from row 7 leaves the grid", 1, 5, {}, {2, 7, D::Down}, false, ""},
      {"tanker left from column 5 fits", 1, 5, {}, {5, 9, D::Left}, true, traceText(1, 1, 9)},
      {"tanker left from column 4 leaves the grid", 1, 5, {}, {4, 9, D::Left}, false, ""},
      {"ships may touch side by side", 1, 2, {{{1, 1, D::Right}, 1}}, {1, 2, D::Right}, true, traceText(1, 3, 2)},
      {"ships may touch end to end", 1, 2, {{{1, 1, D::Right}, 1}}, {3, 1, D::Right}, true, traceText(1, 5, 1)},
      // The tested cells are traced up to the one that holds a ship.
      {"crossing a ship at the far end", 1, 5, {{{5, 1, D::Down}, 1}}, {1, 2, D::Right}, false, traceText(1, 5, 2)},
      {"crossing a ship at the start cell", 1, 3, {{{7, 7, D::Left}, 4}}, {5, 7, D::Up}, false, traceText(1, 5, 7)},
      {"player 2: tanker down from row 6 fits", 2, 5, {}, {10, 6, D::Down}, true, traceText(2, 10, 10)},
      {"player 2: crossing a ship", 2, 4, {{{8, 2, D::Down}, 2}}, {10, 3, D::Left}, false, traceText(2, 8, 3)},
      // On player 2's half a ship that runs off the right edge shows its start cell.
      {"player 2: right off the grid shows the start", 2, 1, {}, {10, 4, D::Right}, false, traceText(2, 10, 4)},
      {"player 2: left off the grid shows nothing", 2, 2, {}, {2, 4, D::Left}, false, ""},
      {"player 2: up off the grid shows nothing", 2, 4, {}, {6, 3, D::Up}, false, ""},
  };
}

TEST_F(PlacementTest, AttemptsAreTestedBeforeAnyCellIsWritten) {
  for (const AttemptCase& c : attemptCases()) {
    SCOPED_TRACE(c.name);
    prepare(c.player);
    Board& board = boardOf(c.player);
    for (const auto& [spot, ship] : c.standing) {
      for (const Cell& cell : shipCells(spot, kShipLengths[ship]))
        board[cell.column][cell.row][1] = static_cast<int16_t>(ship);
    }
    nextShip[c.player] = static_cast<int16_t>(c.ship);
    const Board before = board;
    const size_t effectsBefore = effects().size();

    // The fifth ship ends the placement; any other attempt is followed by EXIT.
    const bool fleetDone = c.accepted && c.ship == 5;
    place(c.player, placeShip(c.player, c.attempt) + (fleetDone ? "" : clickExit(c.player)));
    bench_->savePicture(std::string("placement_") + (c.accepted ? "accepted" : "rejected") + "_player" +
                        std::to_string(c.player));

    Board expected = before;
    if (c.accepted) {
      for (const Cell& cell : shipCells(c.attempt, kShipLengths[c.ship])) {
        expected[cell.column][cell.row][1] = static_cast<int16_t>(c.ship);
      }
    }
    EXPECT_EQ(board, expected);
    EXPECT_EQ(nextShip[c.player], c.accepted ? c.ship + 1 : c.ship);
    EXPECT_EQ(placeResult, 1);
    EXPECT_EQ(game::exitState, fleetDone ? 1 : 2);
    EXPECT_EQ(textAt(messageLine(c.player), 23), c.accepted ? blanks(23) : "Can't place ship there.");
    const TextSpot trace = traceLine(c.player);
    EXPECT_EQ(textAt(trace, 10), (c.trace.empty() ? blanks(10) : c.trace + blanks(10)).substr(0, 10));
    const std::vector<std::string> all = effects();
    const std::vector<std::string> newEffects(all.begin() + static_cast<long>(effectsBefore), all.end());
    if (c.accepted) {
      EXPECT_TRUE(newEffects.empty());  // the cells' sound is an FM effect only
    } else {
      EXPECT_EQ(newEffects, std::vector<std::string>{"wave sndlab\\error.wav"});
    }
  }
}

TEST_F(PlacementTest, AcceptedShipShowsAsOneBarOverTheGridLines) {
  struct Case {
    int player;
    ShipSpot spot;
    int ship;
  };
  const Case cases[] = {
      {1, {6, 3, Direction::Right}, 5},
      {1, {4, 6, Direction::Up}, 1},
      {2, {3, 8, Direction::Left}, 3},
      {2, {9, 2, Direction::Down}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("player " + std::to_string(c.player) + " ship " + std::to_string(c.ship));
    prepare(c.player);
    nextShip[c.player] = static_cast<int16_t>(c.ship);
    place(c.player, placeShip(c.player, c.spot) + (c.ship == 5 ? "" : clickExit(c.player)));
    const auto snap = bench_->snapshot();
    const std::vector<Cell> cells = shipCells(c.spot, kShipLengths[c.ship]);
    const auto [minColumn, maxColumn] = std::minmax({cells.front().column, cells.back().column});
    const auto [minRow, maxRow] = std::minmax({cells.front().row, cells.back().row});
    const CellBox first = fleetCellBox(c.player, minColumn, minRow);
    const CellBox last = fleetCellBox(c.player, maxColumn, maxRow);
    // Solid from the first interior to the last, grid lines between the cells included.
    for (int x = first.x1; x <= last.x2; ++x) {
      for (int y = first.y1; y <= last.y2; ++y) ASSERT_EQ(snap.pixel(x, y), 8) << "x " << x << " y " << y;
    }
    // The grid lines around the bar stay.
    EXPECT_EQ(snap.pixel(first.x1 - 1, first.y1), 15);
    EXPECT_EQ(snap.pixel(last.x2 + 1, last.y2), 15);
    EXPECT_EQ(snap.pixel(first.x1, first.y1 - 1), 15);
    EXPECT_EQ(snap.pixel(last.x2, last.y2 + 1), 15);
  }
}

TEST_F(PlacementTest, SoundsFollowTheEffectsDevice) {
  // FM effects: one patch 3 for every cell of an accepted ship, patch 1 for a rejection.
  prepare(1, 1);
  place(1, placeShip(1, {3, 3, Direction::Down}) + placeShip(1, {1, 1, Direction::Up}) + clickExit(1));
  EXPECT_EQ(effects(), (std::vector<std::string>{"fm 3", "fm 3", "fm 1"}));

  // Sound off: silent.
  sound::soundOn = 0;
  place(1, placeShip(1, {3, 3, Direction::Down}) + placeShip(1, {5, 5, Direction::Down}) + clickExit(1));
  EXPECT_EQ(effects().size(), 3u);
  EXPECT_EQ(nextShip[1], 3);
}

TEST_F(PlacementTest, WholeFleetForEitherPlayer) {
  for (int player : {1, 2}) {
    SCOPED_TRACE("player " + std::to_string(player));
    prepare(player);
    place(player, placeFleet(player, mixedFleet()));
    EXPECT_EQ(nextShip[player], 6);
    EXPECT_EQ(game::exitState, 1);
    int ships = 0;
    for (const Cell& cell : fleetCells(mixedFleet())) ships += boardOf(player)[cell.column][cell.row][1] != 0;
    EXPECT_EQ(ships, 17);
    int cellsUsed = 0;
    for (int c = 0; c <= 10; ++c) {
      for (int r = 0; r <= 10; ++r) cellsUsed += boardOf(player)[c][r][1] != 0 || boardOf(player)[c][r][0] != 0;
    }
    EXPECT_EQ(cellsUsed, 17);
    EXPECT_EQ(opponentBoardOf(player), Board{});
    // The menu stays on screen; the prompt is printed on every pass.
    EXPECT_EQ(textAt(menuLine(player, 1), 5), "1. Up");
    EXPECT_EQ(textAt(menuLine(player, 4), 7), "4. Left");
    EXPECT_EQ(bench_->snapshot().textAt(8, player == 2 ? 5 : 55, 17), "Place your ships.");
    bench_->savePicture("placement_fleet_player" + std::to_string(player));
  }
}

TEST_F(PlacementTest, ExitAfterTwoShipsKeepsThem) {
  prepare(1);
  place(1, placeShip(1, mixedFleet()[0]) + placeShip(1, mixedFleet()[1]) + clickExit(1));
  EXPECT_EQ(game::exitState, 2);
  EXPECT_EQ(nextShip[1], 3);
  for (const Cell& cell : shipCells(mixedFleet()[0], 2)) EXPECT_EQ(board1[cell.column][cell.row][1], 1);
  for (const Cell& cell : shipCells(mixedFleet()[1], 3)) EXPECT_EQ(board1[cell.column][cell.row][1], 2);
}

TEST_F(PlacementTest, DirectionOutsideOneToFourIsAskedAgain) {
  prepare(1);
  // 5, an empty entry (0), then -1, then 2: only the last chooses.
  place(1, click(cellMiddleX(1, 3), fleetMiddleY(2)) +
               "type 5\nkey Enter\nkey Enter\ntype -1\nkey Enter\ntype 2\nkey Enter\n" + clickExit(1));
  EXPECT_EQ(board1[3][2][1], 1);
  EXPECT_EQ(board1[3][3][1], 1);
  EXPECT_EQ(nextShip[1], 2);
  // The field was blanked before each question, so only the last answer shows.
  EXPECT_EQ(textAt(inputField(1), 20), "? 2" + blanks(17));
  EXPECT_EQ(textAt(messageLine(1), 23), blanks(23));
}

TEST_F(PlacementTest, KeyLeftPendingByTheBannerAnswersFirst) {
  // A digit that ended the banner stands as the first typed character; an Enter gives an
  // empty first answer, which is asked again.
  struct Case {
    const char* bannerKey;
    const char* typed;
    Direction expected;
  };
  const Case cases[] = {{"3", "", Direction::Right}, {"Enter", "2", Direction::Down}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bannerKey);
    prepare(1);
    bench_->feed(std::string("key ") + c.bannerKey + "\n" + click(cellMiddleX(1, 5), fleetMiddleY(5)) +
                 (*c.typed ? std::string("type ") + c.typed + "\n" : "") + "key Enter\n" + clickExit(1));
    const auto end = bench_->call([] {
      ui::showBanner("Player 1... Set up your ships.");
      platform::waitForKey(0);
      drawBoardScreen(1);
      placeShips(1);
    });
    ASSERT_EQ(end.reason, platform::EndReason::ProgramEnded) << end.message;
    const Cell second = shipCells({5, 5, c.expected}, 2)[1];
    EXPECT_EQ(board1[5][5][1], 1);
    EXPECT_EQ(board1[second.column][second.row][1], 1);
  }
}

// Which pixels select a cell: the readout shows the cell under the pointer inside the
// fleet area, and only a left click alone there starts an attempt.
TEST_F(PlacementTest, PointerMappingAndWhatStartsAnAttempt) {
  struct Case {
    int player;
    int x, y;
    const char* button;
    const char* readout;  // nullptr: the readout stays empty
    bool attempt;
  };
  const Case cases[] = {
      {1, 6, 186, "left", "A   1  ", true},
      {1, 5, 190, "left", nullptr, false},
      {1, 32, 200, "left", "A   1  ", true},
      {1, 33, 201, "left", "B   2  ", true},  // new column two pixels left of the line, new row one above
      {1, 299, 342, "left", "J   10  ", true},
      {1, 300, 250, "left", nullptr, false},
      {1, 150, 185, "left", nullptr, false},  // the band
      {1, 150, 343, "left", nullptr, false},
      {1, 150, 100, "left", nullptr, false},  // the target grid
      {1, 500, 250, "left", nullptr, false},  // the panel
      {1, 150, 250, "right", "E   5  ", false},
      {1, 150, 250, "both", "E   5  ", false},
      {2, 336, 250, "left", nullptr, false},
      {2, 337, 250, "left", "E   1  ", true},
      {2, 362, 250, "left", "E   1  ", true},
      {2, 363, 250, "left", "E   2  ", true},
      {2, 632, 250, "left", "E   10  ", true},
      {2, 633, 250, "left", "E   11  ", false},  // column 11 is no cell of the board
      {2, 634, 250, "left", "E   11  ", false},
      {2, 635, 250, "left", nullptr, false},
      {2, 320, 250, "left", nullptr, false},  // the band
      {2, 150, 250, "left", nullptr, false},  // the panel
      {2, 500, 250, "right", "E   6  ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("player " + std::to_string(c.player) + " at " + std::to_string(c.x) + "," + std::to_string(c.y) + " " +
                 c.button);
    prepare(c.player);
    // An attempt asks for a direction: answer it with 2 so that it ends.
    place(c.player, click(c.x, c.y, c.button) + (c.attempt ? "type 2\nkey Enter\n" : "") + clickExit(c.player));
    const std::string shown = textAt(readout(c.player), 8);
    EXPECT_EQ(shown, c.readout ? (std::string(c.readout) + blanks(8)).substr(0, 8) : blanks(8));
    // The direction menu appears only when an attempt starts.
    EXPECT_EQ(textAt(menuLine(c.player, 1), 5), c.attempt ? "1. Up" : blanks(5));
  }
}

}  // namespace
}  // namespace vostrakane::game
