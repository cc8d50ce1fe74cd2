#include "machine/display_adapter.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VOSTRAKANE_HAVE_SSSE3_RENDER 1
#endif

#include "machine/character_generator.h"
#include "machine/machine.h"

namespace vostrakane::machine {

namespace {

// Ports:
//   0x3C0 write: attribute controller index (bits 0-4), then the register's value, in turn
//   0x3C1 read:  the indexed attribute register (0..15: the palette, attribute -> EGA colour)
//   0x3C7 write: DAC read index        read: DAC state (0 = writing, 3 = reading)
//   0x3C8 write: DAC write index       read: DAC write index
//   0x3C9 write: next DAC component    read: next DAC component
//   0x3DA read:  input status (bit 3 vertical retrace, bit 0 display off, in turn); sets
//                the attribute controller back to its index
constexpr PortClaim kPorts[] = {{0x3C0, 0x3C1}, {0x3C7, 0x3C9}, 0x3DA};

std::array<std::array<uint8_t, 3>, 256> makeDefaultDac() {
  std::array<std::array<uint8_t, 3>, 256> dac{};
  // 0..15: the sixteen EGA default colours.
  for (int i = 0; i < 16; ++i) {
    const uint8_t c = DisplayAdapter::kDefaultEgaPalette[i];
    auto level = [c](int two_thirds_bit, int one_third_bit) {
      return static_cast<uint8_t>(((c >> two_thirds_bit) & 1) * 42 + ((c >> one_third_bit) & 1) * 21);
    };
    dac[i] = {level(2, 5), level(1, 4), level(0, 3)};
  }
  // 16..31: a grey ramp.
  constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) dac[16 + i] = {greys[i], greys[i], greys[i]};
  // 32..247: nine rings of 24 hues (three intensities by three saturations).
  constexpr uint8_t levels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Hue ring as indices into the five levels: blue, magenta, red, yellow, green, cyan.
  constexpr uint8_t ring[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                   {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                   {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                   {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int group = 0; group < 9; ++group) {
    for (int h = 0; h < 24; ++h) {
      dac[32 + group * 24 + h] = {levels[group][ring[h][0]], levels[group][ring[h][1]], levels[group][ring[h][2]]};
    }
  }
  // 248..255 stay black.
  return dac;
}

// Attributes to RGB, one pixel at a time.
void renderAttributes(const uint8_t* src, uint32_t* dst, size_t n, const uint32_t (&lut)[16]) {
  for (size_t i = 0; i < n; ++i) dst[i] = lut[src[i] & 15];
}

#ifdef VOSTRAKANE_HAVE_SSSE3_RENDER
// Attributes to RGB sixteen pixels at a time: with only 16 attributes, each colour
// channel is one byte shuffle.
__attribute__((target("ssse3"))) void renderAttributesSsse3(const uint8_t* src, uint32_t* dst, size_t n,
                                                            const uint32_t (&lut)[16]) {
  alignas(16) uint8_t blue[16], green[16], red[16];
  for (int i = 0; i < 16; ++i) {
    blue[i] = static_cast<uint8_t>(lut[i]);
    green[i] = static_cast<uint8_t>(lut[i] >> 8);
    red[i] = static_cast<uint8_t>(lut[i] >> 16);
  }
  const __m128i tb = _mm_load_si128(reinterpret_cast<const __m128i*>(blue));
  const __m128i tg = _mm_load_si128(reinterpret_cast<const __m128i*>(green));
  const __m128i tr = _mm_load_si128(reinterpret_cast<const __m128i*>(red));
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), low);
    const __m128i b = _mm_shuffle_epi8(tb, a);
    const __m128i g = _mm_shuffle_epi8(tg, a);
    const __m128i r = _mm_shuffle_epi8(tr, a);
    const __m128i bgLow = _mm_unpacklo_epi8(b, g);
    const __m128i bgHigh = _mm_unpackhi_epi8(b, g);
    const __m128i r0Low = _mm_unpacklo_epi8(r, zero);
    const __m128i r0High = _mm_unpackhi_epi8(r, zero);
    auto* out = reinterpret_cast<__m128i*>(dst + i);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(bgLow, r0Low));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(bgLow, r0Low));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(bgHigh, r0High));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(bgHigh, r0High));
  }
  renderAttributes(src + i, dst + i, n - i, lut);
}
#endif

// Fills `cells` with `value`; true when a cell held something else.
template <typename T>
bool fillChanged(std::vector<T>& cells, T value) {
  const bool same = std::all_of(cells.begin(), cells.end(), [value](T cell) { return cell == value; });
  if (!same) std::fill(cells.begin(), cells.end(), value);
  return !same;
}

}  // namespace

DisplayAdapter::DisplayAdapter()
    : text_(kTextColumns * kTextRows, 0x0720),
      ega_(static_cast<size_t>(kEgaGeometry.width) * kEgaGeometry.height, 0),
      vga_(static_cast<size_t>(kVgaGeometry.width) * kVgaGeometry.height, 0),
      counted_pixels_(ega_.size(), 0) {
  dac_ = defaultVgaDac();
  selectFrameBuffer();
}

void DisplayAdapter::attach(Machine& machine) {
  machine.ports.claim(
      kPorts, [this](uint16_t port) { return portIn(port); },
      [this](uint16_t port, uint8_t value) { portOut(port, value); });
}

void DisplayAdapter::selectFrameBuffer() {
  frame_pixels_ = mode_ == VideoMode::Ega ? ega_.data() : mode_ == VideoMode::Vga ? vga_.data() : nullptr;
  vga_mode_ = mode_ == VideoMode::Vga;
}

const std::array<std::array<uint8_t, 3>, 256>& DisplayAdapter::defaultVgaDac() {
  static const auto dac = makeDefaultDac();
  return dac;
}

void DisplayAdapter::setMode(VideoMode mode) {
  // What the screen shows of the state the set leaves: the mode, its memory, its colours.
  bool changed = mode != mode_;
  changed |= palette_ != kDefaultEgaPalette && mode != VideoMode::Vga;
  changed |= dac_ != defaultVgaDac() && mode == VideoMode::Vga;
  palette_ = kDefaultEgaPalette;
  dac_ = defaultVgaDac();
  changed |= fillChanged<uint16_t>(text_, 0x0720) && mode == VideoMode::Text;
  changed |= fillChanged<uint8_t>(ega_, 0) && mode == VideoMode::Ega;
  changed |= fillChanged<uint8_t>(vga_, 0) && mode == VideoMode::Vga;
  if (mode != mode_) {
    // The new mode's memory, all zero, is what its first generation counts.
    std::fill(counted_pixels_.begin(), counted_pixels_.end(), 0);
    pixels_touched_ = false;
  }
  mode_ = mode;
  selectFrameBuffer();
  if (changed) changedEverywhere();
}

void DisplayAdapter::clear(uint8_t text_attribute) {
  switch (mode_) {
    case VideoMode::Text:
      if (fillChanged(text_, static_cast<uint16_t>(0x20 | (text_attribute << 8)))) changedEverywhere();
      break;
    case VideoMode::Ega:
      std::fill(ega_.begin(), ega_.end(), 0);
      touch();
      break;
    case VideoMode::Vga:
      std::fill(vga_.begin(), vga_.end(), 0);
      touch();
      break;
  }
}

void DisplayAdapter::setTextCell(int row, int column, uint8_t character, uint8_t attribute) {
  if (row < 0 || row >= kTextRows || column < 0 || column >= kTextColumns) return;
  const auto cell = static_cast<uint16_t>(character | (attribute << 8));
  uint16_t& stored = text_[row * kTextColumns + column];
  if (stored == cell) return;
  stored = cell;
  changedEverywhere();
}

void DisplayAdapter::scrollTextUp(uint8_t fill_attribute) {
  const auto blank = static_cast<uint16_t>(0x20 | (fill_attribute << 8));
  const bool same = std::equal(text_.begin() + kTextColumns, text_.end(), text_.begin()) &&
                    std::all_of(text_.end() - kTextColumns, text_.end(), [blank](uint16_t c) { return c == blank; });
  if (same) return;
  std::copy(text_.begin() + kTextColumns, text_.end(), text_.begin());
  std::fill(text_.end() - kTextColumns, text_.end(), blank);
  changedEverywhere();
}

void DisplayAdapter::foldPixels() const {
  pixels_touched_ = false;
  const bool rowsOnly = rows_only_;
  rows_only_ = false;
  if (frame_pixels_ == nullptr) return;
  const auto width = static_cast<size_t>(geometry().width);
  // The rows that may differ; of those, the ones that do, from the first to the last.
  int top = 0;
  int bottom = geometry().height - 1;
  if (rowsOnly) {
    top = std::clamp(touched_first_, 0, bottom);
    bottom = std::clamp(touched_last_, top, bottom);
  }
  const auto rowDiffers = [&](int row) {
    const size_t at = static_cast<size_t>(row) * width;
    return std::memcmp(frame_pixels_ + at, counted_pixels_.data() + at, width) != 0;
  };
  while (top <= bottom && !rowDiffers(top)) ++top;
  if (top > bottom) return;
  while (!rowDiffers(bottom)) --bottom;
  const size_t at = static_cast<size_t>(top) * width;
  std::memcpy(counted_pixels_.data() + at, frame_pixels_ + at, static_cast<size_t>(bottom - top + 1) * width);
  changed_ = true;
  changed_rows_.first = std::min(changed_rows_.first, top);
  changed_rows_.end = std::max(changed_rows_.end, bottom + 1);
}

void DisplayAdapter::changedEverywhere() const {
  changed_ = true;
  changed_rows_ = RowSpan{0, kTextGeometry.height};
}

DisplayAdapter::RowSpan DisplayAdapter::takeChangedRows() {
  if (pixels_touched_) foldPixels();
  RowSpan rows = changed_rows_;
  rows.end = std::min(rows.end, geometry().height);
  changed_rows_ = RowSpan{};
  return rows.empty() ? RowSpan{} : rows;
}

uint8_t DisplayAdapter::portIn(uint16_t port) {
  switch (port) {
    case 0x3C1:
      return attribute_index_ < 16 ? palette_[attribute_index_] : 0;
    case 0x3DA:
      attribute_data_next_ = false;
      retrace_ = !retrace_;
      return retrace_ ? 0x09 : 0x00;
    case 0x3C7:
      return dac_reading_ ? 3 : 0;
    case 0x3C8:
      return dac_write_index_;
    case 0x3C9: {
      const uint8_t value = dac_[dac_read_index_][dac_read_component_];
      if (++dac_read_component_ == 3) {
        dac_read_component_ = 0;
        ++dac_read_index_;
      }
      return value;
    }
    default:
      return 0xFF;
  }
}

void DisplayAdapter::portOut(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C0:
      if (!attribute_data_next_) {
        attribute_index_ = value & 0x1F;
      } else if (attribute_index_ < 16 && palette_[attribute_index_] != (value & 63)) {
        palette_[attribute_index_] = value & 63;
        changedEverywhere();
      }
      attribute_data_next_ = !attribute_data_next_;
      break;
    case 0x3C7:
      dac_read_index_ = value;
      dac_read_component_ = 0;
      dac_reading_ = true;
      break;
    case 0x3C8:
      dac_write_index_ = value;
      dac_write_component_ = 0;
      dac_reading_ = false;
      break;
    case 0x3C9:
      // The DAC latches r and g and loads the register when b arrives.
      dac_latch_[dac_write_component_] = value & 63;
      if (++dac_write_component_ == 3) {
        if (dac_[dac_write_index_] != dac_latch_) {
          dac_[dac_write_index_] = dac_latch_;
          changedEverywhere();
        }
        dac_write_component_ = 0;
        ++dac_write_index_;
      }
      break;
    default:
      break;
  }
}

uint32_t DisplayAdapter::egaColourRgb(uint8_t c) {
  auto level = [c](int two_thirds_bit, int one_third_bit) {
    return static_cast<uint32_t>(((c >> two_thirds_bit) & 1) * 0xAA + ((c >> one_third_bit) & 1) * 0x55);
  };
  return (level(2, 5) << 16) | (level(1, 4) << 8) | level(0, 3);
}

uint32_t DisplayAdapter::dacRgb(const std::array<uint8_t, 3>& e) {
  auto widen = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
  return (widen(e[0]) << 16) | (widen(e[1]) << 8) | widen(e[2]);
}

void DisplayAdapter::render(RgbFrame& frame) const { render(frame, RowSpan{0, geometry().height}); }

void DisplayAdapter::render(RgbFrame& frame, RowSpan rows) const {
  const ModeGeometry& g = geometry();
  if (frame.width != g.width || frame.height != g.height ||
      frame.pixels.size() != static_cast<size_t>(g.width) * g.height) {
    rows = RowSpan{0, g.height};  // a frame of another size is made whole
  }
  rows.first = std::max(rows.first, 0);
  rows.end = std::min(rows.end, g.height);
  if (rows.empty()) return;
  const size_t first = static_cast<size_t>(rows.first) * g.width;
  const size_t n = static_cast<size_t>(rows.end - rows.first) * g.width;
  switch (mode_) {
    case VideoMode::Ega: {
      frame.width = kEgaGeometry.width;
      frame.height = kEgaGeometry.height;
      frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
      uint32_t lut[16];
      for (int i = 0; i < 16; ++i) lut[i] = egaColourRgb(palette_[i]);
#ifdef VOSTRAKANE_HAVE_SSSE3_RENDER
      static const bool ssse3 = __builtin_cpu_supports("ssse3");
      if (ssse3) {
        renderAttributesSsse3(ega_.data() + first, frame.pixels.data() + first, n, lut);
        break;
      }
#endif
      renderAttributes(ega_.data() + first, frame.pixels.data() + first, n, lut);
      break;
    }
    case VideoMode::Vga: {
      frame.width = kVgaGeometry.width;
      frame.height = kVgaGeometry.height;
      frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
      uint32_t lut[256];
      for (int i = 0; i < 256; ++i) lut[i] = dacRgb(dac_[i]);
      for (size_t i = first; i < first + n; ++i) frame.pixels[i] = lut[vga_[i]];
      break;
    }
    case VideoMode::Text: {
      frame.width = kTextGeometry.width;
      frame.height = kTextGeometry.height;
      frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
      uint32_t lut[16];
      for (int i = 0; i < 16; ++i) lut[i] = egaColourRgb(palette_[i]);
      for (int row = 0; row < kTextRows; ++row) {
        for (int column = 0; column < kTextColumns; ++column) {
          const uint16_t cell = text_[row * kTextColumns + column];
          const uint8_t* glyph = glyph8x16(static_cast<uint8_t>(cell & 0xFF));
          const uint8_t attribute = static_cast<uint8_t>(cell >> 8);
          const uint32_t fg = lut[attribute & 15];
          const uint32_t bg = lut[(attribute >> 4) & 7];
          for (int gy = 0; gy < 16; ++gy) {
            uint32_t* out = &frame.pixels[static_cast<size_t>(row * 16 + gy) * frame.width + column * 8];
            const uint8_t bits = glyph[gy];
            for (int gx = 0; gx < 8; ++gx) out[gx] = (bits & (0x80 >> gx)) ? fg : bg;
          }
        }
      }
      break;
    }
  }
}

}  // namespace vostrakane::machine
