// The veil a seat shows while the other player holds the screen.
#include "host/common/veil_picture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/common/screen_picture.h"

namespace vostrakane::host {
namespace {

// The columns and rows that hold pixels of `colour`: {left, top, right, bottom}, or -1s.
std::array<int, 4> extent(const VeilPicture& veil, uint8_t colour) {
  std::array<int, 4> box{-1, -1, -1, -1};
  for (int y = 0; y < VeilPicture::kHeight; ++y) {
    for (int x = 0; x < VeilPicture::kWidth; ++x) {
      if (veil.pixels[static_cast<size_t>(y) * VeilPicture::kWidth + x] != colour) continue;
      if (box[0] < 0 || x < box[0]) box[0] = x;
      if (box[1] < 0) box[1] = y;
      box[2] = std::max(box[2], x);
      box[3] = y;
    }
  }
  return box;
}

TEST(VeilPicture, TheBannersLookWithTheLineCentredAndTheDetailBelow) {
  const VeilPicture veil = veilPicture(veilTitle(1), "Your screen comes back at the next banner");
  ASSERT_EQ(veil.pixels.size(), 640u * 350u);
  EXPECT_EQ(veil.pixels[0], 1);
  EXPECT_EQ(veil.palette[1], 0x0000AAu);  // blue background, red lettering, as the banners
  EXPECT_EQ(veil.palette[4], 0xAA0000u);
  const auto title = extent(veil, 4);
  const auto detail = extent(veil, 15);
  ASSERT_GE(title[0], 0);
  ASSERT_GE(detail[0], 0);
  // Centred within a few pixels (a glyph's blank columns), the detail under the title.
  EXPECT_NEAR(title[0], 639 - title[2], 8);
  EXPECT_NEAR(detail[0], 639 - detail[2], 8);
  EXPECT_GT(detail[1], title[3]);
  // Large letters: more than the font's 14 rows.
  EXPECT_GT(title[3] - title[1], 14);

  // The two players' veils differ, and a long line still fits the screen.
  EXPECT_NE(veilPicture(veilTitle(2)).pixels, veilPicture(veilTitle(1)).pixels);
  const auto wide = extent(veilPicture(std::string(100, 'W')), 4);
  EXPECT_GE(wide[0], 0);
  EXPECT_LE(wide[2], 639);

  machine::RgbFrame frame{VeilPicture::kWidth, VeilPicture::kHeight, {}};
  for (uint8_t p : veil.pixels) frame.pixels.push_back(veil.palette[p]);
  const auto out = std::filesystem::path(VOSTRAKANE_BINARY_DIR) / "snapshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(writePng(out / "veil_player1.png", frame));
}

}  // namespace
}  // namespace vostrakane::host
