// Makes the application icons from the logo picture: a square part of the scene,
// resampled by area to each size and written as PNG files.
//
//   make_icons LOGO.gif OUTPUT_DIR LEFT TOP SIDE SIZE... [--source FILE.cpp SIZE]
//
// OUTPUT_DIR/SIZExSIZE/vostrakane.png for each SIZE. With --source, also a C++ source
// that holds the icon of that size for the window (kWindowIcon, 0x00RRGGBB a pixel, row
// after row, and kWindowIconSize), the same pixels as its PNG file. A target pixel is the average of
// the source pixels it covers, weighted by how much of each it covers, so that large
// sizes keep the picture's pixels sharp and small ones blend them evenly.

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<float> rgb;  // 3 floats a pixel
};

bool readGif(const char* path, Picture& picture) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path, &error);
  if (gif == nullptr) return false;
  bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
  if (ok) {
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    ok = map != nullptr && image.ImageDesc.Left == 0 && image.ImageDesc.Top == 0 && !image.ImageDesc.Interlace;
    if (ok) {
      picture.width = image.ImageDesc.Width;
      picture.height = image.ImageDesc.Height;
      picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
      for (int i = 0; i < picture.width * picture.height; ++i) {
        const int index = image.RasterBits[i];
        const GifColorType colour = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
        picture.rgb[i * 3 + 0] = colour.Red;
        picture.rgb[i * 3 + 1] = colour.Green;
        picture.rgb[i * 3 + 2] = colour.Blue;
      }
    }
  }
  DGifCloseFile(gif, &error);
  return ok;
}

// The square (left, top, side) of `source`, resampled to size x size, as RGB bytes.
std::vector<unsigned char> resample(const Picture& source, int left, int top, int side, int size) {
  std::vector<unsigned char> out(static_cast<size_t>(size) * size * 3);
  const double scale = static_cast<double>(side) / size;  // source pixels per target pixel
  for (int ty = 0; ty < size; ++ty) {
    const double y0 = ty * scale;
    const double y1 = (ty + 1) * scale;
    for (int tx = 0; tx < size; ++tx) {
      const double x0 = tx * scale;
      const double x1 = (tx + 1) * scale;
      double sum[3] = {0, 0, 0};
      double weight = 0;
      for (int sy = static_cast<int>(std::floor(y0)); sy < static_cast<int>(std::ceil(y1)); ++sy) {
        const double wy = std::min(y1, sy + 1.0) - std::max(y0, static_cast<double>(sy));
        for (int sx = static_cast<int>(std::floor(x0)); sx < static_cast<int>(std::ceil(x1)); ++sx) {
          const double w = wy * (std::min(x1, sx + 1.0) - std::max(x0, static_cast<double>(sx)));
          const size_t at = (static_cast<size_t>(top + sy) * source.width + (left + sx)) * 3;
          for (int c = 0; c < 3; ++c) sum[c] += w * source.rgb[at + c];
          weight += w;
        }
      }
      for (int c = 0; c < 3; ++c)
        out[(static_cast<size_t>(ty) * size + tx) * 3 + c] =
            static_cast<unsigned char>(std::clamp(std::lround(sum[c] / weight), 0L, 255L));
    }
  }
  return out;
}

bool writePng(const std::filesystem::path& path, const std::vector<unsigned char>& rgb, int size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), size * 3, nullptr) != 0;
}

bool writeSource(const std::filesystem::path& path, const std::vector<unsigned char>& rgb, int size) {
  FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  std::fprintf(out,
               "// Made by make_icons from the logo: the window's icon.\n"
               "#include \"host/sdl/window_icon.h\"\n\n"
               "namespace vostrakane::host::sdl {\n\n"
               "const int kWindowIconSize = %d;\n"
               "const uint32_t kWindowIcon[%d] = {",
               size, size * size);
  for (int i = 0; i < size * size; ++i) {
    std::fprintf(out, "%s0x%02X%02X%02X,", i % 8 == 0 ? "\n    " : " ", rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
  }
  std::fprintf(out, "\n};\n\n}  // namespace vostrakane::host::sdl\n");
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string sourceFile;
  int sourceSize = 0;
  if (argc >= 3 && std::string(argv[argc - 3]) == "--source") {
    sourceFile = argv[argc - 2];
    sourceSize = std::atoi(argv[argc - 1]);
    argc -= 3;
  }
  if (argc < 7) {
    std::fprintf(stderr, "usage: make_icons LOGO.gif OUTPUT_DIR LEFT TOP SIDE SIZE... [--source FILE.cpp SIZE]\n");
    return 2;
  }
  Picture logo;
  if (!readGif(argv[1], logo)) {
    std::fprintf(stderr, "make_icons: cannot read %s\n", argv[1]);
    return 1;
  }
  const int left = std::atoi(argv[3]);
  const int top = std::atoi(argv[4]);
  const int side = std::atoi(argv[5]);
  if (left < 0 || top < 0 || side <= 0 || left + side > logo.width || top + side > logo.height) {
    std::fprintf(stderr, "make_icons: the square %d,%d,%d lies outside the %dx%d logo\n", left, top, side, logo.width,
                 logo.height);
    return 1;
  }
  for (int i = 6; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0) {
      std::fprintf(stderr, "make_icons: bad size %s\n", argv[i]);
      return 2;
    }
    const std::filesystem::path folder =
        std::filesystem::path(argv[2]) / (std::to_string(size) + "x" + std::to_string(size));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!writePng(folder / "vostrakane.png", resample(logo, left, top, side, size), size)) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", (folder / "vostrakane.png").c_str());
      return 1;
    }
  }
  if (!sourceFile.empty()) {
    if (sourceSize <= 0) {
      std::fprintf(stderr, "make_icons: bad size for --source\n");
      return 2;
    }
    if (!writeSource(sourceFile, resample(logo, left, top, side, sourceSize), sourceSize)) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", sourceFile.c_str());
      return 1;
    }
  }
  return 0;
}
