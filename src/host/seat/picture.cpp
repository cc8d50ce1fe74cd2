#include "host/seat/picture.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace vostrakane::host::seat {

namespace {

std::vector<Rgb> paletteOf(const PictureSource& source) {
  std::vector<Rgb> colours = source.palette();
  colours.resize(std::clamp<size_t>(colours.size(), 1, 256));
  return colours;
}

PictureBox clipped(PictureBox box, int width, int height) {
  const int x0 = std::max(box.x, 0);
  const int y0 = std::max(box.y, 0);
  const int x1 = std::min(box.x + box.w, width);
  const int y1 = std::min(box.y + box.h, height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

std::vector<Rgb> coloursOf(std::span<const uint32_t> rgb) {
  std::vector<Rgb> colours;
  colours.reserve(rgb.size());
  for (const uint32_t colour : rgb) {
    colours.push_back(
        {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)});
  }
  return colours;
}

std::optional<PictureUpdate> PictureTracker::take(const PictureSource& source, PointerState pointer, bool whole,
                                                  SeatState seat, const std::string& veil_text) {
  const int width = source.width();
  const int height = source.height();
  const uint64_t generation = source.generation();
  whole = whole || !sent_.valid || width != sent_.width || height != sent_.height;

  PictureUpdate update;
  update.whole = whole;
  update.width = width;
  update.height = height;
  std::vector<PictureBox> boxes;
  if (whole) {
    boxes.push_back({0, 0, width, height});
  } else {
    if (generation == sent_.generation && pointer == sent_.pointer) return std::nullopt;
    if (generation != sent_.generation) {
      for (const PictureBox& changed : source.changedSince(sent_.generation)) {
        const PictureBox box = clipped(changed, width, height);
        if (!box.empty()) boxes.push_back(box);
      }
    }
  }
  std::vector<Rgb> palette = paletteOf(source);
  if (whole || palette != sent_.palette) update.palette = palette;
  if (whole || pointer != sent_.pointer) update.pointer = pointer;
  if (!whole && boxes.empty() && !update.palette && !update.pointer) {
    // The generation moved without a visible change (a store of what was there).
    sent_.generation = generation;
    return std::nullopt;
  }
  update.pixels.resize(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) source.readPixels(boxes[i], update.pixels[i]);
  update.boxes = std::move(boxes);
  update.seat = seat;
  if (seat == SeatState::Veiled) update.veilText = veil_text;
  pending_ = {true, generation, width, height, std::move(palette), pointer};
  return update;
}

void PictureTracker::commit() {
  if (pending_.valid) sent_ = std::move(pending_);
  pending_ = {};
}

std::vector<std::vector<uint8_t>> encodePictureUpdate(const PictureUpdate& update, uint32_t frame_sequence) {
  std::vector<std::vector<uint8_t>> messages;
  if (update.whole) messages.push_back(modeMessage(update.width, update.height));
  if (update.palette) messages.push_back(paletteMessage(*update.palette));
  for (size_t i = 0; i < update.boxes.size(); ++i) {
    const PictureBox& box = update.boxes[i];
    messages.push_back(boxMessage(box.x, box.y, box.w, box.h, deflateZlib(update.pixels[i])));
  }
  if (update.pointer) messages.push_back(pointerMessage(update.pointer->x, update.pointer->y, update.pointer->visible));
  if (update.whole) messages.push_back(seatMessage(update.seat, update.veilText));
  messages.push_back(frameMessage(frame_sequence));
  return messages;
}

std::vector<uint8_t> deflateZlib(std::span<const uint8_t> data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(size);
  // Level 6: the indexed pictures are long runs of a few colours, which the faster levels
  // already find; the higher ones cost more time for a few bytes.
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK) {
    throw std::runtime_error("deflate failed");
  }
  out.resize(size);
  return out;
}

MemoryPicture::MemoryPicture(int width, int height, std::vector<Rgb> palette)
    : width_(width),
      height_(height),
      pixels_(static_cast<size_t>(width) * height, 0),
      palette_(std::move(palette)),
      row_generations_(height, generation_) {
  if (palette_.empty() || palette_.size() > 256) throw std::invalid_argument("a palette has 1 to 256 colours");
}

MemoryPicture::MemoryPicture(int width, int height, std::vector<uint8_t> pixels, std::vector<Rgb> palette)
    : MemoryPicture(width, height, std::move(palette)) {
  if (pixels.size() != pixels_.size()) throw std::invalid_argument("a picture of width * height pixels");
  pixels_ = std::move(pixels);
}

std::vector<PictureBox> MemoryPicture::changedSince(uint64_t generation) const {
  std::vector<PictureBox> boxes;
  for (int y = 0; y < height_; ++y) {
    if (row_generations_[y] <= generation) continue;
    if (!boxes.empty() && boxes.back().y + boxes.back().h == y) {
      ++boxes.back().h;
    } else {
      boxes.push_back({0, y, width_, 1});
    }
  }
  return boxes;
}

void MemoryPicture::readPixels(PictureBox box, std::vector<uint8_t>& out) const {
  out.resize(static_cast<size_t>(box.w) * box.h);
  for (int y = 0; y < box.h; ++y) {
    std::copy_n(row(box.y + y) + box.x, box.w, out.begin() + static_cast<size_t>(y) * box.w);
  }
}

void MemoryPicture::touchRows(int first, int last) {
  ++generation_;
  for (int y = first; y <= last; ++y) row_generations_[y] = generation_;
}

void MemoryPicture::fill(PictureBox box, uint8_t index) {
  box = clipped(box, width_, height_);
  if (box.empty()) return;
  for (int y = box.y; y < box.y + box.h; ++y) {
    std::fill_n(pixels_.begin() + static_cast<size_t>(y) * width_ + box.x, box.w, index);
  }
  touchRows(box.y, box.y + box.h - 1);
}

void MemoryPicture::setPixel(int x, int y, uint8_t index) { fill({x, y, 1, 1}, index); }

void MemoryPicture::setColour(int index, Rgb colour) {
  palette_.at(index) = colour;
  ++generation_;
}

}  // namespace vostrakane::host::seat
