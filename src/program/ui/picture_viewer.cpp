// The picture viewer: a GIF87a picture decoded straight into the VgaMode frame buffer.
//
// One image, the global colour table only, extension blocks skipped, sequential or
// interlaced rows. The code stream is read one data sub-block at a time and every pixel
// is one byte store at 320 * row + column.
#include "program/ui/picture_viewer.h"

#include "platform/files.h"
#include "platform/io.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace vostrakane::ui {

namespace {

using namespace vostrakane::platform;

constexpr int kPictureFile = 1;
constexpr int kTableSize = 4096;  // string codes 0..4095, at most 12 bits
constexpr int kMaxCodeBits = 12;
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

// Everything of one call: the three decoder tables and the picture's geometry. Created
// at entry, dropped at return.
struct GifDecoder {
  std::array<uint16_t, kTableSize> prefixTable{};
  std::array<uint16_t, kTableSize> suffixTable{};
  std::array<uint16_t, kTableSize> outputStack{};
  std::array<uint8_t, 256> block{};  // the data sub-block being consumed

  int clearCode = 0;
  int initialCodeSize = 0;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool interlaced = false;

  int readBlock();
  void decode();
};

// Reads the next data sub-block and gives its length. A sub-block of length 0 here means
// the stream ended while codes were still wanted (a truncated file, or a stream without
// an end code): there is no byte to take.
int GifDecoder::readBlock() {
  const int blockLength = readByte(kPictureFile);
  if (blockLength == 0) {
    closeFile(kPictureFile);
    fatalError(ErrorCode::IllegalFunctionCall);
  }
  readBytes(kPictureFile, block.data(), static_cast<size_t>(blockLength));
  return blockLength;
}

// Decodes until the end code, the bottom of the screen, or a code the table cannot
// explain. The working state is kept in locals, out of reach of the calls made per pixel,
// so that it stays in registers.
void GifDecoder::decode() {
  const int endCode = clearCode + 1;
  const int firstFree = clearCode + 2;
  const int initialMaxCode = (1 << initialCodeSize) - 1;
  int nextFree = firstFree;
  int codeSize = initialCodeSize;
  int maxCode = initialMaxCode;
  int bitsLeft = 0;        // bits of the stream read but not used yet
  uint32_t bitBuffer = 0;  // those bits, the oldest lowest
  const uint8_t* nextByte = block.data();
  const uint8_t* blockEnd = block.data();
  int oldCode = 0;
  int firstPixel = 0;
  int pass = 0;
  int rowStep = 8;
  int x = left;
  int y = top;
  int32_t rowBase = kScreenWidth * y;
  bool rowVisible = y >= 0 && y < kScreenHeight;
  bool done = false;
  // Kept: a stream that does not begin with a clear code makes its first entry from
  // pixel 0.
  bool freshTable = false;

  do {
    // The next code, least significant bit first; a byte is read only when the bits in
    // hand are fewer than the code needs.
    while (bitsLeft < codeSize) {
      if (nextByte == blockEnd) {
        const int length = readBlock();
        nextByte = block.data();
        blockEnd = nextByte + length;
      }
      bitBuffer |= static_cast<uint32_t>(*nextByte++) << bitsLeft;
      bitsLeft += 8;
    }
    const int code = static_cast<int>(bitBuffer & static_cast<uint32_t>(maxCode));
    bitBuffer >>= codeSize;
    bitsLeft -= codeSize;

    if (code == endCode) break;
    if (code == clearCode) {
      // Departure: a clear code or the end code right after a clear code is read as
      // what it is, never drawn as a pixel.
      nextFree = firstFree;
      codeSize = initialCodeSize;
      maxCode = initialMaxCode;
      freshTable = true;
      continue;
    }
    int stackCount = 0;
    if (freshTable) {
      // The first code after a clear code is a pixel by itself. Kept: it is drawn even
      // when it is not a pixel value of the table.
      freshTable = false;
      oldCode = firstPixel = code;
    } else {
      if (code > nextFree) return;  // not a code of the table: the picture stays as it is
      int currentCode = code;
      if (code == nextFree) {
        currentCode = oldCode;
        outputStack[static_cast<size_t>(stackCount++)] = static_cast<uint16_t>(firstPixel);
      }
      while (currentCode >= firstFree) {
        // Departure: a chain that fills the stack can only be a loop made by a corrupt
        // stream; decoding stops there as for a code the table cannot explain.
        if (stackCount == kTableSize) return;
        outputStack[static_cast<size_t>(stackCount++)] = suffixTable[static_cast<size_t>(currentCode)];
        currentCode = prefixTable[static_cast<size_t>(currentCode)];
      }
      firstPixel = currentCode;
      if (nextFree < kTableSize) {
        prefixTable[static_cast<size_t>(nextFree)] = static_cast<uint16_t>(oldCode);
        suffixTable[static_cast<size_t>(nextFree)] = static_cast<uint16_t>(firstPixel);
        ++nextFree;
        if (nextFree > maxCode && codeSize < kMaxCodeBits) {
          ++codeSize;
          maxCode = 2 * maxCode + 1;
        }
      }
      oldCode = code;
    }

    // The string: firstPixel, then the pushed values from the last pushed to the first.
    int value = firstPixel;
    for (;;) {
      // Columns from 320 on are not drawn, but the row still runs to its right edge.
      // Departure: rows above the screen (a negative top) are not drawn either.
      if (rowVisible && static_cast<unsigned>(x) < static_cast<unsigned>(kScreenWidth)) {
        pokeByte(FarPointer{kVgaSegment, static_cast<uint16_t>(rowBase + x)}, static_cast<uint8_t>(value));
      }
      if (++x == right) {
        if (interlaced) {
          y += rowStep;
          // Departure: passes that hold no row of a short image are passed over, so that
          // an interlaced image of fewer than five rows lands on its own rows.
          while (y >= bottom && pass < 3) {
            ++pass;
            if (pass == 1) {
              y = top + 4;
              rowStep = 8;
            } else if (pass == 2) {
              y = top + 2;
              rowStep = 4;
            } else {
              y = top + 1;
              rowStep = 2;
            }
          }
        } else {
          ++y;
        }
        x = left;
        rowBase = kScreenWidth * y;
        rowVisible = y >= 0 && y < kScreenHeight;
        done = y > kScreenHeight - 1;
      }
      if (stackCount == 0) break;
      value = outputStack[static_cast<size_t>(--stackCount)];
    }
  } while (!done);
}

int16_t readSigned16() { return readWord(kPictureFile); }

}  // namespace

void showGifPicture(std::string fileName) {
  if (fileName.find('.') == std::string::npos) fileName += ".gif";
  openFile(fileName, FileMode::Binary, kPictureFile);

  // The header, all before the display mode changes.
  char signature[6] = {};
  readBytes(kPictureFile, signature, sizeof signature);
  if (std::string_view(signature, sizeof signature) != "GIF87a") {
    printText("Not a GIF87a file.", true);
    closeFile(kPictureFile);
    return;
  }
  readSigned16();  // logical screen width and height: not used
  readSigned16();
  const uint8_t screenFlags = readByte(kPictureFile);
  const int numColours = 1 << ((screenFlags & 7) + 1);
  const bool hasGlobalTable = (screenFlags & 0x80) != 0;
  const uint8_t background = readByte(kPictureFile);
  if (readByte(kPictureFile) != 0) {
    printText("Bad screen descriptor.", true);
    // Departure: the file is closed before the program ends, as on every other path.
    closeFile(kPictureFile);
    endProgramAfterMessage();
  }
  std::array<uint8_t, 3 * 256> colourTable{};
  if (hasGlobalTable) readBytes(kPictureFile, colourTable.data(), static_cast<size_t>(3 * numColours));

  // Blocks up to the image: extensions are skipped whatever their label.
  for (;;) {
    const uint8_t introducer = readByte(kPictureFile);
    if (introducer == 0x2C) break;
    if (introducer != 0x21) {
      printText("Unknown extension type.", true);
      closeFile(kPictureFile);
      return;
    }
    readByte(kPictureFile);  // the label
    std::array<uint8_t, 255> skipped{};
    for (uint8_t length = readByte(kPictureFile); length != 0; length = readByte(kPictureFile)) {
      readBytes(kPictureFile, skipped.data(), length);
    }
  }

  auto decoder = std::make_unique<GifDecoder>();
  GifDecoder& d = *decoder;
  d.left = readSigned16();
  d.top = readSigned16();
  const int width = readSigned16();
  const int height = readSigned16();
  d.right = d.left + width;
  d.bottom = d.top + height;
  const uint8_t imageFlags = readByte(kPictureFile);
  if ((imageFlags & 0x80) != 0) {
    printText("Can't handle local colormaps.", true);
    closeFile(kPictureFile);  // Departure: closed before the end, as above.
    endProgramAfterMessage();
  }
  d.interlaced = (imageFlags & 0x40) != 0;

  const int minimumCodeSize = readByte(kPictureFile);
  // Departure: a minimum code size above 11 would make codes past the 4096-entry tables;
  // such a stream is not decoded (the screen shows the background only).
  const bool decodable = minimumCodeSize <= kMaxCodeBits - 1;
  // Departure: an image of width 0 (or less) never ends a row; it has no pixel to show,
  // so its stream is not decoded.
  const bool hasPixels = width > 0;
  if (decodable) {
    d.clearCode = 1 << minimumCodeSize;
    d.initialCodeSize = minimumCodeSize + 1;
  }

  // The display: VgaMode, the colour registers from the global table in 6-bit values,
  // the background colour all over.
  setScreenMode(VgaMode);
  if (hasGlobalTable) {
    portOut(0x3C7, 0);
    portOut(0x3C8, 0);
    for (int i = 0; i < 3 * numColours; ++i)
      portOut(0x3C9, static_cast<uint8_t>(colourTable[static_cast<size_t>(i)] / 4));
  }
  fillBox(0, 0, kScreenWidth - 1, kScreenHeight - 1, background);

  if (decodable && hasPixels) d.decode();
  closeFile(kPictureFile);
}

}  // namespace vostrakane::ui
