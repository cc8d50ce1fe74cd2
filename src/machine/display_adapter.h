#pragma once
// The display adapter: an EGA/VGA card with three modes.
//   Text: 80x25 character cells (character byte, attribute byte), 8x16 characters.
//   Ega:  640x350 pixels of 16 attributes, each shown as one of the 64 EGA colours.
//   Vga:  320x200 pixels of one byte, shown through 256 DAC registers of 6-bit r, g, b.
//
// Ports (claimed by Machine):
//   0x3C7 write: DAC read index        read: DAC state (0 = writing, 3 = reading)
//   0x3C8 write: DAC write index       read: DAC write index
//   0x3C9 write: next DAC component    read: next DAC component

#include <array>
#include <cstdint>
#include <vector>

namespace vostrakane::machine {

enum class VideoMode { Text, Ega, Vga };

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
  static constexpr int kEgaWidth = 640;
  static constexpr int kEgaHeight = 350;
  static constexpr int kVgaWidth = 320;
  static constexpr int kVgaHeight = 200;
  static constexpr std::array<uint8_t, 16> kDefaultEgaPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                                 56, 57, 58, 59, 60, 61, 62, 63};

  DisplayAdapter();

  // A mode set clears the screen memory and loads the mode's default colours.
  void setMode(VideoMode mode);
  VideoMode mode() const { return mode_; }

  // Text cells: low byte character, high byte attribute (bits 0-3 fg, 4-6 bg).
  uint16_t textCell(int row, int column) const { return text_[row * kTextColumns + column]; }
  void setTextCell(int row, int column, uint8_t character, uint8_t attribute);
  void scrollTextUp(uint8_t fill_attribute);

  // EGA pixels (attributes 0..15). Coordinates are not checked by the fast accessors.
  uint8_t* egaPixels() { return ega_.data(); }
  const uint8_t* egaPixels() const { return ega_.data(); }
  uint8_t egaPixel(int x, int y) const { return ega_[y * kEgaWidth + x]; }
  void setEgaPixel(int x, int y, uint8_t attribute) {
    ega_[y * kEgaWidth + x] = attribute & 15;
    changed_ = true;
  }

  // The attribute palette (EGA and text modes): attribute -> EGA colour 0..63.
  uint8_t paletteEntry(int attribute) const { return palette_[attribute & 15]; }
  void setPaletteEntry(int attribute, uint8_t ega_colour);

  // VGA memory and DAC.
  uint8_t* vgaPixels() { return vga_.data(); }
  const uint8_t* vgaPixels() const { return vga_.data(); }
  void writeVgaByte(uint32_t offset, uint8_t value);
  std::array<uint8_t, 3> dacEntry(int index) const { return dac_[index & 255]; }
  uint8_t portIn(uint16_t port);
  void portOut(uint16_t port, uint8_t value);

  // Clears the memory of the current mode to 0 (text: blanks in the given attribute).
  void clear(uint8_t text_attribute = 0x07);

  // Moves on after every change of what the screen shows; a host presents when it moves.
  // A change only sets a flag (a plain store, cheap per pixel); reading folds it in.
  uint64_t generation() const {
    if (changed_) {
      ++generation_;
      changed_ = false;
    }
    return generation_;
  }
  void touch() { changed_ = true; }

  // The picture at the mode's own resolution: 640x400 for text, 640x350, 320x200.
  void render(RgbFrame& frame) const;

  static uint32_t egaColourRgb(uint8_t ega_colour);
  static uint32_t dacRgb(const std::array<uint8_t, 3>& entry);
  static const std::array<std::array<uint8_t, 3>, 256>& defaultVgaDac();

 private:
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
  mutable uint64_t generation_ = 1;
  mutable bool changed_ = false;
};

}  // namespace vostrakane::machine
