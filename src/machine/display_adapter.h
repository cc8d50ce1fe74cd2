#pragma once
// The display adapter: an EGA/VGA card with three modes.
//   Text: 80x25 character cells (character byte, attribute byte), 8x16 characters.
//   Ega:  640x350 pixels of 16 attributes, each shown as one of the 64 EGA colours.
//   Vga:  320x200 pixels of one byte, shown through 256 DAC registers of 6-bit r, g, b.
// Its ports are listed at the top of display_adapter.cpp; in VGA mode its frame buffer is
// also the memory window at segment 0xA000.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "machine/conventional_memory.h"

namespace vostrakane::machine {

class Machine;

enum class VideoMode { Text, Ega, Vga };

// What a mode shows, defined here once for the platform and the hosts.
struct ModeGeometry {
  const char* name = "";  // the mode's name in the program: "TextMode", "EgaMode", "VgaMode"
  int width = 0;          // the picture in pixels (text: the cells of 8x16 pixels)
  int height = 0;
  int cellHeight = 0;     // pixels of one row of text printed in the mode
  int textColumns = 0;    // columns of text printed in the mode
  uint8_t pixelMask = 0;  // the bits a pixel keeps (graphics modes)
};
inline constexpr ModeGeometry kTextGeometry{"TextMode", 640, 400, 16, 80, 0};
inline constexpr ModeGeometry kEgaGeometry{"EgaMode", 640, 350, 14, 80, 0x0F};
inline constexpr ModeGeometry kVgaGeometry{"VgaMode", 320, 200, 8, 40, 0xFF};
inline const ModeGeometry& geometryOf(VideoMode mode) {
  switch (mode) {
    case VideoMode::Ega:
      return kEgaGeometry;
    case VideoMode::Vga:
      return kVgaGeometry;
    case VideoMode::Text:
      break;
  }
  return kTextGeometry;
}

// The frame buffer of the graphics mode in force: one byte per pixel, row after row,
// `width` bytes a row. Null pixels in text mode.
template <typename Byte>
struct BasicFrameBuffer {
  Byte* pixels = nullptr;
  int width = 0;
  int height = 0;
  uint8_t mask = 0;  // the bits a pixel keeps: 0x0F in EGA mode, 0xFF in VGA mode
};
using FrameBuffer = BasicFrameBuffer<uint8_t>;
using ConstFrameBuffer = BasicFrameBuffer<const uint8_t>;

// An RGB picture, 0x00RRGGBB per pixel, row after row.
struct RgbFrame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

class DisplayAdapter {
 public:
  static constexpr int kTextColumns = 80;
  static constexpr int kTextRows = 25;
  static constexpr std::array<uint8_t, 16> kDefaultEgaPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                                 56, 57, 58, 59, 60, 61, 62, 63};

  DisplayAdapter();
  DisplayAdapter(const DisplayAdapter&) = delete;
  DisplayAdapter& operator=(const DisplayAdapter&) = delete;

  // Claims the adapter's ports on the machine's bus.
  void attach(Machine& machine);

  // A mode set clears the screen memory and loads the mode's default colours.
  void setMode(VideoMode mode);
  VideoMode mode() const { return mode_; }
  const ModeGeometry& geometry() const { return geometryOf(mode_); }

  // Text cells: low byte character, high byte attribute (bits 0-3 fg, 4-6 bg).
  uint16_t textCell(int row, int column) const { return text_[row * kTextColumns + column]; }
  void setTextCell(int row, int column, uint8_t character, uint8_t attribute);
  void scrollTextUp(uint8_t fill_attribute);

  // The program's drawing: it stores straight into the frame buffer and then calls
  // touch(). The one fast path into the adapter; everything else goes through its ports.
  FrameBuffer frameBuffer() { return {frame_pixels_, geometry().width, geometry().height, geometry().pixelMask}; }
  ConstFrameBuffer frameBuffer() const {
    return {frame_pixels_, geometry().width, geometry().height, geometry().pixelMask};
  }
  // The pixel of the graphics mode in force (no check of the coordinates).
  uint8_t pixel(int x, int y) const { return frame_pixels_[y * geometry().width + x]; }

  // In VGA mode, the frame buffer seen at segment 0xA000 (the machine maps it).
  MemoryWindow videoWindow() { return {vga_.data(), static_cast<uint32_t>(vga_.size()), &pixels_touched_, &vga_mode_}; }

  // The attribute palette (EGA and text modes): attribute -> EGA colour 0..63.
  uint8_t paletteEntry(int attribute) const { return palette_[attribute & 15]; }
  // The VGA DAC: 6-bit red, green, blue.
  std::array<uint8_t, 3> dacEntry(int index) const { return dac_[index & 255]; }

  // Clears the memory of the current mode to 0 (text: blanks in the given attribute).
  void clear(uint8_t text_attribute = 0x07);

  // Moves on after every change of what the screen shows; a host presents when it moves.
  // A store of a value already there changes nothing: a cell, a palette or DAC entry,
  // or a mode set that finds the screen as the mode leaves it is compared as it comes;
  // the frame buffer is compared with the picture last counted when the generation is
  // read after a touch().
  uint64_t generation() const {
    if (pixels_touched_) foldPixels();
    if (changed_) {
      ++generation_;
      changed_ = false;
    }
    return generation_;
  }
  // The frame buffer may have changed (a plain store, cheap per pixel).
  void touch() {
    pixels_touched_ = true;
    rows_only_ = false;
  }
  // Only rows first..last of the frame buffer may have changed (a character drawn): the
  // next count compares just those. In VgaMode, where the program's memory window writes
  // the frame buffer too, it is a whole touch.
  void touchRows(int first, int last) {
    if (mode_ != VideoMode::Ega) {
      touch();
    } else if (!pixels_touched_) {
      pixels_touched_ = true;
      rows_only_ = true;
      touched_first_ = first;
      touched_last_ = last;
    } else if (rows_only_) {
      touched_first_ = std::min(touched_first_, first);
      touched_last_ = std::max(touched_last_, last);
    }
  }

  // Rows of the mode's picture, [first, end).
  struct RowSpan {
    int first = std::numeric_limits<int>::max();
    int end = 0;
    bool empty() const { return first >= end; }
  };
  // The rows whose picture may differ from what it was at the last take (every row after
  // a change of mode, colours or text cells); empty when none does.
  RowSpan takeChangedRows();

  // The picture at the mode's own resolution: 640x400 for text, 640x350, 320x200.
  void render(RgbFrame& frame) const;
  // Only `rows` of a frame that holds this mode's picture (a frame of another size is
  // made whole); in text mode any row asked for renders them all.
  void render(RgbFrame& frame, RowSpan rows) const;

  static uint32_t egaColourRgb(uint8_t ega_colour);
  static uint32_t dacRgb(const std::array<uint8_t, 3>& entry);
  static const std::array<std::array<uint8_t, 3>, 256>& defaultVgaDac();

 private:
  uint8_t portIn(uint16_t port);
  void portOut(uint16_t port, uint8_t value);
  void selectFrameBuffer();
  void foldPixels() const;
  void changedEverywhere() const;

  VideoMode mode_ = VideoMode::Text;
  std::vector<uint16_t> text_;
  std::vector<uint8_t> ega_;
  std::vector<uint8_t> vga_;
  std::array<uint8_t, 16> palette_ = kDefaultEgaPalette;
  std::array<std::array<uint8_t, 3>, 256> dac_{};
  uint8_t dac_read_index_ = 0;
  uint8_t dac_write_index_ = 0;
  uint8_t dac_read_component_ = 0;
  uint8_t dac_write_component_ = 0;
  std::array<uint8_t, 3> dac_latch_{};
  bool dac_reading_ = false;
  // The attribute controller: index and data alternate on one port; a read of the input
  // status port sets it back to the index.
  bool attribute_data_next_ = false;
  uint8_t attribute_index_ = 0;
  bool retrace_ = false;
  uint8_t* frame_pixels_ = nullptr;
  bool vga_mode_ = false;
  mutable uint64_t generation_ = 1;
  mutable bool changed_ = false;
  mutable bool pixels_touched_ = false;
  mutable bool rows_only_ = false;  // with pixels_touched_: only the rows below were touched
  int touched_first_ = 0;
  int touched_last_ = 0;
  mutable RowSpan changed_rows_;  // since the last takeChangedRows
  // The frame buffer as the generation last counted it.
  mutable std::vector<uint8_t> counted_pixels_;
};

}  // namespace vostrakane::machine
