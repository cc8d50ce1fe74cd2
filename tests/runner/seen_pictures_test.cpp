// The runner's --seen: beside each raw picture, the picture as a player sees it in the
// window, made from that very raw picture.

#include <gtest/gtest.h>

#include <string>

#include "host/common/picture_scaler.h"
#include "host/common/screen_picture.h"
#include "support/folders.h"
#include "support/headless_runs.h"

namespace vostrakane::testing {
namespace {

namespace fs = std::filesystem;

TEST(SeenPictures, EachPictureAlsoAsSeenAtFourByThree) {
  TempDirectory dir;
  dir.write("title.vks", "key Enter\nwait 0.2\nsnap title\n");
  EXPECT_EQ(runRunner(dir.path() / "title.vks", dir.path() / "plain"), 0);
  EXPECT_EQ(runRunner(dir.path() / "title.vks", dir.path() / "seen", "--seen"), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "plain" / "title-seen.png"));
  EXPECT_EQ(dir.read("plain/title.png"), dir.read("seen/title.png"));
  for (const std::string name : {"title", "final"}) {
    SCOPED_TRACE(name);
    machine::RgbFrame raw;
    machine::RgbFrame seen;
    ASSERT_TRUE(host::readPng(dir.path() / "seen" / (name + ".png"), raw));
    ASSERT_TRUE(host::readPng(dir.path() / "seen" / (name + "-seen.png"), seen));
    EXPECT_EQ(raw.width, 640);
    EXPECT_EQ(raw.height, 350);
    const machine::RgbFrame expected = host::pictureAsSeen(raw, host::Scaling::SharpBilinear);
    EXPECT_EQ(seen.width, 1280);
    EXPECT_EQ(seen.height, 960);
    EXPECT_EQ(seen.pixels, expected.pixels);
  }
}

}  // namespace
}  // namespace vostrakane::testing
