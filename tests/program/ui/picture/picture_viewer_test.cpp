// The picture viewer against giflib as an independent decoder, and its failure paths.
#include "program/ui/picture_viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host.h"
#include "platform/screen.h"
#include "program/ui/picture/gif_fixtures.h"
#include "support/folders.h"
#include "support/headless_runs.h"

namespace vostrakane::ui {
namespace {

using testing::Bench;
using testing::TempDirectory;
namespace gif = testing::gif;

constexpr int kPictureFile = 1;

// How one call of the viewer went.
struct Shown {
  platform::ProgramEnd end;
  bool fileOpenAfter = true;
  host::headless::Snapshot screen;
  std::array<std::array<uint8_t, 3>, 256> dac{};
};

// Shows `bytes` as "test.gif" on a fresh machine, after `before` has run there.
Shown show(const std::string& bytes, const std::function<void()>& before = {}, const std::string& name = "test.gif") {
  TempDirectory dir;
  if (!bytes.empty()) dir.write("test.gif", bytes);
  Bench bench("", dir.path());
  Shown shown;
  shown.end = bench.call([&] {
    if (before) before();
    try {
      showGifPicture(name);
    } catch (const platform::ProgramEnd&) {
      shown.fileOpenAfter = platform::isFileOpen(kPictureFile);
      throw;
    }
    shown.fileOpenAfter = platform::isFileOpen(kPictureFile);
  });
  shown.screen = bench.snapshot();
  for (int i = 0; i < 256; ++i) shown.dac[static_cast<size_t>(i)] = bench.machine().display.dacEntry(i);
  return shown;
}

// Every pixel of the screen and every colour register against giflib's decoding.
void expectSameAsGiflib(const std::string& file, const Shown& shown) {
  const gif::Screen expected = gif::referenceScreen(file);
  ASSERT_EQ(shown.end.reason, platform::EndReason::ProgramEnded) << shown.end.message;
  EXPECT_FALSE(shown.fileOpenAfter);
  ASSERT_EQ(shown.screen.modeName, "VgaMode");
  ASSERT_EQ(shown.screen.width, 320);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int want = expected.pixels[static_cast<size_t>(y) * 320 + x];
      if (shown.screen.pixel(x, y) != want && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << shown.screen.pixel(x, y) << ", giflib " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels that differ from giflib";
  const auto& defaults = machine::DisplayAdapter::defaultVgaDac();
  for (size_t i = 0; i < 256; ++i) {
    const std::array<uint8_t, 3> want = i < expected.colours.size()
                                            ? std::array<uint8_t, 3>{static_cast<uint8_t>(expected.colours[i].r / 4),
                                                                     static_cast<uint8_t>(expected.colours[i].g / 4),
                                                                     static_cast<uint8_t>(expected.colours[i].b / 4)}
                                            : defaults[i];
    EXPECT_EQ(shown.dac[i], want) << "colour register " << i;
  }
}

gif::Picture picture(int width, int height, int colours, uint32_t seed, int noisePercent = 30) {
  gif::Picture p;
  p.colours = gif::rampColours(colours, seed);
  p.width = width;
  p.height = height;
  p.pixels = gif::patternPixels(width, height, colours, seed + 7, noisePercent);
  return p;
}

gif::Picture placed(gif::Picture p, int left, int top, int background = 0) {
  p.left = left;
  p.top = top;
  p.background = background;
  return p;
}

gif::Picture interlaced(gif::Picture p) {
  p.interlaced = true;
  return p;
}

struct Case {
  std::string name;
  gif::Picture picture;
};

TEST(PictureViewer, DecodesGiflibFilesPixelForPixel) {
  std::vector<Case> cases = {
      {"full screen of noise, 256 colours", gif::noisePicture(320, 200, 256, 11)},
      {"full screen, interlaced", interlaced(picture(320, 200, 64, 12))},
      {"one pixel", picture(1, 1, 4, 13)},
      {"one row", picture(319, 1, 16, 14)},
      {"odd size", picture(7, 13, 8, 15)},
      {"odd size, interlaced", interlaced(picture(37, 29, 32, 16))},
      {"interlaced, 1 row", interlaced(picture(9, 1, 4, 17))},
      {"interlaced, 2 rows", interlaced(picture(9, 2, 4, 18))},
      {"interlaced, 3 rows", interlaced(picture(9, 3, 4, 19))},
      {"interlaced, 4 rows", interlaced(picture(9, 4, 4, 20))},
      {"interlaced, 5 rows", interlaced(picture(9, 5, 4, 21))},
      {"interlaced, 9 rows", interlaced(picture(101, 9, 4, 22))},
      {"placed at 100, 50 on background 5", placed(picture(120, 80, 16, 23), 100, 50, 5)},
      {"placed, interlaced", interlaced(placed(picture(53, 41, 16, 24), 200, 150, 3))},
      {"wider than the screen", picture(400, 20, 16, 25)},
      {"wider than the screen, placed right", placed(picture(90, 30, 16, 26), 280, 10, 2)},
      {"taller than the screen", picture(50, 260, 16, 27)},
      {"taller than the screen, interlaced", interlaced(picture(40, 260, 16, 28))},
      {"placed low, runs off the bottom", placed(picture(30, 40, 16, 29), 10, 180, 1)},
      {"two colours", picture(33, 17, 2, 30)},
  };
  // Code sizes 2 to 8.
  for (int bits = 2; bits <= 8; ++bits) {
    cases.push_back({"code size " + std::to_string(bits), picture(97, 61, 1 << bits, 40 + bits, 50)});
  }
  // Extension blocks of any label before the image are skipped.
  gif::Picture withExtensions = picture(64, 48, 16, 50);
  withExtensions.extensions = {{0xFE, "a comment"}, {0xF9, std::string("\x04\x00\x00\x00", 4)}, {0x42, "any label"}};
  cases.push_back({"extension blocks before the image", withExtensions});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = gif::encodeWithGiflib(c.picture);
    expectSameAsGiflib(file, show(file));
  }
}

TEST(PictureViewer, DecodesTheLogoLikeGiflib) {
  TempDirectory game(true);
  const std::string logo = game.read("logo4.gif");
  ASSERT_EQ(logo.substr(0, 6), "GIF87a");
  const Shown shown = show(logo);
  expectSameAsGiflib(logo, shown);
  const gif::Screen expected = gif::referenceScreen(logo);
  EXPECT_EQ(expected.colours.size(), 256u);
  EXPECT_EQ(expected.imageRows, 200);
}

// A picture whose stream fills the table and then keeps using it: noise fills the 4096
// entries early on, and the last rows repeat the string of the very last entry, so that
// code 4095 comes up while no entry can be added.
gif::Picture fillingTheTable(int colours, uint32_t seed, int minimumCodeSize) {
  gif::Picture p = gif::noisePicture(320, 200, colours, seed);
  gif::LzwReport first;
  gif::lzwWithoutClearing(p.pixels, minimumCodeSize, true, &first);
  const size_t tail = 320 * 20;
  for (size_t i = 0; i < tail; ++i) p.pixels[p.pixels.size() - tail + i] = first.lastEntry[i % first.lastEntry.size()];
  return p;
}

TEST(PictureViewer, KeepsCodingWithAFullTable) {
  for (const auto& [colours, codeSize] : {std::pair{256, 8}, std::pair{4, 2}}) {
    SCOPED_TRACE("code size " + std::to_string(codeSize));
    const gif::Picture p = fillingTheTable(colours, 60 + static_cast<uint32_t>(codeSize), codeSize);
    gif::LzwReport report;
    const std::string file = gif::fileAround(p, codeSize, gif::lzwWithoutClearing(p.pixels, codeSize, true, &report));
    ASSERT_EQ(report.tableEntries, 4096);
    ASSERT_GT(report.codesAfterFull, 1000);
    ASSERT_TRUE(report.usedLastEntryWhenFull);
    expectSameAsGiflib(file, show(file));
  }
}

TEST(PictureViewer, LoadsTheColourRegistersInSixBits) {
  gif::Picture p = picture(8, 8, 4, 70);
  p.colours[1] = {255, 128, 3};
  p.colours[2] = {4, 7, 252};
  const Shown shown = show(gif::encodeWithGiflib(p));
  EXPECT_EQ(shown.dac[1], (std::array<uint8_t, 3>{63, 32, 0}));
  EXPECT_EQ(shown.dac[2], (std::array<uint8_t, 3>{1, 1, 63}));
}

TEST(PictureViewer, AppendsGifToANameWithoutADot) {
  const gif::Picture p = placed(picture(10, 10, 4, 71), 0, 0, 2);
  const std::string file = gif::encodeWithGiflib(p);
  const Shown shown = show(file, {}, "test");
  expectSameAsGiflib(file, shown);
}

// The header is refused before the display changes: the message is printed at the text
// cursor of the mode in force, which stays with everything on it.
TEST(PictureViewerFailures, RefusedFilesLeaveTheDisplayAsItWas) {
  const std::string good = gif::encodeWithGiflib(picture(16, 16, 4, 80));
  std::string gif89 = good;
  gif89[4] = '9';
  std::string lowerCase = good;
  lowerCase[0] = 'g';
  // The first block after the colour table (4 entries: 12 bytes) is at offset 25.
  std::string trailerFirst = good.substr(0, 25) + ";";
  std::string unknownBlock = good.substr(0, 25) + "\x01" + good.substr(26);
  const struct {
    const char* name;
    std::string file;
    std::string message;
  } cases[] = {
      {"GIF89a", gif89, "Not a GIF87a file."},
      {"lower-case signature", lowerCase, "Not a GIF87a file."},
      {"empty file", std::string(), "Not a GIF87a file."},
      {"trailer before any image", trailerFirst, "Unknown extension type."},
      {"unknown block", unknownBlock, "Unknown extension type."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown shown = show(c.file, [] {
      platform::setScreenMode(platform::EgaMode);
      platform::fillBox(0, 0, 99, 99, 9);
      platform::locateText(10, 5);
    });
    EXPECT_EQ(shown.end.reason, platform::EndReason::ProgramEnded) << shown.end.message;
    EXPECT_FALSE(shown.fileOpenAfter);
    EXPECT_EQ(shown.screen.modeName, "EgaMode");
    EXPECT_EQ(shown.screen.textAt(10, 5, static_cast<int>(c.message.size())), c.message);
    EXPECT_EQ(shown.screen.pixel(99, 99), 9);
  }
}

TEST(PictureViewerFailures, MissingFileIsCreatedEmptyAndRefused) {
  TempDirectory dir;
  Bench bench("", dir.path());
  const platform::ProgramEnd end = bench.call([] { showGifPicture("nothere.gif"); });
  EXPECT_EQ(end.reason, platform::EndReason::ProgramEnded) << end.message;
  EXPECT_EQ(bench.snapshot().textAt(1, 1, 18), "Not a GIF87a file.");
  EXPECT_EQ(bench.snapshot().modeName, "TextMode");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "nothere.gif"));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "nothere.gif"), 0u);
}

TEST(PictureViewerFailures, UnusableScreensEndTheProgramAfterTheirMessage) {
  const std::string good = gif::encodeWithGiflib(picture(16, 16, 4, 81));
  std::string reserved = good;
  reserved[12] = '\x01';
  std::string localTable = good;
  localTable[25 + 9] = static_cast<char>(0x80);  // image flags: a local colour table
  const struct {
    const char* name;
    std::string file;
    std::string message;
  } cases[] = {
      {"reserved byte not 0", reserved, "Bad screen descriptor."},
      {"local colour table", localTable, "Can't handle local colormaps."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown shown = show(c.file);
    EXPECT_EQ(shown.end.reason, platform::EndReason::Message);
    EXPECT_FALSE(shown.fileOpenAfter);
    EXPECT_EQ(shown.screen.modeName, "TextMode");
    EXPECT_EQ(shown.screen.textAt(1, 1, static_cast<int>(c.message.size())), c.message);
  }
}

TEST(PictureViewerFailures, StreamsThatRunOutAreAFatalError) {
  const gif::Picture p = picture(64, 64, 16, 82, 60);
  const std::string good = gif::encodeWithGiflib(p);
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"file cut in the middle of the data", good.substr(0, good.size() / 2)},
      {"file cut after the code size", good.substr(0, 13 + 3 * 16 + 10 + 1)},
      {"stream without an end code", gif::fileAround(p, 4, gif::lzwWithoutClearing(p.pixels, 4, false))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown shown = show(c.file);
    EXPECT_EQ(shown.end.reason, platform::EndReason::FatalError);
    EXPECT_EQ(shown.end.message, "Illegal function call");
    EXPECT_FALSE(shown.fileOpenAfter);
  }
}

TEST(PictureViewerFailures, CodeBeyondTheTableStopsQuietlyWithThePictureSoFar) {
  gif::Picture p = placed(picture(20, 4, 4, 83), 0, 0, 3);
  // Code size 2: clear 4, end 5, first free 6, codes of 3 bits to begin with.
  gif::CodeStream codes;
  codes.put(4, 3);  // clear
  codes.put(1, 3);  // a pixel by itself: 1
  codes.put(2, 3);  // 2; entry 6 = "1 2", next free 7
  codes.put(7, 3);  // the next free code: "2 2"; entry 7, next free 8, codes of 4 bits
  codes.put(9, 4);  // beyond the table: decoding stops here
  codes.put(0, 4);
  codes.put(0, 4);
  codes.put(5, 4);
  const Shown shown = show(gif::fileAround(p, 2, codes.blocks()));
  EXPECT_EQ(shown.end.reason, platform::EndReason::ProgramEnded) << shown.end.message;
  EXPECT_FALSE(shown.fileOpenAfter);
  EXPECT_EQ(shown.screen.modeName, "VgaMode");
  const std::vector<int> decoded = {1, 2, 2, 2};
  for (int x = 0; x < 20; ++x) {
    const int want = x < static_cast<int>(decoded.size()) ? decoded[static_cast<size_t>(x)] : 3;
    EXPECT_EQ(shown.screen.pixel(x, 0), want) << "x = " << x;
  }
  EXPECT_EQ(shown.screen.pixel(0, 1), 3);
}

TEST(PictureViewerFailures, ImagesWithoutPixelsEndAtOnce) {
  // A zero-width image never ends a row; it is not decoded at all. A clear code followed
  // by the end code draws nothing.
  gif::CodeStream empty;
  empty.put(4, 3);
  empty.put(5, 3);
  const std::string emptyStream = empty.blocks();
  gif::Picture zeroWidth = placed(picture(1, 1, 4, 84), 10, 10, 2);
  zeroWidth.width = 0;
  zeroWidth.height = 5;
  gif::Picture zeroHeight = placed(picture(1, 1, 4, 85), 10, 10, 2);
  zeroHeight.width = 5;
  zeroHeight.height = 0;
  // A zero-width image whose stream goes on for ever would also not hang: it is not read.
  gif::CodeStream endless;
  for (int i = 0; i < 2000; ++i) endless.put(0, 3);
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"zero width", gif::fileAround(zeroWidth, 2, emptyStream)},
      {"zero height", gif::fileAround(zeroHeight, 2, emptyStream)},
      {"zero width, codes without an end", gif::fileAround(zeroWidth, 2, endless.blocks())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown shown = show(c.file);
    EXPECT_EQ(shown.end.reason, platform::EndReason::ProgramEnded) << shown.end.message;
    EXPECT_FALSE(shown.fileOpenAfter);
    EXPECT_EQ(shown.screen.modeName, "VgaMode");
    int notBackground = 0;
    for (uint8_t v : shown.screen.pixels) notBackground += v != 2;
    EXPECT_EQ(notBackground, 0);
  }
}

TEST(PictureViewerFailures, CorruptChainsAndCodeSizesStopQuietly) {
  // Code size 12 or more would need codes beyond the tables: nothing is decoded.
  gif::Picture p = placed(picture(8, 8, 4, 86), 0, 0, 1);
  gif::CodeStream wide;
  wide.put(4096, 13);
  wide.put(7, 13);
  wide.put(4097, 13);
  const Shown tooWide = show(gif::fileAround(p, 12, wide.blocks()));
  EXPECT_EQ(tooWide.end.reason, platform::EndReason::ProgramEnded) << tooWide.end.message;
  EXPECT_FALSE(tooWide.fileOpenAfter);
  EXPECT_EQ(tooWide.screen.pixel(0, 0), 1);

  // A first code after a clear that lies beyond the table becomes the prefix of the next
  // entry; two such entries can point at each other, and a code of either would walk the
  // loop for ever. The walk stops when the output stack is full.
  gif::CodeStream loop;
  loop.put(4, 3);  // clear
  loop.put(7, 3);  // first code: drawn by itself
  loop.put(6, 3);  // next free: entry 6 gets prefix 7
  loop.put(7, 3);  // next free: entry 7 gets prefix 6; codes of 4 bits from here
  loop.put(6, 4);  // 6 -> 7 -> 6 -> ...
  loop.put(5, 4);
  gif::Picture big = placed(picture(320, 200, 4, 87), 0, 0, 0);
  const Shown looped = show(gif::fileAround(big, 2, loop.blocks()));
  EXPECT_EQ(looped.end.reason, platform::EndReason::ProgramEnded) << looped.end.message;
  EXPECT_FALSE(looped.fileOpenAfter);
  EXPECT_EQ(looped.screen.modeName, "VgaMode");
}

}  // namespace
}  // namespace vostrakane::ui
