#include "host/seat/display_picture.h"

namespace vostrakane::host::seat {

std::vector<PictureBox> DisplayPicture::changedSince(uint64_t generation) const {
  std::vector<PictureBox> boxes;
  for (const machine::PixelBox& box : display_.changedBoxesSince(generation)) {
    boxes.push_back({box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0});
  }
  if (boxes.empty() && display_.changesSince(generation).mode) boxes.push_back({0, 0, width(), height()});
  return boxes;
}

void DisplayPicture::readPixels(PictureBox box, std::vector<uint8_t>& out) const {
  display_.readIndices({box.x, box.y, box.x + box.w, box.y + box.h}, out);
}

std::vector<Rgb> DisplayPicture::palette() const { return coloursOf(display_.paletteRgb()); }

}  // namespace vostrakane::host::seat
