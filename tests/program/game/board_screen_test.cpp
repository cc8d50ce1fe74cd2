// The board screen: grid, bands, panel, cells, the ships-sunk line and the EXIT box.
#include <gtest/gtest.h>

#include "platform/screen.h"
#include "program/flow/main_sequence.h"
#include "program/game/boards.h"
#include "support/folders.h"
#include "support/headless_runs.h"

namespace vostrakane::game {
namespace {

using testing::Bench;
using testing::TempDirectory;

// A fresh game on a copy of the game directory, the screen as the title sequence leaves it.
class BoardScreenTest : public ::testing::Test {
 protected:
  BoardScreenTest() : bench_("", directory_.path()) {
    bench_.call([] {
      flow::createSharedTables();
      platform::setScreenMode(platform::EgaMode);
      platform::setPaletteEntry(13, 11);
    });
  }

  host::headless::Snapshot draw(int player) {
    bench_.call([player] { drawBoardScreen(player); });
    return bench_.snapshot();
  }

  TempDirectory directory_{true};
  Bench bench_;
};

// Left edge of the player's own half and of the grid lines in it.
int halfLeft(int player) { return player == 2 ? 335 : 5; }

TEST_F(BoardScreenTest, EmptyScreenShowsGridBandsPanelAndExitBox) {
  for (int player : {1, 2}) {
    SCOPED_TRACE("player " + std::to_string(player));
    const auto snap = draw(player);
    bench_.savePicture("board_empty_player" + std::to_string(player));
    ASSERT_EQ(snap.modeName, "EgaMode");
    const int left = halfLeft(player);

    // Vertical grid lines of the own half run from y 10 to 346, broken only by the band.
    for (int k = 0; k <= 10; ++k) {
      const int x = left + 30 * k;
      for (int y : {10, 11, 100, 170, 186, 250, 346}) EXPECT_EQ(snap.pixel(x, y), 15) << "x " << x << " y " << y;
      EXPECT_EQ(snap.pixel(x, 178), 13) << "x " << x;
      EXPECT_EQ(snap.pixel(x, 9), 13) << "x " << x;
      EXPECT_EQ(snap.pixel(x, 347), 13) << "x " << x;
    }
    // Horizontal grid lines every 16 pixels, except those under the band (y 171 to 185).
    for (int y = 10; y <= 346; y += 16) {
      for (int x : {left, left + 1, left + 150, left + 300}) {
        EXPECT_EQ(snap.pixel(x, y), 15) << "x " << x << " y " << y;
      }
    }
    // Every cell interior of both quadrants is grid blue and bordered by grid lines.
    for (int c = 1; c <= 10; ++c) {
      for (int r = 1; r <= 10; ++r) {
        for (const CellBox& box : {fleetCellBox(player, c, r), targetCellBox(player, c, r)}) {
          for (int x = box.x1; x <= box.x2; ++x) {
            for (int y = box.y1; y <= box.y2; ++y) ASSERT_EQ(snap.pixel(x, y), 1) << "x " << x << " y " << y;
          }
          EXPECT_EQ(snap.pixel(box.x1 - 1, box.y1), 15);
          EXPECT_EQ(snap.pixel(box.x2 + 1, box.y2), 15);
          EXPECT_EQ(snap.pixel(box.x1, box.y1 - 1), 15);
          EXPECT_EQ(snap.pixel(box.x2, box.y2 + 1), 15);
        }
      }
    }
    // The bands: the whole width over grid row 11, the whole height over grid column 11.
    for (int x : {0, 4, 100, 320, 500, 639}) {
      for (int y = 171; y <= 185; ++y) ASSERT_EQ(snap.pixel(x, y), 13) << "x " << x << " y " << y;
    }
    for (int x = 306; x <= 334; ++x) {
      for (int y : {0, 100, 178, 250, 349}) ASSERT_EQ(snap.pixel(x, y), 13) << "x " << x << " y " << y;
    }
    // The margin around the grid.
    for (int y : {0, 9, 100, 347, 349}) EXPECT_EQ(snap.pixel(left - 1, y), 13) << "y " << y;

    // The panel over the other half hides its grid entirely (below the lettering).
    const int panelLeft = player == 2 ? 0 : 306;
    const int panelRight = player == 2 ? 305 : 639;
    for (int x = panelLeft; x <= panelRight; ++x) {
      for (int y = 130; y <= 280; y += 5) ASSERT_EQ(snap.pixel(x, y), 13) << "x " << x << " y " << y;
    }

    // The EXIT box outline sits on the panel; the word crosses its top edge in the
    // middle, so the edges are looked at beside the word.
    const PixelWindow exitBox = exitBoxOf(player);
    for (int dx = 0; dx <= 20; dx += 4) {
      for (int x : {exitBox.left + dx, exitBox.right - dx}) {
        EXPECT_EQ(snap.pixel(x, exitBox.top), 8) << "x " << x;
        EXPECT_EQ(snap.pixel(x, exitBox.bottom), 8) << "x " << x;
      }
    }
    EXPECT_EQ(snap.pixel(exitBox.right, exitBox.bottom), 8);
    for (int y = exitBox.top; y <= exitBox.bottom; ++y) {
      EXPECT_EQ(snap.pixel(exitBox.left, y), 8) << "y " << y;
      EXPECT_EQ(snap.pixel(exitBox.right, y), 8) << "y " << y;
    }
    EXPECT_EQ(snap.pixel(exitBox.left - 1, exitBox.top), 13);
    EXPECT_EQ(snap.pixel(exitBox.right + 1, exitBox.bottom), 13);

    // Two blanks between the colon and the count: the numeric print form.
    EXPECT_EQ(snap.textAt(22, player == 2 ? 10 : 45, 15), "Ships Sunk:  0 ");
  }
}

TEST_F(BoardScreenTest, BoxesSitInTheirQuadrants) {
  struct Case {
    int player, column, row;
    CellBox fleet, target;
  };
  const Case cases[] = {
      {1, 1, 1, {6, 187, 34, 201}, {6, 11, 34, 25}},
      {1, 10, 10, {276, 331, 304, 345}, {276, 155, 304, 169}},
      {2, 1, 1, {336, 187, 364, 201}, {336, 11, 364, 25}},
      {2, 10, 10, {606, 331, 634, 345}, {606, 155, 634, 169}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("player " + std::to_string(c.player) + " cell " + std::to_string(c.column) + "," +
                 std::to_string(c.row));
    const CellBox fleet = fleetCellBox(c.player, c.column, c.row);
    const CellBox target = targetCellBox(c.player, c.column, c.row);
    EXPECT_EQ((std::array{fleet.x1, fleet.y1, fleet.x2, fleet.y2}),
              (std::array{c.fleet.x1, c.fleet.y1, c.fleet.x2, c.fleet.y2}));
    EXPECT_EQ((std::array{target.x1, target.y1, target.x2, target.y2}),
              (std::array{c.target.x1, c.target.y1, c.target.x2, c.target.y2}));
  }
}

TEST_F(BoardScreenTest, CellsShowOwnShipsAndShotsButNeverTheOpponentsShips) {
  // Each case uses its own column; own and other are the values given to the player's own
  // board and to the opponent's at (column, 5).
  struct Case {
    int16_t own, other;
    int fleetColour, targetColour;
  };
  const Case cases[] = {
      {CellEmpty, CellEmpty, 1, 1}, {3, CellEmpty, 8, 1},  // an intact ship part of the own fleet
      {CellHit, CellEmpty, 4, 1},   {CellMiss, CellEmpty, 15, 1}, {CellEmpty, CellHit, 1, 4},
      {CellEmpty, CellMiss, 1, 15}, {CellEmpty, 5, 1, 1},  // the opponent's intact ship stays hidden
      {1, CellHit, 8, 4},
  };
  for (int player : {1, 2}) {
    SCOPED_TRACE("player " + std::to_string(player));
    bench_.call([] { flow::createSharedTables(); });
    for (size_t i = 0; i < std::size(cases); ++i) {
      boardOf(player)[i + 1][5][1] = cases[i].own;
      opponentBoardOf(player)[i + 1][5][1] = cases[i].other;
    }
    shipsSunk[player] = 3;
    const auto snap = draw(player);
    bench_.savePicture("board_cells_player" + std::to_string(player));
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE("case " + std::to_string(i));
      const int column = static_cast<int>(i) + 1;
      const CellBox fleet = fleetCellBox(player, column, 5);
      const CellBox target = targetCellBox(player, column, 5);
      for (int x : {fleet.x1, fleet.x2}) {
        for (int y : {fleet.y1, fleet.y2}) EXPECT_EQ(snap.pixel(x, y), cases[i].fleetColour);
        for (int y : {target.y1, target.y2}) EXPECT_EQ(snap.pixel(x, y), cases[i].targetColour);
      }
      // Cells are painted inside the grid lines.
      EXPECT_EQ(snap.pixel(fleet.x1 - 1, fleet.y1), 15);
      EXPECT_EQ(snap.pixel(target.x2 + 1, target.y2), 15);
    }
    EXPECT_EQ(snap.textAt(22, player == 2 ? 10 : 45, 15), "Ships Sunk:  3 ");
  }
}

TEST_F(BoardScreenTest, SamePictureWhateverCameBefore) {
  board1[3][3][1] = 2;
  board2[7][8][1] = CellMiss;
  board1[9][1][1] = CellHit;
  const auto first = draw(1);
  // Another screen in between: the other player's board, then text mode with a changed
  // text colour.
  draw(2);
  bench_.call([] {
    platform::setTextColor(4, 11);
    platform::setScreenMode(platform::TextMode);
    platform::printText("something else", true);
    platform::setScreenMode(platform::EgaMode);
    platform::setPaletteEntry(13, 11);
  });
  const auto again = draw(1);
  EXPECT_EQ(first.pixels, again.pixels);
  EXPECT_EQ(first.text, again.text);
}

TEST_F(BoardScreenTest, ChangesNoTable) {
  board1[1][1][1] = 1;
  board2[2][2][1] = CellHit;
  shipsSunk = {0, 2, 4};
  nextShip = {0, 3, 6};
  hitCount[2][1] = 2;
  const Board before1 = board1;
  const Board before2 = board2;
  draw(1);
  draw(2);
  EXPECT_EQ(board1, before1);
  EXPECT_EQ(board2, before2);
  EXPECT_EQ(shipsSunk, (std::array<int16_t, 3>{0, 2, 4}));
  EXPECT_EQ(nextShip, (std::array<int16_t, 3>{0, 3, 6}));
  EXPECT_EQ(hitCount[2][1], 2);
}

}  // namespace
}  // namespace vostrakane::game
