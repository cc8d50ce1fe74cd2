// Makes a stencil font file (.qbf) from an outline font with FreeType.
//
//   make_stencil_font FONT OUTPUT --bands B --size PIXELS --baseline ROW --space PIXELS
//                     --gap PIXELS [--widen PERCENT] [--threshold LEVEL] [--cut PIXELS]
//                     [--solid SOLID_FONT] [--report]
//
// The file is a list of 16-bit little-endian words, word n at byte 2(n - 1):
//   1 bands per column (B), 2 pen advance of a blank, 3 pen advance after each glyph,
//   c - 29 for c = 33..127: the word number where the glyph of c starts (the entry of
//   127 closes the table: one past the last glyph word), then the glyphs, column by
//   column, B words per column, top band first, bit 15 the top pixel of its band.
//
// Every printable ASCII character (33..126) gets a glyph; the few the typeface lacks are
// put together from its other characters. Each glyph is drawn at 4 times the pixel size
// (optionally widened), reduced by thresholding the share of inked samples of each pixel
// (LEVEL of 255; no grey is kept), cleaned of lone ink pixels and placed in a box 16 B
// pixels high with the baseline on the given row. A glyph is as wide as its ink (empty
// columns on either side are dropped), so the spacing between letters is the gap alone.
//
// At these sizes the stencil cuts of the typeface are a pixel wide or less and would
// close up when thresholded. Given the solid version of the same typeface, the tool finds
// the cuts (where the solid face has ink and the stencil face none) and keeps every pixel
// they touch open, at least PIXELS wide, so that the lettering keeps its bridges.
//
// The output depends only on the fonts and the options: the same input, the same bytes.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kFirstCode = 33;
constexpr int kLastCode = 126;
constexpr int kBandHeight = 16;
constexpr int kMaxWord = 32767;  // word numbers are 16-bit signed

struct Options {
  std::string fontPath;
  std::string solidPath;  // the same typeface without cuts, to find them
  std::string outputPath;
  int bands = 0;
  int size = 0;
  int baseline = 0;
  int space = 0;
  int gap = 0;
  int threshold = 128;
  int widen = 100;   // horizontal scale in percent
  int cutWidth = 1;  // least width of a stencil cut in pixels
  bool report = false;
};

// One glyph as an ink grid: rows top to bottom of the box, columns left to right.
struct InkGlyph {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> ink;  // width * height, 1 = ink
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && ink[static_cast<size_t>(y) * width + x] != 0;
  }
};

void usage() {
  std::fprintf(stderr,
               "usage: make_stencil_font FONT OUTPUT --bands B --size PIXELS --baseline ROW --space PIXELS "
               "--gap PIXELS [--widen PERCENT] [--threshold LEVEL] [--cut PIXELS] [--solid SOLID_FONT] "
               "[--report]\n");
}

bool parseNumber(const char* text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < -32768 || v > 32767) return false;
  value = static_cast<int>(v);
  return true;
}

bool parseOptions(int argc, char** argv, Options& options) {
  if (argc < 3) return false;
  options.fontPath = argv[1];
  options.outputPath = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--report") {
      options.report = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    if (name == "--solid") {
      options.solidPath = argv[++i];
      continue;
    }
    int* target = nullptr;
    if (name == "--bands") target = &options.bands;
    if (name == "--size") target = &options.size;
    if (name == "--baseline") target = &options.baseline;
    if (name == "--space") target = &options.space;
    if (name == "--gap") target = &options.gap;
    if (name == "--threshold") target = &options.threshold;
    if (name == "--widen") target = &options.widen;
    if (name == "--cut") target = &options.cutWidth;
    if (target == nullptr || !parseNumber(argv[++i], *target)) return false;
  }
  return options.bands >= 1 && options.bands <= 8 && options.size > 0 && options.size <= 200 && options.baseline >= 0 &&
         options.baseline < options.bands * kBandHeight && options.threshold >= 1 && options.threshold <= 255 &&
         options.widen >= 50 && options.widen <= 200 && options.cutWidth >= 1 && options.cutWidth <= 4;
}

// Removes ink pixels that touch no other ink pixel, not even at a corner.
void removeSpeckle(InkGlyph& glyph) {
  std::vector<uint8_t> kept = glyph.ink;
  for (int y = 0; y < glyph.height; ++y) {
    for (int x = 0; x < glyph.width; ++x) {
      if (!glyph.at(x, y)) continue;
      bool alone = true;
      for (int dy = -1; dy <= 1 && alone; ++dy) {
        for (int dx = -1; dx <= 1 && alone; ++dx) {
          if ((dx != 0 || dy != 0) && glyph.at(x + dx, y + dy)) alone = false;
        }
      }
      if (alone) kept[static_cast<size_t>(y) * glyph.width + x] = 0;
    }
  }
  glyph.ink = std::move(kept);
}

// Drops empty columns at both sides.
void trimColumns(InkGlyph& glyph) {
  int first = glyph.width;
  int last = -1;
  for (int x = 0; x < glyph.width; ++x) {
    for (int y = 0; y < glyph.height; ++y) {
      if (glyph.at(x, y)) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  }
  InkGlyph trimmed;
  trimmed.height = glyph.height;
  trimmed.width = last < first ? 0 : last - first + 1;
  trimmed.ink.assign(static_cast<size_t>(trimmed.width) * trimmed.height, 0);
  for (int y = 0; y < glyph.height; ++y) {
    for (int x = 0; x < trimmed.width; ++x) {
      trimmed.ink[static_cast<size_t>(y) * trimmed.width + x] = glyph.at(x + first, y) ? 1 : 0;
    }
  }
  glyph = std::move(trimmed);
}

// One outline of the font drawn into a glyph, through a linear map (in 16.16) and moved
// by (dx, dy) ems. Most glyphs are one character as it stands; the few characters the
// typeface lacks are put together from its other characters, so they share its strokes.
struct Part {
  int code = 0;
  double xx = 1, xy = 0, yx = 0, yy = 1;
  double dx = 0, dy = 0;
};

std::vector<Part> partsOf(int code) {
  switch (code) {
    case '#':  // two shortened bars crossed by two long hyphens
      return {{'|', 1, 0, 0, 0.62, 0.12, 0.17},
              {'|', 1, 0, 0, 0.62, 0.32, 0.17},
              {'-', 1.5, 0, 0, 1, 0, -0.08},
              {'-', 1.5, 0, 0, 1, 0, 0.17}};
    case '^':  // a V turned upside down and raised to the capital height
      return {{'V', 0.7, 0, 0, -0.55, 0, 0.72}};
    case '_':  // a long hyphen below the baseline
      return {{'-', 1.6, 0, 0, 1.0, 0, -0.40}};
    case '{':  // a parenthesis with a point on its left
      return {{'(', 1, 0, 0, 1, 0, 0}, {'-', 0.35, 0, 0, 1, -0.08, 0.05}};
    case '}':
      return {{')', 1, 0, 0, 1, 0, 0}, {'-', 0.35, 0, 0, 1, 0.17, 0.05}};
    case '~':  // an S lying on its side
      return {{'S', 0, 0.75, 0.55, 0, 0, 0.12}};
    default:
      return {{code}};
  }
}

FT_Fixed fixed16(double v) { return static_cast<FT_Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
FT_Pos fixed6(double v) { return static_cast<FT_Pos>(v * 64.0 + (v < 0 ? -0.5 : 0.5)); }

// Glyphs are drawn at kScale times the pixel size and then reduced: a pixel is ink when
// enough of its kScale x kScale samples are.
constexpr int kScale = 4;

// A character of a face drawn into a sample grid (kScale samples a pixel), the pen origin
// at sample column originX and the baseline at sample row baselineY.
bool drawParts(FT_Face face, int code, const Options& options, int originX, int baselineY, InkGlyph& samples) {
  const double widen = options.widen / 100.0;
  const double scale = options.size * kScale;
  for (const Part& part : partsOf(code)) {
    if (FT_Get_Char_Index(face, static_cast<FT_ULong>(part.code)) == 0) return false;
    FT_Matrix matrix{fixed16(part.xx * widen), fixed16(part.xy * widen), fixed16(part.yx), fixed16(part.yy)};
    FT_Vector delta{fixed6(part.dx * scale), fixed6(part.dy * scale)};
    FT_Set_Transform(face, &matrix, &delta);
    const FT_Error error = FT_Load_Char(face, static_cast<FT_ULong>(part.code),
                                        FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_TARGET_NORMAL);
    FT_Set_Transform(face, nullptr, nullptr);
    if (error != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.rows > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    const int top = baselineY - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const uint8_t* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      const int y = top + static_cast<int>(row);
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const int x = originX + slot->bitmap_left + static_cast<int>(col);
        if (line[col] >= 128 && x >= 0 && y >= 0 && x < samples.width && y < samples.height) {
          samples.ink[static_cast<size_t>(y) * samples.width + x] = 1;
        }
      }
    }
  }
  return true;
}

// The stencil cuts: what the solid face inks and the stencil face leaves open, kept only
// where it forms a thin slit (the solid face may differ elsewhere, as in a slashed zero).
InkGlyph findCuts(const InkGlyph& stencil, const InkGlyph& solid, int maxThickness) {
  InkGlyph cuts = solid;
  for (size_t i = 0; i < cuts.ink.size(); ++i) cuts.ink[i] = solid.ink[i] != 0 && stencil.ink[i] == 0 ? 1 : 0;
  std::vector<uint8_t> seen(cuts.ink.size(), 0);
  std::vector<size_t> region;
  for (size_t start = 0; start < cuts.ink.size(); ++start) {
    if (cuts.ink[start] == 0 || seen[start] != 0) continue;
    region.clear();
    region.push_back(start);
    seen[start] = 1;
    int left = cuts.width, right = -1, top = cuts.height, bottom = -1;
    for (size_t k = 0; k < region.size(); ++k) {
      const int x = static_cast<int>(region[k] % cuts.width);
      const int y = static_cast<int>(region[k] / cuts.width);
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : neighbours) {
        if (!cuts.at(n[0], n[1])) continue;
        const size_t index = static_cast<size_t>(n[1]) * cuts.width + n[0];
        if (seen[index] == 0) {
          seen[index] = 1;
          region.push_back(index);
        }
      }
    }
    if (std::min(right - left + 1, bottom - top + 1) > maxThickness) {
      for (size_t index : region) cuts.ink[index] = 0;
    }
  }
  return cuts;
}

// Renders one character into a box of the font's height. The stencil cuts, which at
// these sizes are a pixel wide or less, are opened to at least a whole pixel so that the
// lettering keeps its bridges.
bool renderGlyph(FT_Face stencilFace, FT_Face solidFace, int code, const Options& options, InkGlyph& glyph,
                 int& clipped) {
  const int boxHeight = options.bands * kBandHeight;
  const int boxWidth = 5 * options.size;
  const int origin = 2 * options.size;
  // The samples reach one band above and below the box, to see ink that would not fit.
  const int margin = kBandHeight;
  InkGlyph stencil;
  stencil.width = boxWidth * kScale;
  stencil.height = (boxHeight + 2 * margin) * kScale;
  stencil.ink.assign(static_cast<size_t>(stencil.width) * stencil.height, 0);
  InkGlyph solid = stencil;
  // The top edge of the baseline row.
  const int baselineY = (options.baseline + margin) * kScale;
  // The tilde is an S on its side, whose cuts would lie along the stroke: it is drawn
  // from the solid face when there is one.
  const bool fromSolid = solidFace != nullptr && code == '~';
  if (!drawParts(fromSolid ? solidFace : stencilFace, code, options, origin * kScale, baselineY, stencil)) return false;
  InkGlyph cuts;
  const bool openCuts = solidFace != nullptr && !fromSolid;
  if (openCuts) {
    if (!drawParts(solidFace, code, options, origin * kScale, baselineY, solid)) return false;
    cuts = findCuts(stencil, solid, options.size * kScale * 8 / 100);
    // The cuts are upright slits: widen them to the right.
    const int extra = (options.cutWidth - 1) * kScale;
    for (int y = 0; y < cuts.height; ++y) {
      for (int x = cuts.width - 1; x >= 0; --x) {
        for (int d = 1; d <= extra && !cuts.at(x, y); ++d) {
          if (x - d >= 0 && cuts.ink[static_cast<size_t>(y) * cuts.width + x - d] == 1) {
            cuts.ink[static_cast<size_t>(y) * cuts.width + x] = 2;
          }
        }
      }
    }
  }

  glyph.width = boxWidth;
  glyph.height = boxHeight;
  glyph.ink.assign(static_cast<size_t>(glyph.width) * glyph.height, 0);
  const int needed = (options.threshold * kScale * kScale + 254) / 255;
  for (int y = 0; y < stencil.height; ++y) {
    for (int x = 0; x < stencil.width; ++x) {
      const int row = y / kScale - margin;
      if ((row < 0 || row >= boxHeight) && stencil.at(x, y)) ++clipped;
    }
  }
  for (int y = 0; y < boxHeight; ++y) {
    for (int x = 0; x < boxWidth; ++x) {
      int inked = 0;
      bool cut = false;
      for (int sy = 0; sy < kScale; ++sy) {
        for (int sx = 0; sx < kScale; ++sx) {
          const int sampleX = x * kScale + sx;
          const int sampleY = (y + margin) * kScale + sy;
          inked += stencil.at(sampleX, sampleY) ? 1 : 0;
          cut = cut || (openCuts && cuts.at(sampleX, sampleY));
        }
      }
      if (inked >= needed && !cut) glyph.ink[static_cast<size_t>(y) * glyph.width + x] = 1;
    }
  }
  removeSpeckle(glyph);
  trimColumns(glyph);
  return true;
}

// The column words of a glyph: B per column, top band first, bit 15 the top pixel.
void appendColumns(const InkGlyph& glyph, int bands, std::vector<uint16_t>& words) {
  for (int x = 0; x < glyph.width; ++x) {
    for (int band = 0; band < bands; ++band) {
      uint16_t word = 0;
      for (int bit = 0; bit < kBandHeight; ++bit) {
        if (glyph.at(x, band * kBandHeight + bit)) word = static_cast<uint16_t>(word | (0x8000u >> bit));
      }
      words.push_back(word);
    }
  }
}

void printReport(const Options& options, const std::vector<InkGlyph>& glyphs, int clipped) {
  int inkTop = options.bands * kBandHeight;
  int inkBottom = -1;
  for (const InkGlyph& g : glyphs) {
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        if (g.at(x, y)) {
          inkTop = std::min(inkTop, y);
          inkBottom = std::max(inkBottom, y);
        }
      }
    }
  }
  std::printf("%s: ink rows %d..%d of %d, %d samples clipped\n", options.outputPath.c_str(), inkTop, inkBottom,
              options.bands * kBandHeight, clipped);
  const char* samples[] = {"Player 1... Set up your ships.",
                           "Loading...",
                           "Get Ready!",
                           "Player 1",
                           "Player 1 Has Won!",
                           "Vostrakane",
                           "   1. New Game",
                           ">>>",
                           "And Associates",
                           "EXIT"};
  for (const char* text : samples) {
    int pen = 0;
    for (const char* p = text; *p != '\0'; ++p) {
      const int code = static_cast<unsigned char>(*p);
      if (code <= 32) {
        pen += options.space;
      } else if (code <= kLastCode) {
        pen += glyphs[static_cast<size_t>(code - kFirstCode)].width + options.gap;
      }
    }
    const int count = static_cast<int>(std::string_view(text).size());
    std::printf("  %-32s %3d pixels, %5.2f a character\n", text, pen, static_cast<double>(pen) / count);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    usage();
    return 2;
  }

  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "make_stencil_font: FreeType did not start\n");
    return 1;
  }
  auto openFace = [&](const std::string& path, FT_Face& face) {
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0 &&
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(options.size * kScale)) == 0) {
      return true;
    }
    std::fprintf(stderr, "make_stencil_font: cannot load %s\n", path.c_str());
    return false;
  };
  FT_Face stencilFace = nullptr;
  FT_Face solidFace = nullptr;
  if (!openFace(options.fontPath, stencilFace) ||
      (!options.solidPath.empty() && !openFace(options.solidPath, solidFace))) {
    FT_Done_FreeType(library);
    return 1;
  }

  std::vector<InkGlyph> glyphs;
  int clipped = 0;
  for (int code = kFirstCode; code <= kLastCode; ++code) {
    InkGlyph glyph;
    // A small mark (an accent at a small size) may leave no ink at the threshold: it is
    // drawn again at lower thresholds until some of it stays.
    Options attempt = options;
    int clippedHere = 0;
    bool drawn = false;
    while (renderGlyph(stencilFace, solidFace, code, attempt, glyph, clippedHere)) {
      if (glyph.width > 0) {
        drawn = true;
        break;
      }
      if (attempt.threshold == 1) break;
      attempt.threshold = std::max(1, attempt.threshold / 2);
      clippedHere = 0;
    }
    clipped += clippedHere;
    if (!drawn) {
      std::fprintf(stderr, "make_stencil_font: %s cannot draw character %d\n", options.fontPath.c_str(), code);
      FT_Done_FreeType(library);
      return 1;
    }
    glyphs.push_back(std::move(glyph));
  }
  FT_Done_FreeType(library);

  // Header, table (one entry per character and the closing entry), glyphs.
  const int tableWords = kLastCode - kFirstCode + 2;
  std::vector<uint16_t> words = {static_cast<uint16_t>(options.bands), static_cast<uint16_t>(options.space),
                                 static_cast<uint16_t>(options.gap)};
  std::vector<uint16_t> glyphWords;
  int next = 3 + tableWords + 1;  // word number of the first glyph word
  for (const InkGlyph& glyph : glyphs) {
    words.push_back(static_cast<uint16_t>(next));
    appendColumns(glyph, options.bands, glyphWords);
    next = 3 + tableWords + 1 + static_cast<int>(glyphWords.size());
    if (next > kMaxWord) {
      std::fprintf(stderr, "make_stencil_font: the glyphs need more than %d words\n", kMaxWord);
      return 1;
    }
  }
  words.push_back(static_cast<uint16_t>(next));
  words.insert(words.end(), glyphWords.begin(), glyphWords.end());

  std::string bytes;
  bytes.reserve(words.size() * 2);
  for (uint16_t w : words) {
    bytes.push_back(static_cast<char>(w & 0xFF));
    bytes.push_back(static_cast<char>(w >> 8));
  }
  std::ofstream out(options.outputPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_stencil_font: cannot write %s\n", options.outputPath.c_str());
    return 1;
  }
  if (options.report) printReport(options, glyphs, clipped);
  return 0;
}
