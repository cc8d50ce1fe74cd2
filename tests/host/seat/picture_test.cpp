// The picture's side of the seat, without the network: what the game's thread takes of
// a picture source, and the messages the page rebuilds the picture from.
#include "host/seat/picture.h"

#include <gtest/gtest.h>

#include "seat_test_support.h"

namespace vostrakane::host::seat {
namespace {

using testing::FriendPicture;

// Takes an update and applies its messages to the friend's picture.
bool sendTo(FriendPicture& page, PictureTracker& tracker, const PictureSource& source, PointerState pointer = {},
            bool whole = false) {
  std::optional<PictureUpdate> update = tracker.take(source, pointer, whole, SeatState::Shared, "");
  // No update means there was nothing to send, which the tests tell apart from an update without
  // boxes.
  if (!update) return false;
  // Only a commit marks the changes as handed on; without it the next take brings them again.
  tracker.commit();
  for (const std::vector<uint8_t>& message : encodePictureUpdate(*update, 1)) page.apply(message);
  return true;
}

// The tracker has sent nothing yet, so it gives the whole picture without being asked to.
TEST(SeatPicture, FirstUpdateIsTheWholePictureInTheProtocolsOrder) {
  MemoryPicture picture(640, 350, testing::sixteenColours());
  picture.fill({10, 20, 100, 50}, 4);
  PictureTracker tracker;
  const auto update = tracker.take(picture, {5, 6, true}, false, SeatState::Veiled, "Player 1 is at the helm");
  ASSERT_TRUE(update);
  std::vector<uint8_t> kinds;
  FriendPicture page;
  for (const auto& message : encodePictureUpdate(*update, 7)) {
    kinds.push_back(message[0]);
    page.apply(message);
  }
  // The first byte of a message is its kind, so this list fixes both which messages are sent and
  // their order.
  EXPECT_EQ(kinds, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x07}));
  EXPECT_TRUE(page.shows(picture));
  EXPECT_EQ(page.boxes, (std::vector<PictureBox>{{0, 0, 640, 350}}));
  EXPECT_EQ(page.pointer, (PointerState{5, 6, true}));
  EXPECT_EQ(page.seat, SeatState::Veiled);
  EXPECT_EQ(page.veil, "Player 1 is at the helm");
}

TEST(SeatPicture, OnlyTheChangedRowsFollowAndAnUnchangedScreenSendsNothing) {
  MemoryPicture picture(320, 200, testing::sixteenColours());
  PictureTracker tracker;
  FriendPicture page;
  ASSERT_TRUE(sendTo(page, tracker, picture));
  EXPECT_FALSE(tracker.take(picture, {}, false, SeatState::Shared, "")) << "an unchanged screen";

  picture.fill({30, 100, 5, 2}, 9);
  page.boxes.clear();
  ASSERT_TRUE(sendTo(page, tracker, picture));
  // The fill is 5 pixels wide, but this source's changes go by whole rows: the box keeps y 100 and
  // height 2 and widens to all 320 pixels.
  EXPECT_EQ(page.boxes, (std::vector<PictureBox>{{0, 100, 320, 2}}));
  EXPECT_TRUE(page.shows(picture));
}

// Neither change touches a pixel, so the update must carry the colour or the pointer without
// resending any part of the picture.
TEST(SeatPicture, ColoursAndPointerGoAloneWithoutABox) {
  MemoryPicture picture(320, 200, testing::sixteenColours());
  PictureTracker tracker;
  FriendPicture page;
  ASSERT_TRUE(sendTo(page, tracker, picture));
  page.boxes.clear();
  picture.setColour(3, {1, 2, 3});
  ASSERT_TRUE(sendTo(page, tracker, picture));
  EXPECT_TRUE(page.boxes.empty());
  EXPECT_TRUE(page.shows(picture));

  ASSERT_TRUE(sendTo(page, tracker, picture, {100, 50, true}));
  EXPECT_TRUE(page.boxes.empty());
  EXPECT_EQ(page.pointer, (PointerState{100, 50, true}));
}

// Row 10 is taken but never committed, then row 300 changes. The next update must hold both, or
// the friend's page would keep the old row 10 for good.
TEST(SeatPicture, AnUpdateNotHandedOnIsFoldedIntoTheNext) {
  MemoryPicture picture(640, 350, testing::sixteenColours());
  PictureTracker tracker;
  FriendPicture page;
  ASSERT_TRUE(sendTo(page, tracker, picture));
  picture.fill({0, 10, 640, 1}, 1);
  ASSERT_TRUE(tracker.take(picture, {}, false, SeatState::Shared, ""));  // the hand-off was full: no commit
  picture.fill({0, 300, 640, 1}, 2);
  page.boxes.clear();
  ASSERT_TRUE(sendTo(page, tracker, picture));
  // Two boxes of one row each, not one box stretched over the 291 rows from 10 to 300.
  EXPECT_EQ(page.boxes, (std::vector<PictureBox>{{0, 10, 640, 1}, {0, 300, 640, 1}}))
      << "both changes, each its own box";
  EXPECT_TRUE(page.shows(picture));
}

TEST(SeatPicture, ANewSizeOrAnAskedForWholeSendsTheWholePicture) {
  PictureTracker tracker;
  FriendPicture page;
  MemoryPicture ega(640, 350, testing::sixteenColours());
  ASSERT_TRUE(sendTo(page, tracker, ega));
  std::vector<Rgb> grey(256);
  for (int i = 0; i < 256; ++i) grey[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
  MemoryPicture vga(320, 200, grey);
  vga.fill({0, 0, 320, 200}, 200);
  // The whole flag is not set here: the change from 640x350 to 320x200 is enough, since boxes on
  // the old size would mean nothing on the new one.
  ASSERT_TRUE(sendTo(page, tracker, vga));
  EXPECT_TRUE(page.shows(vga));
  EXPECT_EQ(page.palette.size(), 256u);

  page.boxes.clear();
  // Nothing has changed since the last commit, so the full box comes from the flag alone.
  ASSERT_TRUE(sendTo(page, tracker, vga, {}, true));
  EXPECT_EQ(page.boxes, (std::vector<PictureBox>{{0, 0, 320, 200}}));
}

// Puts a ceiling on the encoded size, so that a change that makes the encoding much larger is
// noticed though the picture still comes out right.
TEST(SeatPicture, AGameLikeScreenIsSmallOnTheWire) {
  // A board screen's look: a few colours in large areas, a grid of lines.
  MemoryPicture picture(640, 350, testing::sixteenColours());
  picture.fill({0, 0, 640, 350}, 1);
  // The lines stand 28 pixels apart: 20 upright ones from x 40 to 572 and 10 level ones from y 40
  // to 292.
  for (int x = 40; x < 600; x += 28) picture.fill({x, 40, 1, 280}, 15);
  for (int y = 40; y < 320; y += 28) picture.fill({40, y, 560, 1}, 15);
  PictureTracker tracker;
  const auto whole = tracker.take(picture, {}, false, SeatState::Shared, "");
  ASSERT_TRUE(whole);
  tracker.commit();
  size_t bytes = 0;
  for (const auto& message : encodePictureUpdate(*whole, 1)) bytes += message.size();
  // 224000 pixels in under 4000 bytes is more than 56 pixels to the byte.
  EXPECT_LT(bytes, 4000u) << "the whole 224000-pixel picture";

  picture.fill({100, 100, 20, 20}, 4);  // one shot marked
  const auto shot = tracker.take(picture, {}, false, SeatState::Shared, "");
  ASSERT_TRUE(shot);
  bytes = 0;
  for (const auto& message : encodePictureUpdate(*shot, 2)) bytes += message.size();
  // The mark touches 20 rows, which as whole rows of 640 are 12800 pixels, most of them the
  // unchanged board around it.
  EXPECT_LT(bytes, 300u);
}

}  // namespace
}  // namespace vostrakane::host::seat
