// Makes the display adapter's character generator from two console fonts (PSF1, gzip'd):
// the 8x14 set and the 8x16 set, 256 characters each in code page 437 order.
//
//   make_console_font FONT14.psf.gz FONT16.psf.gz OUTPUT.cpp

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Code page 437 as Unicode code points.
constexpr uint16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

bool readGzip(const std::string& path, std::vector<uint8_t>& out) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buffer[65536];
  int n;
  while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
  gzclose(f);
  return n == 0;
}

// The 256 code page characters of a PSF1 font, `height` bytes each.
bool loadPsf1(const std::string& path, int height, std::vector<uint8_t>& glyphs) {
  std::vector<uint8_t> data;
  if (!readGzip(path, data) || data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) {
    std::fprintf(stderr, "make_console_font: %s is not a PSF1 font\n", path.c_str());
    return false;
  }
  const int mode = data[2];
  const int size = data[3];
  if (size != height) {
    std::fprintf(stderr, "make_console_font: %s has %d rows, want %d\n", path.c_str(), size, height);
    return false;
  }
  const size_t count = (mode & 1) ? 512 : 256;
  const size_t tableStart = 4 + count * size;
  if (data.size() < tableStart) return false;
  std::map<uint32_t, size_t> byCodePoint;
  if (mode & 2) {
    size_t glyph = 0;
    bool inSequence = false;
    for (size_t i = tableStart; i + 1 < data.size() && glyph < count; i += 2) {
      const uint16_t v = static_cast<uint16_t>(data[i] | (data[i + 1] << 8));
      if (v == 0xFFFF) {
        ++glyph;
        inSequence = false;
      } else if (v == 0xFFFE) {
        inSequence = true;
      } else if (!inSequence) {
        byCodePoint.emplace(v, glyph);
      }
    }
  } else {
    for (size_t g = 0; g < 256; ++g) byCodePoint.emplace(kCp437[g], g);
  }
  glyphs.assign(256 * height, 0);
  for (int c = 1; c < 256; ++c) {
    auto it = byCodePoint.find(kCp437[c]);
    if (it == byCodePoint.end() && c == 255) it = byCodePoint.find(0x20);
    if (it == byCodePoint.end()) it = byCodePoint.find('?');
    if (it == byCodePoint.end()) continue;
    for (int row = 0; row < height; ++row) glyphs[c * height + row] = data[4 + it->second * size + row];
  }
  return true;
}

void writeTable(std::ofstream& out, const char* name, const std::vector<uint8_t>& glyphs) {
  out << "const uint8_t " << name << "[" << glyphs.size() << "] = {\n";
  for (size_t i = 0; i < glyphs.size(); ++i) {
    out << static_cast<int>(glyphs[i]) << ((i + 1) % 16 == 0 ? ",\n" : ",");
  }
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_console_font FONT14.psf.gz FONT16.psf.gz OUTPUT.cpp\n");
    return 2;
  }
  std::vector<uint8_t> set14;
  std::vector<uint8_t> set16;
  if (!loadPsf1(argv[1], 14, set14) || !loadPsf1(argv[2], 16, set16)) return 1;
  std::ofstream out(argv[3], std::ios::binary);
  out << "// Made by make_console_font from the console fonts. Do not edit.\n"
         "#include \"machine/character_generator.h\"\n\n"
         "namespace vostrakane::machine {\nnamespace {\n";
  writeTable(out, "kSet14", set14);
  writeTable(out, "kSet16", set16);
  out << "}  // namespace\n\n"
         "const uint8_t* glyph8x14(uint8_t c) { return kSet14 + c * 14; }\n"
         "const uint8_t* glyph8x16(uint8_t c) { return kSet16 + c * 16; }\n\n"
         "}  // namespace vostrakane::machine\n";
  return out ? 0 : 1;
}
