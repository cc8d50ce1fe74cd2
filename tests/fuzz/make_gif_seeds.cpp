// Writes a few small pictures as the first corpus of the picture fuzz target.
#include <fstream>
#include <string>

#include "program/ui/picture/gif_fixtures.h"

using namespace vostrakane::testing::gif;

namespace {

// The stream is a temporary, so the file is flushed and closed when the statement ends.
void save(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

Picture small(int width, int height, int colours, uint32_t seed) {
  Picture p;
  p.colours = rampColours(colours, seed);
  p.width = width;
  p.height = height;
  p.pixels = patternPixels(width, height, colours, seed, 40);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  // Without a folder argument nothing is written.
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  save(folder, "sequential.gif", encodeWithGiflib(small(23, 17, 4, 1)));
  Picture interlaced = small(19, 11, 16, 2);
  interlaced.interlaced = true;
  // At 19 by 11 pixels this covers columns 300 to 318 and rows 195 to 205.
  interlaced.left = 300;
  interlaced.top = 195;
  save(folder, "interlaced.gif", encodeWithGiflib(interlaced));
  Picture extensions = small(8, 8, 2, 3);
  // In GIF, 0xFE labels a comment extension and 0x01 a plain text one.
  extensions.extensions = {{0xFE, "comment"}, {0x01, "any"}};
  save(folder, "extensions.gif", encodeWithGiflib(extensions));
  // 256 colours take 8 bits a pixel, which is the 8 given to both calls below.
  const Picture full = small(64, 64, 256, 4);
  save(folder, "full-table.gif", fileAround(full, 8, lzwWithoutClearing(full.pixels, 8)));
  return 0;
}
