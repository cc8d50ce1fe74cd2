// The display adapter: its ports, palette and DAC, the VGA memory window, its record of
// changes and its indexed picture.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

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
  {
    const auto drawn = d.draw();
    uint8_t* pixels = drawn.frame().pixels;
    pixels[0] = 6;   // default: EGA colour 20, brown
    pixels[1] = 15;  // white
    pixels[2] = 13;
  }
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
  const uint8_t* pixels = d.frameBuffer().pixels;
  {
    const auto drawn = d.draw();
    uint32_t seed = 12345;
    for (int i = 0; i < 640 * 350; ++i) {
      seed = seed * 1103515245 + 12345;
      drawn.frame().pixels[i] = static_cast<uint8_t>((seed >> 16) & 15);
    }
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

// A drawing of some rows (a character drawn) after a drawing of the whole screen still
// counts the whole screen; alone, its rows are what is compared.
TEST(DisplayAdapter, ADrawingOfRowsKeepsAnEarlierWholeDrawing) {
  Machine m;
  m.display.setMode(VideoMode::Ega);
  const int width = m.display.frameBuffer().width;
  auto store = [&](int y, uint8_t value, bool rowsOnly) {
    if (rowsOnly) {
      m.display.draw(0, 13).frame().pixels[y * width + 7] = value;
    } else {
      m.display.draw().frame().pixels[y * width + 7] = value;
    }
  };
  const uint64_t start = m.display.generation();
  store(300, 3, false);  // a line drawn far below
  store(10, 4, true);    // then a character in rows 0..13
  const uint64_t both = m.display.generation();
  EXPECT_GT(both, start);
  EXPECT_EQ(m.display.changesSince(start).box, (PixelBox{0, 10, 8, 301}));
  store(10, 0, true);
  const uint64_t characterGone = m.display.generation();
  EXPECT_GT(characterGone, both) << "a change inside the rows drawn";
  store(300, 0, false);
  EXPECT_GT(m.display.generation(), characterGone) << "the line was counted before, so its removal is a change";
  // The same character drawn again over itself changes nothing.
  const uint64_t settled = m.display.generation();
  store(10, 0, true);
  EXPECT_EQ(m.display.generation(), settled);
}

// Every way the screen changes is in the record, as the pixels that took new values (to
// the record's 8-pixel column), as a change of colours, or as a new mode; the same store
// made again is no change at all.
TEST(DisplayAdapter, EveryWriterOfTheScreenIsInTheRecord) {
  auto egaPixel = [](Machine& m, int x, int y, uint8_t value) { m.display.draw().frame().pixels[y * 640 + x] = value; };
  struct Case {
    const char* what;
    VideoMode mode;
    std::function<void(Machine&)> setup;
    std::function<void(Machine&)> change;
    PixelBox box;
    bool palette = false;
    bool mode_set = false;
  };
  const auto none = [](Machine&) {};
  const Case cases[] = {
      {"a pixel drawn", VideoMode::Ega, none, [&](Machine& m) { egaPixel(m, 100, 20, 5); }, {96, 20, 104, 21}},
      {"pixels in two rows",
       VideoMode::Ega,
       none,
       [&](Machine& m) {
         egaPixel(m, 9, 30, 1);
         egaPixel(m, 630, 40, 2);
       },
       {8, 30, 632, 41}},
      {"a character's rows",
       VideoMode::Ega,
       none,
       [](Machine& m) { m.display.draw(14, 27).frame().pixels[15 * 640 + 9] = 15; },
       {8, 15, 16, 16}},
      {"the memory window",
       VideoMode::Vga,
       none,
       [](Machine& m) { m.memory.write(0xA0000 + 320 * 199 + 319, 7); },
       {312, 199, 320, 200}},
      {"a text cell",
       VideoMode::Text,
       none,
       [](Machine& m) { m.display.setTextCell(3, 4, 'A', 0x1E); },
       {32, 48, 40, 64}},
      {"a scroll",
       VideoMode::Text,
       [](Machine& m) { m.display.setTextCell(0, 0, 'Z', 0x07); },
       [](Machine& m) { m.display.scrollTextUp(0x07); },
       {0, 0, 640, 400}},
      {"a cleared text screen", VideoMode::Text, none, [](Machine& m) { m.display.clear(0x17); }, {0, 0, 640, 400}},
      {"a cleared EGA screen",
       VideoMode::Ega,
       [&](Machine& m) { egaPixel(m, 200, 300, 4); },
       [](Machine& m) { m.display.clear(); },
       {200, 300, 208, 301}},
      {"the same mode again over a drawing",
       VideoMode::Ega,
       [&](Machine& m) { egaPixel(m, 17, 2, 4); },
       [](Machine& m) { m.display.setMode(VideoMode::Ega); },
       {16, 2, 24, 3}},
      {"a palette entry", VideoMode::Ega, none, [&](Machine& m) { writePalette(m, 3, 44); }, {}, true},
      {"the same mode again over new colours",
       VideoMode::Ega,
       [&](Machine& m) { writePalette(m, 3, 44); },
       [](Machine& m) { m.display.setMode(VideoMode::Ega); },
       {},
       true},
      {"a DAC entry",
       VideoMode::Vga,
       none,
       [](Machine& m) {
         m.ports.out(0x3C8, 7);
         for (uint8_t v : {1, 2, 3}) m.ports.out(0x3C9, v);
       },
       {},
       true},
      {"a new mode",
       VideoMode::Text,
       none,
       [](Machine& m) { m.display.setMode(VideoMode::Ega); },
       {0, 0, 640, 350},
       false,
       true},
  };
  for (const Case& c : cases) {
    Machine m;
    m.display.setMode(c.mode);
    c.setup(m);
    const uint64_t start = m.display.generation();
    c.change(m);
    const PictureChanges changes = m.display.changesSince(start);
    EXPECT_GT(changes.generation, start) << c.what;
    EXPECT_EQ(changes.box, c.box) << c.what;
    EXPECT_EQ(changes.palette, c.palette) << c.what;
    EXPECT_EQ(changes.mode, c.mode_set) << c.what;
    EXPECT_FALSE(m.display.changesSince(changes.generation).any()) << c.what << ": nothing after the change";
    c.change(m);
    EXPECT_EQ(m.display.generation(), changes.generation) << c.what << ": the value already there";
  }
}

// Two readers at their own pace: neither resets what the other is to read, and a frame
// made again in the rows a reader is told of equals the whole frame.
TEST(DisplayAdapter, ReadersOfTheRecordKeepTheirOwnPace) {
  Machine m;
  m.display.setMode(VideoMode::Ega);
  RgbFrame kept;
  m.display.render(kept);
  const uint64_t start = m.display.generation();
  uint64_t eager = start;
  auto draw = [&](int x, int y, uint8_t value) {
    m.display.draw().frame().pixels[y * 640 + x] = value;
    const PictureChanges changes = m.display.changesSince(eager);
    eager = changes.generation;
    return changes.box;
  };
  EXPECT_EQ(draw(5, 10, 4), (PixelBox{0, 10, 8, 11}));
  EXPECT_EQ(draw(300, 200, 9), (PixelBox{296, 200, 304, 201})) << "the eager reader sees only the new change";
  EXPECT_EQ(draw(301, 201, 9), (PixelBox{296, 201, 304, 202}));
  const PictureChanges late = m.display.changesSince(start);
  EXPECT_EQ(late.generation, eager);
  EXPECT_EQ(late.box, (PixelBox{0, 10, 304, 202})) << "the late reader sees all three";
  const std::vector<PixelBox> boxes = m.display.changedBoxesSince(start);
  EXPECT_EQ(boxes, (std::vector<PixelBox>{{0, 10, 8, 11}, {296, 200, 304, 202}}));
  m.display.render(kept, late.rows());
  RgbFrame whole;
  m.display.render(whole);
  EXPECT_EQ(kept.pixels, whole.pixels);
  // The first read of a reader that saw nothing yet is the whole picture.
  EXPECT_EQ(m.display.changesSince(0).box, (PixelBox{0, 0, 640, 350}));
  EXPECT_EQ(m.display.changedBoxesSince(0), (std::vector<PixelBox>{{0, 0, 640, 350}}));
}

TEST(DisplayAdapter, PixelsPutBackBeforeTheGenerationIsReadChangeNothing) {
  Machine m;
  m.display.setMode(VideoMode::Ega);
  const uint64_t start = m.display.generation();
  m.display.draw().frame().pixels[1000] = 5;
  m.display.draw().frame().pixels[1000] = 0;
  EXPECT_EQ(m.display.generation(), start);
  {
    // A change is counted when its drawing ends.
    const auto drawn = m.display.draw();
    drawn.frame().pixels[2000] = 4;
    EXPECT_EQ(m.display.generation(), start);
  }
  EXPECT_GT(m.display.generation(), start);
  // The same mode set again over a drawn screen clears it: a change; over a clear one, none.
  const uint64_t drawn = m.display.generation();
  m.display.setMode(VideoMode::Ega);
  const uint64_t cleared = m.display.generation();
  EXPECT_GT(cleared, drawn);
  m.display.setMode(VideoMode::Ega);
  EXPECT_EQ(m.display.generation(), cleared);
}

// The indexed picture of each mode, shown through its palette, is the RGB picture.
TEST(DisplayAdapter, TheIndexedPictureThroughItsPaletteIsTheRenderedPicture) {
  struct Case {
    VideoMode mode;
    size_t colours;
  };
  for (const Case c : {Case{VideoMode::Text, 16}, Case{VideoMode::Ega, 16}, Case{VideoMode::Vga, 256}}) {
    Machine m;
    m.display.setMode(c.mode);
    if (c.mode == VideoMode::Text) {
      m.display.setTextCell(0, 0, 'A', 0x1E);
      m.display.setTextCell(24, 79, 0xDB, 0x4A);
    } else {
      const auto drawn = m.display.draw();
      const size_t n = static_cast<size_t>(drawn.frame().width) * drawn.frame().height;
      for (size_t i = 0; i < n; ++i)
        drawn.frame().pixels[i] = static_cast<uint8_t>((i * 7 + i / 640) & drawn.frame().mask);
    }
    m.ports.out(0x3C8, 200);
    for (uint8_t v : {10, 20, 30}) m.ports.out(0x3C9, v);
    const IndexedPicture picture = m.display.indexedPicture();
    RgbFrame rgb;
    m.display.render(rgb);
    ASSERT_EQ(picture.width, rgb.width);
    ASSERT_EQ(picture.height, rgb.height);
    ASSERT_EQ(picture.palette.size(), c.colours);
    ASSERT_EQ(picture.pixels.size(), rgb.pixels.size());
    std::set<uint8_t> indices;
    for (size_t i = 0; i < rgb.pixels.size(); ++i) {
      ASSERT_EQ(picture.palette[picture.pixels[i]], rgb.pixels[i]) << "pixel " << i;
      indices.insert(picture.pixels[i]);
    }
    EXPECT_GE(indices.size(), 3u) << "a picture of several colours";
    // A box of it is the same indices.
    std::vector<uint8_t> box;
    m.display.readIndices(PixelBox{4, 2, 12, 5}, box);
    ASSERT_EQ(box.size(), 24u);
    EXPECT_EQ(box[8 + 3], picture.pixels[3 * picture.width + 7]);
  }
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
