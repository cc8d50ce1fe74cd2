// The display adapter: its ports, palette and DAC, the VGA memory window, and the
// changes it counts.
#include <gtest/gtest.h>

#include <functional>

#include "machine/machine.h"

namespace vostrakane::machine {
namespace {

TEST(DisplayAdapter, DacPortsTakeSixBitValuesAndAutoIncrement) {
  Machine m;
  m.display.setMode(VideoMode::Vga);
  m.ports.out(0x3C8, 10);
  for (uint8_t v : {0xFF, 0x80, 0x03, 1, 2, 3}) m.ports.out(0x3C9, v);
  EXPECT_EQ(m.display.dacEntry(10), (std::array<uint8_t, 3>{63, 0, 3}));
  EXPECT_EQ(m.display.dacEntry(11), (std::array<uint8_t, 3>{1, 2, 3}));
  m.ports.out(0x3C7, 10);
  EXPECT_EQ(m.ports.in(0x3C9), 63);
  EXPECT_EQ(m.ports.in(0x3C9), 0);
  EXPECT_EQ(m.ports.in(0x3C9), 3);
  EXPECT_EQ(m.ports.in(0x3C9), 1);
  // A mode set loads the default colours again.
  m.display.setMode(VideoMode::Vga);
  EXPECT_EQ(m.display.dacEntry(10), DisplayAdapter::defaultVgaDac()[10]);
}

// One attribute palette register set as a BIOS palette call does it, through the ports.
void writePalette(Machine& m, uint8_t attribute, uint8_t colour) {
  (void)m.ports.in(0x3DA);
  m.ports.out(0x3C0, attribute);
  m.ports.out(0x3C0, colour);
  m.ports.out(0x3C0, 0x20);
}

TEST(DisplayAdapter, RendersEgaAttributesThroughThePalette) {
  Machine m;
  DisplayAdapter& d = m.display;
  d.setMode(VideoMode::Ega);
  uint8_t* pixels = d.frameBuffer().pixels;
  pixels[0] = 6;   // default: EGA colour 20, brown
  pixels[1] = 15;  // white
  pixels[2] = 13;
  writePalette(m, 13, 11);  // EGA colour 11: blue and green at two thirds, blue at one third
  EXPECT_EQ(d.paletteEntry(13), 11);
  (void)m.ports.in(0x3DA);
  m.ports.out(0x3C0, 13);
  EXPECT_EQ(m.ports.in(0x3C1), 11) << "the indexed register reads back";
  RgbFrame f;
  d.render(f);
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 350);
  EXPECT_EQ(f.pixels[0], 0xAA5500u);
  EXPECT_EQ(f.pixels[1], 0xFFFFFFu);
  EXPECT_EQ(f.pixels[2], 0x00AAFFu);
  EXPECT_EQ(f.pixels[3], 0x000000u);
}

TEST(DisplayAdapter, AttributeControllerTakesIndexThenValueAndStatusReadResetsIt) {
  Machine m;
  m.ports.setStrict(true);
  writePalette(m, 2, 40);
  EXPECT_EQ(m.display.paletteEntry(2), 40);
  // Left expecting a value, the controller is set back to the index by the status read.
  m.ports.out(0x3C0, 5);
  writePalette(m, 7, 9);
  EXPECT_EQ(m.display.paletteEntry(5), DisplayAdapter::kDefaultEgaPalette[5]);
  EXPECT_EQ(m.display.paletteEntry(7), 9);
  // Registers past the palette are taken and ignored; colours keep six bits.
  writePalette(m, 0x11, 63);
  writePalette(m, 3, 0xFF);
  EXPECT_EQ(m.display.paletteEntry(3), 63);
  EXPECT_EQ(m.display.paletteEntry(1), DisplayAdapter::kDefaultEgaPalette[1]);
  EXPECT_TRUE(m.ports.misuses().empty());
}

TEST(DisplayAdapter, EveryEgaPixelRendersAsItsPaletteColour) {
  Machine m;
  DisplayAdapter& d = m.display;
  d.setMode(VideoMode::Ega);
  uint8_t* pixels = d.frameBuffer().pixels;
  uint32_t seed = 12345;
  for (int i = 0; i < 640 * 350; ++i) {
    seed = seed * 1103515245 + 12345;
    pixels[i] = static_cast<uint8_t>((seed >> 16) & 15);
  }
  for (int a = 0; a < 16; ++a) writePalette(m, static_cast<uint8_t>(a), static_cast<uint8_t>((a * 7 + 3) & 63));
  RgbFrame f;
  d.render(f);
  for (int i = 0; i < 640 * 350; ++i) {
    ASSERT_EQ(f.pixels[i], DisplayAdapter::egaColourRgb(d.paletteEntry(pixels[i]))) << "pixel " << i;
  }
}

TEST(DisplayAdapter, VgaFrameBufferIsTheMemoryAtSegmentA000OnlyInVgaMode) {
  Machine m;
  constexpr uint32_t kA000 = 0xA0000;
  m.display.setMode(VideoMode::Ega);
  m.memory.write(kA000 + 5, 33);
  EXPECT_EQ(m.memory.read(kA000 + 5), 33) << "plain memory outside VGA mode";
  EXPECT_EQ(m.display.frameBuffer().pixels[5], 0);

  m.display.setMode(VideoMode::Vga);
  const uint64_t before = m.display.generation();
  m.memory.write(kA000 + 320 * 199 + 319, 200);
  EXPECT_EQ(m.display.pixel(319, 199), 200);
  EXPECT_GT(m.display.generation(), before) << "a store is a change of the screen";
  EXPECT_EQ(m.memory.read(kA000 + 5), 0) << "the frame buffer, not the memory below it";
  // Past the 64000 bytes of the picture the window reads 0 and keeps nothing.
  m.memory.write(kA000 + 64000, 9);
  EXPECT_EQ(m.memory.read(kA000 + 64000), 0);
  EXPECT_EQ(m.memory.read(kA000 + 0x10000), 0) << "the next segment is memory again";

  m.display.setMode(VideoMode::Text);
  EXPECT_EQ(m.memory.read(kA000 + 5), 33) << "the memory below shows again";
}

// Each store, made twice: the first moves the generation on, the same store again does not.
TEST(DisplayAdapter, OnlyARealChangeMovesTheGeneration) {
  auto writePalette = [](Machine& m, uint8_t attribute, uint8_t colour) {
    (void)m.ports.in(0x3DA);
    m.ports.out(0x3C0, attribute);
    m.ports.out(0x3C0, colour);
    m.ports.out(0x3C0, 0x20);
  };
  auto writeDac = [](Machine& m, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    m.ports.out(0x3C8, index);
    m.ports.out(0x3C9, r);
    m.ports.out(0x3C9, g);
    m.ports.out(0x3C9, b);
  };
  struct Case {
    const char* what;
    VideoMode mode;
    std::function<void(Machine&)> store;
    std::function<void(Machine&)> setup = [](Machine&) {};
  };
  const Case cases[] = {
      {"a palette entry", VideoMode::Ega, [&](Machine& m) { writePalette(m, 3, 44); }},
      {"a DAC entry", VideoMode::Vga, [&](Machine& m) { writeDac(m, 7, 1, 2, 3); }},
      {"a text cell", VideoMode::Text, [](Machine& m) { m.display.setTextCell(3, 4, 'A', 0x1E); }},
      {"a cleared text screen", VideoMode::Text, [](Machine& m) { m.display.clear(0x17); }},
      {"a scroll", VideoMode::Text, [](Machine& m) { m.display.scrollTextUp(0x07); },
       [](Machine& m) { m.display.setTextCell(0, 0, 'Z', 0x07); }},
      {"an EGA pixel", VideoMode::Ega,
       [](Machine& m) {
         m.display.frameBuffer().pixels[640 * 349 + 639] = 9;
         m.display.touch();
       }},
      {"a VGA pixel through memory", VideoMode::Vga, [](Machine& m) { m.memory.write(0xA0000 + 321, 200); }},
      {"a mode", VideoMode::Text, [](Machine& m) { m.display.setMode(VideoMode::Ega); }},
  };
  for (const Case& c : cases) {
    Machine m;
    m.display.setMode(c.mode);
    c.setup(m);
    const uint64_t start = m.display.generation();
    c.store(m);
    const uint64_t first = m.display.generation();
    EXPECT_GT(first, start) << c.what << ": a new value";
    c.store(m);
    EXPECT_EQ(m.display.generation(), first) << c.what << ": the value already there";
  }
}

// A touch of some rows (a character drawn) after a whole touch still counts the whole
// screen; alone, its rows are what is compared.
TEST(DisplayAdapter, ATouchOfRowsKeepsAnEarlierWholeTouch) {
  Machine m;
  m.display.setMode(VideoMode::Ega);
  uint8_t* pixels = m.display.frameBuffer().pixels;
  const int width = m.display.frameBuffer().width;
  const uint64_t start = m.display.generation();
  pixels[300 * width + 7] = 3;  // a line drawn far below
  m.display.touch();
  pixels[10 * width + 7] = 4;  // then a character in rows 0..13
  m.display.touchRows(0, 13);
  const uint64_t both = m.display.generation();
  EXPECT_GT(both, start);
  pixels[10 * width + 7] = 0;
  m.display.touchRows(0, 13);
  const uint64_t characterGone = m.display.generation();
  EXPECT_GT(characterGone, both) << "a change inside the rows touched";
  pixels[300 * width + 7] = 0;
  m.display.touch();
  EXPECT_GT(m.display.generation(), characterGone) << "the line was counted before, so its removal is a change";
  // The same character drawn again over itself changes nothing.
  const uint64_t settled = m.display.generation();
  m.display.touchRows(0, 13);
  EXPECT_EQ(m.display.generation(), settled);
}

// The rows a host must make again: those that differ, from the first to the last, since
// its last take; every row after a change of colours; and a frame rendered for those rows
// alone equals the whole frame.
TEST(DisplayAdapter, ChangedRowsAreTheRowsThatDifferSinceTheLastTake) {
  Machine m;
  m.display.setMode(VideoMode::Ega);
  uint8_t* pixels = m.display.frameBuffer().pixels;
  const int width = m.display.frameBuffer().width;
  m.display.takeChangedRows();
  RgbFrame kept;
  m.display.render(kept);

  // A character in rows 0..13 and a whole touch that changed rows 40 and 90 only.
  pixels[5 * width + 7] = 4;
  m.display.touchRows(0, 13);
  m.display.generation();
  pixels[40 * width + 1] = 2;
  pixels[90 * width + 600] = 9;
  m.display.touch();
  m.display.generation();
  auto rows = m.display.takeChangedRows();
  EXPECT_EQ(rows.first, 5);
  EXPECT_EQ(rows.end, 91);
  m.display.render(kept, rows);
  RgbFrame whole;
  m.display.render(whole);
  EXPECT_EQ(kept.pixels, whole.pixels);
  EXPECT_TRUE(m.display.takeChangedRows().empty()) << "taken once";

  // The same pixels again: no row; a palette entry: every row.
  m.display.touch();
  EXPECT_TRUE(m.display.takeChangedRows().empty());
  m.ports.in(0x3DA);
  m.ports.out(0x3C0, 1);
  m.ports.out(0x3C0, 9);
  rows = m.display.takeChangedRows();
  EXPECT_EQ(rows.first, 0);
  EXPECT_EQ(rows.end, 350);

  // A character's rows, then a clear before the count: the clear is every row's change.
  const uint64_t before = m.display.generation();
  pixels[200 * width + 3] = 5;
  m.display.touchRows(0, 13);
  m.display.clear();
  EXPECT_GT(m.display.generation(), before);
  rows = m.display.takeChangedRows();
  EXPECT_EQ(rows.first, 5) << "the rows drawn before";
  EXPECT_EQ(rows.end, 91);
}

TEST(DisplayAdapter, PixelsPutBackBeforeTheGenerationIsReadChangeNothing) {
  Machine m;
  m.display.setMode(VideoMode::Ega);
  uint8_t* pixels = m.display.frameBuffer().pixels;
  const uint64_t start = m.display.generation();
  pixels[1000] = 5;
  m.display.touch();
  pixels[1000] = 0;
  m.display.touch();
  EXPECT_EQ(m.display.generation(), start);
  // A change made without touch() is counted with the next touch.
  pixels[2000] = 4;
  EXPECT_EQ(m.display.generation(), start);
  m.display.touch();
  EXPECT_GT(m.display.generation(), start);
  // The same mode set again over a drawn screen clears it: a change; over a clear one, none.
  const uint64_t drawn = m.display.generation();
  m.display.setMode(VideoMode::Ega);
  const uint64_t cleared = m.display.generation();
  EXPECT_GT(cleared, drawn);
  m.display.setMode(VideoMode::Ega);
  EXPECT_EQ(m.display.generation(), cleared);
}

TEST(DisplayAdapter, EgaColourSetHasTwoThirdAndOneThirdBits) {
  struct Case {
    uint8_t colour;
    uint32_t rgb;
  };
  for (const Case c : {Case{0, 0x000000}, Case{1, 0x0000AA}, Case{2, 0x00AA00}, Case{4, 0xAA0000}, Case{8, 0x000055},
                       Case{16, 0x005500}, Case{32, 0x550000}, Case{63, 0xFFFFFF}, Case{57, 0x5555FF}}) {
    EXPECT_EQ(DisplayAdapter::egaColourRgb(c.colour), c.rgb) << int(c.colour);
  }
}

}  // namespace
}  // namespace vostrakane::machine
