// The pictures both hosts write: a snapshot's PNG file read back pixel for pixel.
#include "host/common/screen_picture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>

#include "support/folders.h"
#include "support/headless_runs.h"

namespace vostrakane::host {
namespace {

// The colour type written in a PNG file's header.
int pngColourType(const std::filesystem::path& file) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return -1;
  unsigned char header[26] = {};
  const size_t n = std::fread(header, 1, sizeof header, in);
  std::fclose(in);
  return n == sizeof header ? header[25] : -1;
}

TEST(ScreenPicture, ASnapshotIsAnIndexedPngWithTheSamePixels) {
  const testing::TempDirectory out;
  // The title screen with the pointer over it, and the logo in VGA mode.
  headless::RunOptions options;
  options.dataDirectory = testing::gameDirectory();
  options.outDirectory = out.path();
  const headless::RunResult result = testing::runScript("snap logo\nkey Enter\nmouse 300 200\nsnap title\n", options);
  for (const std::string name : {"logo", "title"}) {
    SCOPED_TRACE(name);
    const machine::RgbFrame& shown = result.snaps.at(name).frame;
    const std::filesystem::path file = out.path() / (name + ".png");
    EXPECT_EQ(pngColourType(file), PNG_COLOR_TYPE_PALETTE);
    machine::RgbFrame read;
    ASSERT_TRUE(readPng(file, read));
    EXPECT_EQ(read.width, shown.width);
    EXPECT_EQ(read.height, shown.height);
    EXPECT_EQ(read.pixels, shown.pixels);
  }
}

TEST(ScreenPicture, MoreThan256ColoursAreWrittenAsRgb) {
  const testing::TempDirectory out;
  machine::RgbFrame frame;
  frame.width = 300;
  frame.height = 2;
  for (int i = 0; i < frame.width * frame.height; ++i)
    frame.pixels.push_back(static_cast<uint32_t>(i * 0x010203) & 0xFFFFFF);
  const std::filesystem::path file = out.path() / "many.png";
  ASSERT_TRUE(writePng(file, frame));
  EXPECT_EQ(pngColourType(file), PNG_COLOR_TYPE_RGB);
  machine::RgbFrame read;
  ASSERT_TRUE(readPng(file, read));
  EXPECT_EQ(read.pixels, frame.pixels);
  // A frame whose pixels do not fill its size is refused, not read past.
  frame.pixels.pop_back();
  EXPECT_FALSE(writePng(out.path() / "short.png", frame));
}

}  // namespace
}  // namespace vostrakane::host
