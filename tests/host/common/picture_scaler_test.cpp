// The picture as a player sees it: the raw screen scaled to 4:3 as the window scales it.

#include "host/common/picture_scaler.h"

#include <gtest/gtest.h>

namespace vostrakane::testing {
namespace {

TEST(PictureAsSeen, FourByThreeAndSharp) {
  machine::RgbFrame raw;
  raw.width = 640;
  raw.height = 350;
  raw.pixels.assign(640 * 350, 0x0000AA);
  for (int x = 0; x < 640; ++x) raw.pixels[175 * 640 + x] = 0xFFFFFF;  // one white row
  const auto seen = host::pictureAsSeen(raw, host::Scaling::SharpBilinear);
  ASSERT_EQ(seen.width, 1280);
  ASSERT_EQ(seen.height, 960);
  // Columns doubled exactly; the white row about 2.7 rows high, pure in its middle and
  // blended only at its edges.
  EXPECT_EQ(seen.pixels[0], 0x0000AAu);
  const int middle = static_cast<int>((175 + 0.5) * 960 / 350);
  EXPECT_EQ(seen.pixels[static_cast<size_t>(middle) * 1280 + 640], 0xFFFFFFu);
  EXPECT_EQ(seen.pixels[static_cast<size_t>(middle - 3) * 1280 + 640], 0x0000AAu);
  EXPECT_EQ(seen.pixels[static_cast<size_t>(middle + 3) * 1280 + 640], 0x0000AAu);
}

}  // namespace
}  // namespace vostrakane::testing
