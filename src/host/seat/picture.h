#pragma once
// The friend's picture: what the game shows, as indexed pixels and a palette, sent as the
// boxes that changed since the friend's last picture, each compressed with deflate.
//
// The game's thread reads its picture source and copies only the changed box out of it
// (PictureTracker); the network thread compresses that box into messages
// (encodePictureUpdate). The source's own record of changes says what changed: no copy
// of the whole picture is kept to compare with.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/seat/seat_messages.h"

namespace vostrakane::host::seat {

// A box of picture pixels.
struct PictureBox {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const PictureBox&) const = default;
};

// What the seat reads of a picture. Every call is made on the thread that changes it.
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Moves on after every change of the pixels or the palette.
  virtual uint64_t generation() const = 0;
  // Boxes that hold every pixel that changed after `generation` (one this source gave);
  // none when no pixel did. A source that cannot tell answers the whole picture.
  virtual std::vector<PictureBox> changedSince(uint64_t generation) const = 0;
  // The indexed pixels of `box` (inside the picture), row after row, into `out`.
  virtual void readPixels(PictureBox box, std::vector<uint8_t>& out) const = 0;
  // 1 to 256 colours: index i of the picture is shown as colour i.
  virtual std::vector<Rgb> palette() const = 0;
};

// Colours given as 0x00RRGGBB, as the display adapter and the veil give them.
std::vector<Rgb> coloursOf(std::span<const uint32_t> rgb);

// The game's pointer, in picture pixels.
struct PointerState {
  int x = 0;
  int y = 0;
  bool visible = false;
  bool operator==(const PointerState&) const = default;
};

// What one publish hands to the network thread: a copy of the changed box alone.
struct PictureUpdate {
  bool whole = false;  // a whole picture: Mode, Palette, Box, Pointer, Seat, Frame
  int width = 0;
  int height = 0;
  std::optional<std::vector<Rgb>> palette;   // when the colours changed (always when whole)
  std::vector<PictureBox> boxes;             // none when no pixel changed
  std::vector<std::vector<uint8_t>> pixels;  // for each box, w * h, row after row
  std::optional<PointerState> pointer;       // when it moved (always when whole)
  SeatState seat = SeatState::Shared;        // sent when whole
  std::string veilText;
};

// The game thread's side: what the friend was last sent, and what changed since.
class PictureTracker {
 public:
  // The update that brings the friend from what it was last sent to `source`; nullopt
  // when nothing changed. `whole` asks for the whole picture (a join, a resynchronisation,
  // another source); a new size makes one as well. Nothing is taken as sent until commit().
  std::optional<PictureUpdate> take(const PictureSource& source, PointerState pointer, bool whole, SeatState seat,
                                    const std::string& veil_text);
  // The last update taken reached the network thread.
  void commit();

 private:
  struct Sent {
    bool valid = false;
    uint64_t generation = 0;
    int width = 0;
    int height = 0;
    std::vector<Rgb> palette;
    PointerState pointer;
  };
  Sent sent_;
  Sent pending_;
};

// The network thread's side: the messages of one update, ending with a Frame.
std::vector<std::vector<uint8_t>> encodePictureUpdate(const PictureUpdate& update, uint32_t frame_sequence);

// Data compressed as one zlib stream (RFC 1950).
std::vector<uint8_t> deflateZlib(std::span<const uint8_t> data);

// A picture held in memory with its own record of changes (a generation per row): the
// veil's picture, and a fixture for tests.
class MemoryPicture final : public PictureSource {
 public:
  MemoryPicture(int width, int height, std::vector<Rgb> palette);
  // A picture of `pixels` (width * height of them, row after row).
  MemoryPicture(int width, int height, std::vector<uint8_t> pixels, std::vector<Rgb> palette);
  int width() const override { return width_; }
  int height() const override { return height_; }
  uint64_t generation() const override { return generation_; }
  // One box a run of changed rows, across the picture.
  std::vector<PictureBox> changedSince(uint64_t generation) const override;
  void readPixels(PictureBox box, std::vector<uint8_t>& out) const override;
  std::vector<Rgb> palette() const override { return palette_; }
  const uint8_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }

  // Fills a box (clipped to the picture) with one index.
  void fill(PictureBox box, uint8_t index);
  void setPixel(int x, int y, uint8_t index);
  void setColour(int index, Rgb colour);
  uint8_t pixel(int x, int y) const { return row(y)[x]; }

 private:
  void touchRows(int first, int last);
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
  std::vector<Rgb> palette_;
  uint64_t generation_ = 1;
  std::vector<uint64_t> row_generations_;
};

}  // namespace vostrakane::host::seat
