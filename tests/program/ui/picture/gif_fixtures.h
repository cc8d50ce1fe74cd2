#pragma once
// GIF pictures for the picture viewer's tests, its fuzz seeds and its benchmark.
//
// Two encoders: giflib's own (the usual kind of file), and a small LZW writer of ours
// that can do what giflib never does: keep coding with a full 4096-entry table instead
// of clearing it, leave out the end code, or put any code into the stream. A reference
// decoding through giflib gives the screen the viewer must show.

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vostrakane::testing::gif {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
};

struct Extension {
  int label = 0;
  std::string data;  // up to 255 bytes: one sub-block
};

struct Picture {
  int background = 0;
  std::vector<Rgb> colours;  // the global table; 2, 4, ... 256 entries
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  std::vector<uint8_t> pixels;        // width x height, top row first (the picture's own order)
  std::vector<Extension> extensions;  // written between the screen and the image

  uint8_t at(int column, int row) const { return pixels[static_cast<size_t>(row) * width + column]; }
};

// The rows of an image in the order its stream holds them.
inline std::vector<int> streamRowOrder(int height, bool interlaced) {
  std::vector<int> order;
  if (!interlaced) {
    for (int r = 0; r < height; ++r) order.push_back(r);
    return order;
  }
  const int start[4] = {0, 4, 2, 1};
  const int step[4] = {8, 8, 4, 2};
  for (int p = 0; p < 4; ++p)
    for (int r = start[p]; r < height; r += step[p]) order.push_back(r);
  return order;
}

// A small fixed generator, so that every run makes the same pictures.
class Numbers {
 public:
  explicit Numbers(uint32_t seed) : state_(seed) {}
  uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }

 private:
  uint32_t state_;
};

inline std::vector<Rgb> rampColours(int count, uint32_t seed) {
  Numbers n(seed);
  std::vector<Rgb> colours(static_cast<size_t>(count));
  for (auto& c : colours) {
    c.r = static_cast<uint8_t>(n.next());
    c.g = static_cast<uint8_t>(n.next());
    c.b = static_cast<uint8_t>(n.next());
  }
  return colours;
}

// Pixels that compress a little (runs and stripes) with noise mixed in.
inline std::vector<uint8_t> patternPixels(int width, int height, int colours, uint32_t seed, int noisePercent) {
  Numbers n(seed);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int v = ((x / 5) + (y / 3) * 7) % colours;
      if (static_cast<int>(n.next() % 100) < noisePercent) v = static_cast<int>(n.next() % colours);
      pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v);
    }
  }
  return pixels;
}

inline Picture noisePicture(int width, int height, int colours, uint32_t seed) {
  Picture p;
  p.colours = rampColours(colours, seed);
  p.width = width;
  p.height = height;
  p.pixels = patternPixels(width, height, colours, seed + 1, 100);
  return p;
}

namespace detail {

inline int writeToString(GifFileType* gif, const GifByteType* bytes, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  return length;
}

struct MemoryReader {
  const std::string* bytes;
  size_t position = 0;
};

inline int readFromString(GifFileType* gif, GifByteType* destination, int length) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const size_t left = reader->bytes->size() - reader->position;
  const size_t count = std::min(left, static_cast<size_t>(length));
  std::copy_n(reader->bytes->data() + reader->position, count, destination);
  reader->position += count;
  return static_cast<int>(count);
}

inline void appendWord(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace detail

// Encodes a picture with giflib as GIF87a.
inline std::string encodeWithGiflib(const Picture& p) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, detail::writeToString, &error);
  if (gif == nullptr) throw std::runtime_error("EGifOpen failed");
  std::vector<GifColorType> colours;
  for (const Rgb& c : p.colours) colours.push_back({c.r, c.g, c.b});
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  EGifSetGifVersion(gif, false);
  const int screenWidth = std::max(320, p.left + p.width);
  const int screenHeight = std::max(200, p.top + p.height);
  bool ok = map != nullptr && EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, p.background, map) == GIF_OK;
  for (const Extension& e : p.extensions) {
    ok = ok && EGifPutExtension(gif, e.label, static_cast<int>(e.data.size()), e.data.data()) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, p.left, p.top, p.width, p.height, p.interlaced, nullptr) == GIF_OK;
  std::vector<GifPixelType> row(static_cast<size_t>(std::max(1, p.width)));
  for (int r : streamRowOrder(p.height, p.interlaced)) {
    if (!ok) break;
    for (int c = 0; c < p.width; ++c) row[static_cast<size_t>(c)] = p.at(c, r);
    ok = EGifPutLine(gif, row.data(), p.width) == GIF_OK;
  }
  GifFreeMapObject(map);
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  if (!ok) throw std::runtime_error("giflib could not encode the picture");
  return out;
}

// Our own code stream: codes of any width, packed least significant bit first, in
// sub-blocks of up to 255 bytes.
class CodeStream {
 public:
  void put(int code, int bits) {
    buffer_ |= static_cast<uint32_t>(code) << count_;
    count_ += bits;
    while (count_ >= 8) {
      bytes_ += static_cast<char>(buffer_ & 0xFF);
      buffer_ >>= 8;
      count_ -= 8;
    }
  }
  // The data sub-blocks, ending with the zero-length block unless told otherwise.
  std::string blocks(bool terminator = true) {
    std::string data = bytes_;
    if (count_ > 0) data += static_cast<char>(buffer_ & 0xFF);
    std::string out;
    for (size_t i = 0; i < data.size(); i += 255) {
      const size_t n = std::min<size_t>(255, data.size() - i);
      out += static_cast<char>(n);
      out.append(data, i, n);
    }
    if (terminator) out += '\0';
    return out;
  }

 private:
  std::string bytes_;
  uint32_t buffer_ = 0;
  int count_ = 0;
};

// An LZW coder that writes the codes the way a decoder expects their widths: a clear code
// first, then strings; when the table has 4096 entries it keeps coding with it (12-bit
// codes) instead of clearing. `endCode` false leaves out the end code.
struct LzwReport {
  int tableEntries = 0;                // entries at the end, 4096 when the table filled
  int codesAfterFull = 0;              // codes written while the table was full
  bool usedLastEntryWhenFull = false;  // code 4095 written while the table was full
  std::vector<uint8_t> lastEntry;      // the pixels of string code 4095, when it exists
};

inline std::string lzwWithoutClearing(const std::vector<uint8_t>& pixels, int minimumCodeSize, bool endCode = true,
                                      LzwReport* report = nullptr) {
  const int clear = 1 << minimumCodeSize;
  const int end = clear + 1;
  int nextFree = clear + 2;  // the decoder's next entry
  int codeSize = minimumCodeSize + 1;
  bool first = true;
  CodeStream stream;
  auto emit = [&](int code) {
    stream.put(code, codeSize);
    if (first) {
      first = false;
      return;
    }
    if (nextFree < 4096) {
      ++nextFree;
      if (nextFree > (1 << codeSize) - 1 && codeSize < 12) ++codeSize;
    }
  };
  stream.put(clear, codeSize);
  std::map<std::pair<int, int>, int> table;
  std::vector<std::pair<int, int>> strings(4096, {-1, 0});  // prefix code, last pixel
  int entries = clear + 2;
  LzwReport local;
  LzwReport& r = report != nullptr ? *report : local;
  auto write = [&](int code) {
    if (entries == 4096) {
      ++r.codesAfterFull;
      if (code == 4095) r.usedLastEntryWhenFull = true;
    }
    emit(code);
  };
  int w = -1;
  for (uint8_t pixel : pixels) {
    if (w < 0) {
      w = pixel;
      continue;
    }
    const auto found = table.find({w, pixel});
    if (found != table.end()) {
      w = found->second;
      continue;
    }
    write(w);
    if (entries < 4096) {
      strings[static_cast<size_t>(entries)] = {w, pixel};
      table[{w, pixel}] = entries++;
    }
    w = pixel;
  }
  if (w >= 0) write(w);
  if (endCode) stream.put(end, codeSize);
  r.tableEntries = entries;
  if (entries == 4096) {
    r.lastEntry.clear();
    int code = 4095;
    while (code >= clear) {
      r.lastEntry.insert(r.lastEntry.begin(), static_cast<uint8_t>(strings[static_cast<size_t>(code)].second));
      code = strings[static_cast<size_t>(code)].first;
    }
    r.lastEntry.insert(r.lastEntry.begin(), static_cast<uint8_t>(code));
  }
  return stream.blocks();
}

// The file around a code stream: GIF87a header, global table, one image descriptor.
inline std::string fileAround(const Picture& p, int minimumCodeSize, const std::string& dataBlocks) {
  std::string out = "GIF87a";
  detail::appendWord(out, std::max(320, p.left + p.width));
  detail::appendWord(out, std::max(200, p.top + p.height));
  int bits = 0;
  while ((2 << bits) < static_cast<int>(p.colours.size())) ++bits;
  out += static_cast<char>(0x80 | 0x70 | bits);
  out += static_cast<char>(p.background);
  out += '\0';
  for (int i = 0; i < (2 << bits); ++i) {
    const Rgb c = i < static_cast<int>(p.colours.size()) ? p.colours[static_cast<size_t>(i)] : Rgb{};
    out += static_cast<char>(c.r);
    out += static_cast<char>(c.g);
    out += static_cast<char>(c.b);
  }
  out += ',';
  detail::appendWord(out, p.left);
  detail::appendWord(out, p.top);
  detail::appendWord(out, p.width);
  detail::appendWord(out, p.height);
  out += static_cast<char>(p.interlaced ? 0x40 : 0x00);
  out += static_cast<char>(minimumCodeSize);
  out += dataBlocks;
  out += ';';
  return out;
}

// What the viewer must show for a file: the screen and the colour registers.
struct Screen {
  std::array<uint8_t, 320 * 200> pixels{};
  std::vector<Rgb> colours;  // the file's global table, 8-bit values
  int imageRows = 0;         // rows giflib decoded
};

// Decodes a file with giflib and lays its first image on a 320x200 screen the way the
// viewer does: background all over, rows in stream order from (left, top), columns from
// 320 on cut off, and decoding over once a row would start below row 199.
inline Screen referenceScreen(const std::string& file) {
  detail::MemoryReader reader{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, detail::readFromString, &error);
  if (gif == nullptr) throw std::runtime_error("giflib cannot open the picture: " + std::to_string(error));
  Screen screen;
  screen.pixels.fill(static_cast<uint8_t>(gif->SBackGroundColor));
  if (gif->SColorMap != nullptr) {
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      screen.colours.push_back({c.Red, c.Green, c.Blue});
    }
  }
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  bool ok = true;
  while (ok && DGifGetRecordType(gif, &record) == GIF_OK) {
    if (record == EXTENSION_RECORD_TYPE) {
      int label = 0;
      GifByteType* block = nullptr;
      ok = DGifGetExtension(gif, &label, &block) == GIF_OK;
      while (ok && block != nullptr) ok = DGifGetExtensionNext(gif, &block) == GIF_OK;
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) break;
    if (DGifGetImageDesc(gif) != GIF_OK) throw std::runtime_error("giflib: bad image descriptor");
    const GifImageDesc& d = gif->Image;
    std::vector<GifPixelType> row(static_cast<size_t>(std::max(1, d.Width)));
    for (int r : streamRowOrder(d.Height, d.Interlace)) {
      if (DGifGetLine(gif, row.data(), d.Width) != GIF_OK) throw std::runtime_error("giflib: bad image data");
      ++screen.imageRows;
      const int y = d.Top + r;
      if (y > 199) break;
      for (int c = 0; c < d.Width; ++c) {
        const int x = d.Left + c;
        if (x < 320) screen.pixels[static_cast<size_t>(y) * 320 + x] = row[static_cast<size_t>(c)];
      }
    }
    break;
  }
  DGifCloseFile(gif, &error);
  return screen;
}

}  // namespace vostrakane::testing::gif
