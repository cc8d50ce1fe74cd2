#pragma once
// The game's picture as the seat reads it: the display adapter's indexed pixels and
// colours, and its one record of changes (the same record the window reads).

#include "host/seat/picture.h"
#include "machine/display_adapter.h"

namespace vostrakane::host::seat {

class DisplayPicture final : public PictureSource {
 public:
  explicit DisplayPicture(const machine::DisplayAdapter& display) : display_(display) {}
  int width() const override { return display_.geometry().width; }
  int height() const override { return display_.geometry().height; }
  uint64_t generation() const override { return display_.generation(); }
  std::vector<PictureBox> changedSince(uint64_t generation) const override;
  void readPixels(PictureBox box, std::vector<uint8_t>& out) const override;
  std::vector<Rgb> palette() const override;

 private:
  const machine::DisplayAdapter& display_;
};

}  // namespace vostrakane::host::seat
