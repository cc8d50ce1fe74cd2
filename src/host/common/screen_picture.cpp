#include "host/common/screen_picture.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace vostrakane::host {

void renderScreen(const machine::Machine& machine, machine::RgbFrame& frame) {
  machine.display.render(frame);
  const auto& mouse = machine.mouse;
  if (mouse.pointerShown()) machine::MouseDriver::drawPointer(frame, mouse.x(), mouse.y());
}

bool writePng(const std::filesystem::path& file, const machine::RgbFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0) return false;
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  std::vector<uint8_t> row(static_cast<size_t>(frame.width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y) {
    const uint32_t* src = &frame.pixels[static_cast<size_t>(y) * frame.width];
    for (int x = 0; x < frame.width; ++x) {
      row[x * 3] = static_cast<uint8_t>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0;
}

}  // namespace vostrakane::host
