#include "host/sdl/picture_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "machine/display_adapter.h"

namespace vostrakane::host::sdl {

namespace {
constexpr double kAspect = 4.0 / 3.0;
}

Scaling scalingFromName(std::string_view name) {
  std::string lower;
  for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == "nearest") return Scaling::Nearest;
  if (lower == "integer") return Scaling::Integer;
  return Scaling::SharpBilinear;
}

Factors integerFactors(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight) {
  // The width of a source pixel against its height that makes the whole picture 4:3.
  const double ratio = kAspect * sourceHeight / sourceWidth;
  for (int fy = std::max(1, outputHeight / std::max(1, sourceHeight)); fy >= 1; --fy) {
    const int fx = std::max(1, static_cast<int>(std::lround(fy * ratio)));
    if (fx * sourceWidth <= outputWidth && fy * sourceHeight <= outputHeight) return {fx, fy};
  }
  return {1, 1};
}

PictureRect pictureRect(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight, Scaling scaling) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) return {};
  int w = 0;
  int h = 0;
  if (scaling == Scaling::Integer) {
    const Factors f = integerFactors(sourceWidth, sourceHeight, outputWidth, outputHeight);
    w = f.x * sourceWidth;
    h = f.y * sourceHeight;
    if (w > outputWidth || h > outputHeight) {
      // A window smaller than the picture itself: fall back to the 4:3 fit.
      return pictureRect(sourceWidth, sourceHeight, outputWidth, outputHeight, Scaling::Nearest);
    }
  } else if (outputWidth >= outputHeight * kAspect) {
    h = outputHeight;
    w = static_cast<int>(std::lround(h * kAspect));
  } else {
    w = outputWidth;
    h = static_cast<int>(std::lround(w / kAspect));
  }
  w = std::clamp(w, 1, outputWidth);
  h = std::clamp(h, 1, outputHeight);
  return {(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
}

ScreenPoint screenPointFor(double outputX, double outputY, const PictureRect& picture) {
  // The mouse driver's screen.
  constexpr int kWidth = machine::kEgaGeometry.width;
  constexpr int kHeight = machine::kEgaGeometry.height;
  if (picture.w <= 0 || picture.h <= 0) return {};
  const double u = (outputX - picture.x) / picture.w;
  const double v = (outputY - picture.y) / picture.h;
  ScreenPoint point;
  point.inside = u >= 0 && u < 1 && v >= 0 && v < 1;
  point.x = std::clamp(static_cast<int>(std::floor(u * kWidth)), 0, kWidth - 1);
  point.y = std::clamp(static_cast<int>(std::floor(v * kHeight)), 0, kHeight - 1);
  return point;
}

}  // namespace vostrakane::host::sdl
