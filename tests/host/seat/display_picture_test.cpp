// The game's picture as the seat reads it from the display adapter's record of changes.
#include "host/seat/display_picture.h"

#include <gtest/gtest.h>

#include "seat_test_support.h"

namespace vostrakane::host::seat {
namespace {

using machine::DisplayAdapter;
using machine::VideoMode;
using testing::FriendPicture;

void sendTo(FriendPicture& page, PictureTracker& tracker, const DisplayPicture& picture) {
  std::optional<PictureUpdate> update = tracker.take(picture, {}, false, SeatState::Shared, "");
  if (!update) return;
  tracker.commit();
  for (const auto& message : encodePictureUpdate(*update, 1)) page.apply(message);
}

TEST(SeatDisplayPicture, TheFriendFollowsTheAdaptersPictureThroughItsRecordOfChanges) {
  DisplayAdapter display;
  display.setMode(VideoMode::Ega);
  const DisplayPicture picture(display);
  PictureTracker tracker;
  FriendPicture page;
  sendTo(page, tracker, picture);
  ASSERT_EQ(page.width, 640);
  ASSERT_EQ(page.height, 350);
  EXPECT_TRUE(page.shows(picture));
  EXPECT_EQ(page.palette.size(), 16u);

  // Two marks far apart: a cell of the board and a readout at the bottom.
  {
    const auto drawing = display.draw();
    for (int y = 40; y < 60; ++y) {
      for (int x = 100; x < 120; ++x) drawing.frame().pixels[y * 640 + x] = 12;
    }
    drawing.frame().pixels[340 * 640 + 600] = 14;
  }
  page.boxes.clear();
  sendTo(page, tracker, picture);
  EXPECT_TRUE(page.shows(picture));
  ASSERT_EQ(page.boxes.size(), 2u);
  EXPECT_LE(page.boxes[0].w * page.boxes[0].h, 32 * 20) << "the cell's box, to the record's 8-pixel columns";
  EXPECT_EQ(page.boxes[1].y, 340);

  // An unchanged screen, and a store of what is there, send nothing.
  EXPECT_FALSE(tracker.take(picture, {}, false, SeatState::Shared, ""));
  {
    const auto drawing = display.draw();
    drawing.frame().pixels[340 * 640 + 600] = 14;
  }
  EXPECT_FALSE(tracker.take(picture, {}, false, SeatState::Shared, ""));

  // Text mode goes as the cells drawn through the character generator.
  display.setMode(VideoMode::Text);
  display.setTextCell(0, 0, 'A', 0x1E);
  sendTo(page, tracker, picture);
  EXPECT_EQ(page.height, 400);
  EXPECT_TRUE(page.shows(picture));
  int foreground = 0;
  int background = 0;
  for (int y = 0; y < 16; ++y) {
    foreground += static_cast<int>(std::count(page.pixels.begin() + y * 640, page.pixels.begin() + y * 640 + 8, 0x0E));
    background += static_cast<int>(std::count(page.pixels.begin() + y * 640, page.pixels.begin() + y * 640 + 8, 0x01));
  }
  EXPECT_GT(foreground, 10) << "the letter's strokes";
  EXPECT_GT(background, 40) << "the cell around them";

  display.setMode(VideoMode::Vga);
  sendTo(page, tracker, picture);
  EXPECT_EQ(page.width, 320);
  EXPECT_EQ(page.palette.size(), 256u);
  EXPECT_TRUE(page.shows(picture));
}

}  // namespace
}  // namespace vostrakane::host::seat
