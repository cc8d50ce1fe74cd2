// Draws the logo picture, a 320x200 naval scene at sunset with the title word, and
// writes it as a GIF87a file with a global colour table of 256 entries.
//
//   make_logo OUTPUT.gif [STENCIL_FONT.otf]
//
// Colour map: entries 0..15 are the sixteen standard colours (the farewell screen
// draws its squares and lettering in 1, 4, 9 and 11 over the picture), the rest are the
// scene's own ramps. Everything is computed, nothing is random: the same file comes out
// of every build.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kHorizon = 122;

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// Colour map layout.
constexpr int kSkyFirst = 16;     // 64 shades, top of the sky to the horizon
constexpr int kSunFirst = 80;     // 16 shades, sun centre to rim
constexpr int kSeaFirst = 96;     // 64 shades, deep water to light crests
constexpr int kGlowFirst = 160;   // 16 shades of the sun's path on the water
constexpr int kHullFirst = 176;   // 16 shades of the ships, dark to lit
constexpr int kTitleFirst = 192;  // 16 shades of the title, top to bottom
constexpr int kTitleShadow = 208;
constexpr int kTitleEdge = 209;
constexpr int kSmoke = 210;      // 8 shades
constexpr int kLightBeam = 218;  // the lighthouse lamp, then its beam

Rgb mix(Rgb a, Rgb b, double t) {
  return {static_cast<int>(std::lround(a.r + (b.r - a.r) * t)), static_cast<int>(std::lround(a.g + (b.g - a.g) * t)),
          static_cast<int>(std::lround(a.b + (b.b - a.b) * t))};
}

std::array<Rgb, 256> makeColourMap() {
  std::array<Rgb, 256> map{};
  const std::array<Rgb, 16> standard = {{{0, 0, 0},
                                         {0, 0, 170},
                                         {0, 170, 0},
                                         {0, 170, 170},
                                         {170, 0, 0},
                                         {170, 0, 170},
                                         {170, 85, 0},
                                         {170, 170, 170},
                                         {85, 85, 85},
                                         {85, 85, 255},
                                         {85, 255, 85},
                                         {85, 255, 255},
                                         {255, 85, 85},
                                         {255, 85, 255},
                                         {255, 255, 85},
                                         {255, 255, 255}}};
  std::copy(standard.begin(), standard.end(), map.begin());
  for (int i = 0; i < 64; ++i) {
    const double t = i / 63.0;
    // Night blue overhead, violet in the middle, glowing orange at the horizon.
    map[kSkyFirst + i] =
        t < 0.55 ? mix({8, 12, 48}, {92, 44, 112}, t / 0.55) : mix({92, 44, 112}, {252, 150, 60}, (t - 0.55) / 0.45);
    map[kSeaFirst + i] =
        t < 0.7 ? mix({4, 16, 40}, {20, 60, 104}, t / 0.7) : mix({20, 60, 104}, {120, 150, 190}, (t - 0.7) / 0.3);
  }
  for (int i = 0; i < 16; ++i) {
    const double t = i / 15.0;
    map[kSunFirst + i] = mix({255, 252, 200}, {252, 120, 32}, t);
    map[kGlowFirst + i] = mix({112, 72, 64}, {255, 220, 120}, t);
    map[kHullFirst + i] = mix({10, 10, 18}, {96, 80, 88}, t);
    map[kTitleFirst + i] = t < 0.5 ? mix({255, 255, 255}, {176, 200, 224}, t / 0.5)
                                   : mix({176, 200, 224}, {88, 110, 150}, (t - 0.5) / 0.5);
  }
  map[kTitleShadow] = {12, 8, 30};
  map[kTitleEdge] = {0, 0, 0};
  for (int i = 0; i < 8; ++i) map[kSmoke + i] = mix({60, 56, 70}, {150, 130, 140}, i / 7.0);
  map[kLightBeam] = {255, 244, 170};
  map[kLightBeam + 1] = {190, 150, 130};
  return map;
}

class Canvas {
 public:
  Canvas() : pixels_(kWidth * kHeight, 0) {}
  void set(int x, int y, int colour) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels_[y * kWidth + x] = static_cast<uint8_t>(colour);
  }
  int at(int x, int y) const { return pixels_[y * kWidth + x]; }
  void fill(int x1, int y1, int x2, int y2, int colour) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) set(x, y, colour);
  }
  uint8_t* row(int y) { return &pixels_[y * kWidth]; }

 private:
  std::vector<uint8_t> pixels_;
};

// A small fixed generator for the stars, so that every build draws the same sky.
uint32_t nextNumber(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

void drawSky(Canvas& c) {
  for (int y = 0; y < kHorizon; ++y) {
    const int shade = std::min(63, y * 64 / kHorizon);
    for (int x = 0; x < kWidth; ++x) c.set(x, y, kSkyFirst + shade);
  }
  uint32_t state = 1961;
  for (int i = 0; i < 70; ++i) {
    const int x = static_cast<int>(nextNumber(state) % kWidth);
    const int y = static_cast<int>(nextNumber(state) % 60);
    c.set(x, y, (i % 5 == 0) ? 15 : 7);
  }
}

constexpr int kSunX = 238;
constexpr int kSunY = 112;
constexpr int kSunRadius = 24;

void drawSun(Canvas& c) {
  for (int y = kSunY - kSunRadius; y < kHorizon; ++y) {
    for (int x = kSunX - kSunRadius; x <= kSunX + kSunRadius; ++x) {
      const double d = std::hypot(x - kSunX, y - kSunY);
      if (d <= kSunRadius) c.set(x, y, kSunFirst + std::min(15, static_cast<int>(d * 16 / (kSunRadius + 1))));
    }
  }
}

void drawSea(Canvas& c) {
  for (int y = kHorizon; y < kHeight; ++y) {
    const double depth = static_cast<double>(y - kHorizon) / (kHeight - kHorizon);
    for (int x = 0; x < kWidth; ++x) {
      // Long swells and short ripples, both growing towards the viewer.
      const double swell = std::sin(x * 0.045 + y * 0.9) * (6 + 18 * depth);
      const double ripple = std::sin(x * 0.23 - y * 1.7) * (3 + 7 * depth);
      const double base = 30 - 22 * depth;
      const int shade = std::clamp(static_cast<int>(base + swell + ripple), 0, 63);
      // The sun's path on the water, broken up by the waves.
      const double spread = 6 + 60 * depth;
      const double off = std::abs(x - kSunX) / spread;
      const double glint = std::sin(x * 0.31 + y * 2.3) + std::sin(x * 0.17 - y * 1.1);
      if (off < 1.0 && glint > 0.4 + off) {
        c.set(x, y, kGlowFirst + std::clamp(static_cast<int>((1.0 - off) * 15 * (1.0 - depth * 0.5)), 0, 15));
      } else {
        c.set(x, y, kSeaFirst + shade);
      }
    }
  }
}

// A warship in silhouette, bow to the right, its waterline at `waterline`.
void drawWarship(Canvas& c, int bowX, int waterline, double scale) {
  auto sx = [&](double v) { return bowX - static_cast<int>(std::lround(v * scale)); };
  auto sy = [&](double v) { return waterline - static_cast<int>(std::lround(v * scale)); };
  const double length = 150;
  // Hull: a sheer that rises to the bow, lit along its top edge.
  for (int i = 0; i <= static_cast<int>(length * scale); ++i) {
    const double u = i / scale;  // distance from the bow
    const double deck = 10 + (u < 30 ? (30 - u) * 0.25 : 0) - (u > 130 ? (u - 130) * 0.1 : 0);
    // The bow is raked: its lower edge rises towards the stem.
    const double forefoot = u < 10 ? (10 - u) * 0.6 : 0;
    const int x = bowX - i;
    for (int y = sy(deck); y <= sy(forefoot) + 1; ++y) c.set(x, y, kHullFirst + 2);
    c.set(x, sy(deck), kHullFirst + 9);
  }
  // Superstructure, bridge, funnels, mast and guns.
  c.fill(sx(88), sy(19), sx(48), sy(10), kHullFirst + 3);
  c.fill(sx(76), sy(27), sx(56), sy(19), kHullFirst + 4);
  c.fill(sx(70), sy(32), sx(60), sy(27), kHullFirst + 5);
  c.fill(sx(104), sy(28), sx(94), sy(10), kHullFirst + 3);
  c.fill(sx(120), sy(24), sx(111), sy(10), kHullFirst + 3);
  c.fill(sx(66), sy(52), sx(64), sy(32), kHullFirst + 6);
  c.fill(sx(72), sy(46), sx(58), sy(45), kHullFirst + 6);
  c.fill(sx(40), sy(15), sx(28), sy(10), kHullFirst + 4);
  c.fill(sx(28), sy(14), sx(10), sy(13), kHullFirst + 6);
  c.fill(sx(140), sy(15), sx(128), sy(10), kHullFirst + 4);
  c.fill(sx(146), sy(14), sx(140), sy(13), kHullFirst + 6);
  // The lit flanks of the funnels, towards the sun.
  for (int y = sy(28); y <= sy(10); ++y) c.set(sx(94), y, kHullFirst + 12);
  for (int y = sy(24); y <= sy(10); ++y) c.set(sx(111), y, kHullFirst + 12);
  // Smoke drifting astern.
  for (int k = 0; k < 18; ++k) {
    const double cx = 99 + k * 3.2;
    const double cy = 31 + k * 0.9 + std::sin(k * 0.7) * 1.5;
    const double r = 2.0 + k * 0.22;
    for (double dy = -r; dy <= r; dy += 1.0)
      for (double dx = -r; dx <= r; dx += 1.0)
        if (dx * dx + dy * dy <= r * r) c.set(sx(cx + dx), sy(cy + dy), kSmoke + std::min(7, k / 4));
  }
}

// A lighthouse on a rock at the left edge, its lamp lit.
void drawLighthouse(Canvas& c) {
  for (int y = kHorizon - 8; y < kHorizon + 6; ++y) {
    const int half = 4 + (y - (kHorizon - 8));
    for (int x = 0; x < half + 8; ++x) c.set(x, y, kHullFirst + 1);
  }
  for (int y = kHorizon - 44; y < kHorizon - 8; ++y) {
    const int half = 3 + (y - (kHorizon - 44)) / 9;
    for (int x = 12 - half; x <= 12 + half; ++x) {
      const bool band = ((y - (kHorizon - 44)) / 6) % 2 == 0;
      c.set(x, y, band ? 7 : 4);
    }
  }
  c.fill(8, kHorizon - 50, 16, kHorizon - 45, kLightBeam);
  c.fill(7, kHorizon - 52, 17, kHorizon - 51, kHullFirst + 1);
  for (int k = 1; k < 34; ++k) {
    const int x = 17 + k;
    for (int y = kHorizon - 50 - k / 6; y <= kHorizon - 45 + k / 6; ++y)
      if ((x + y) % 2 == 0 && (k < 20 || (x * 7 + y * 3) % 5 != 0)) c.set(x, y, kLightBeam + 1);
  }
}

// The title word in stencil letters: a dark shadow, a black edge and a steel ramp.
bool drawTitle(Canvas& c, const char* fontFile) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  if (FT_New_Face(library, fontFile, 0, &face) != 0) {
    FT_Done_FreeType(library);
    return false;
  }
  FT_Set_Pixel_Sizes(face, 0, 44);
  const std::string title = "Vostrakane";

  std::vector<uint8_t> mask(kWidth * kHeight, 0);
  int width = 0;
  for (char ch : title) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_DEFAULT) == 0)
      width += static_cast<int>(face->glyph->advance.x >> 6);
  }
  int pen = (kWidth - width) / 2;
  const int baseline = 46;
  int topEdge = kHeight;
  int bottomEdge = 0;
  for (char ch : title) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    for (unsigned row = 0; row < g->bitmap.rows; ++row) {
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int x = pen + g->bitmap_left + static_cast<int>(col);
        const int y = baseline - g->bitmap_top + static_cast<int>(row);
        if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) continue;
        if (g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col] >= 110) {
          mask[y * kWidth + x] = 1;
          topEdge = std::min(topEdge, y);
          bottomEdge = std::max(bottomEdge, y);
        }
      }
    }
    pen += static_cast<int>(g->advance.x >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  auto inMask = [&](int x, int y) {
    return x >= 0 && x < kWidth && y >= 0 && y < kHeight && mask[y * kWidth + x] != 0;
  };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (!inMask(x, y) && inMask(x - 3, y - 3)) c.set(x, y, kTitleShadow);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (inMask(x, y)) {
        const int span = std::max(1, bottomEdge - topEdge);
        c.set(x, y, kTitleFirst + std::min(15, (y - topEdge) * 16 / (span + 1)));
      } else if (inMask(x - 1, y) || inMask(x + 1, y) || inMask(x, y - 1) || inMask(x, y + 1)) {
        c.set(x, y, kTitleEdge);
      }
    }
  }
  return true;
}

bool writeGif(const char* path, Canvas& c, const std::array<Rgb, 256>& map) {
  int error = 0;
  // Opened here rather than by giflib, which would make the file for its owner alone: the
  // picture is made like every other file, readable by all (as the umask lets it).
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  GifFileType* gif = EGifOpenFileHandle(fd, &error);
  if (gif == nullptr) {
    close(fd);
    return false;
  }
  std::array<GifColorType, 256> colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    colours[i].Red = static_cast<GifByteType>(map[i].r);
    colours[i].Green = static_cast<GifByteType>(map[i].g);
    colours[i].Blue = static_cast<GifByteType>(map[i].b);
  }
  ColorMapObject* colourMap = GifMakeMapObject(256, colours.data());
  EGifSetGifVersion(gif, false);
  bool ok = colourMap != nullptr && EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, colourMap) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < kHeight; ++y) ok = EGifPutLine(gif, c.row(y), kWidth) == GIF_OK;
  GifFreeMapObject(colourMap);
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_logo OUTPUT.gif [STENCIL_FONT]\n");
    return 2;
  }
  const char* fontFile = argc > 2 ? argv[2] : "/usr/share/fonts/opentype/allerta/allerta_stencil.otf";
  Canvas canvas;
  drawSky(canvas);
  drawSun(canvas);
  drawSea(canvas);
  drawLighthouse(canvas);
  drawWarship(canvas, 206, kHorizon + 14, 1.0);
  drawWarship(canvas, 300, kHorizon + 2, 0.35);
  if (!drawTitle(canvas, fontFile)) {
    std::fprintf(stderr, "make_logo: cannot draw the title with %s\n", fontFile);
    return 1;
  }
  if (!writeGif(argv[1], canvas, makeColourMap())) {
    std::fprintf(stderr, "make_logo: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
