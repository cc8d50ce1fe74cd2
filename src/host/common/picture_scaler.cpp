/*
 * Scales a picture through two tables of taps, one entry for each output column and one for each
 * output row, naming the source pixels to read and their weight. configure builds the tables and
 * has to run before scale, which blends across into two row buffers and then blends those two
 * downwards. The buffers are written even though scale is const, so two threads must not share one
 * scaler.
 */
#include "host/common/picture_scaler.h"

#include <algorithm>
#include <utility>

namespace vostrakane::host {

namespace {

// p and q mixed, q weighing w of 256, each channel rounded down.
inline uint32_t mix(uint32_t p, uint32_t q, uint32_t w) {
  // The weights sum to 256, so a channel's product is at most 255 * 256 and stays within 16 bits.
  // That lets red and blue, 16 bits apart, share one multiplication without blue carrying into
  // red.
  const uint32_t v = 256 - w;
  const uint32_t rb = (((p & 0xFF00FFu) * v + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const uint32_t g = (((p & 0x00FF00u) * v + (q & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return rb | g;
}

}  // namespace

std::vector<PictureScaler::Tap> PictureScaler::taps(int source, int output, int factor, bool smooth) {
  std::vector<Tap> out(static_cast<size_t>(std::max(output, 0)));
  const int64_t prescaled = static_cast<int64_t>(source) * factor;
  for (int i = 0; i < output; ++i) {
    Tap& t = out[static_cast<size_t>(i)];
    if (!smooth) {
      // The source pixel under the centre of output pixel i.
      t.a = t.b = static_cast<int>(((2 * static_cast<int64_t>(i) + 1) * source) / (2 * static_cast<int64_t>(output)));
      continue;
    }
    // The centre of output pixel i in prescaled pixels, less half a pixel: the prescaled
    // pixel on its left and how far past it the centre lies.
    const int64_t num = (2 * static_cast<int64_t>(i) + 1) * prescaled - output;
    // Source 2, output 5, factor 2 gives prescaled 4 and den 10. For i = 2, num is 15, so left is
    // 1 and w is 128; prescaled pixels 1 and 2 belong to source pixels 0 and 1, which mix evenly.
    const int64_t den = 2 * static_cast<int64_t>(output);
    int64_t left = 0;
    uint32_t w = 0;
    // Near the leading edge the centre can lie before the first prescaled pixel's centre; left and
    // w then stay 0.
    if (num > 0) {
      left = num / den;
      w = static_cast<uint32_t>(((num % den) * 256 + den / 2) / den);
    }
    const int64_t right = std::min(left + 1, prescaled - 1);
    left = std::min(left, prescaled - 1);
    t.a = static_cast<int>(left / factor);
    t.b = static_cast<int>(right / factor);
    // Two prescaled neighbours cut from the same source pixel need no mixing, so only output
    // pixels near a source pixel border blend.
    t.w = t.a == t.b ? 0 : w;
    // The rounded weight can reach 256 once den is 512 or more. The second pixel then counts alone
    // and becomes the single tap, keeping the rule that w = 0 means only a is read.
    if (t.w == 256) {
      t.a = t.b;
      t.w = 0;
    }
  }
  return out;
}

void PictureScaler::configure(int sourceWidth, int sourceHeight, int width, int height, Scaling scaling) {
  source_w_ = sourceWidth;
  source_h_ = sourceHeight;
  scaling_ = scaling;
  // A factor never drops below 1, even when the picture shrinks. For 320 x 200 shown at 1280 x 960
  // both factors are 4; 4 * 200 is not 960, so both axes take the smooth path, though the columns
  // still come out with weight 0.
  const int fx = std::max(1, width / std::max(sourceWidth, 1));
  const int fy = std::max(1, height / std::max(sourceHeight, 1));
  // Sharp at an exact multiple is nearest.
  const bool smooth = scaling == Scaling::SharpBilinear && (fx * sourceWidth != width || fy * sourceHeight != height);
  columns_ = taps(sourceWidth, width, fx, smooth);
  rows_ = taps(sourceHeight, height, fy, smooth);
  row_a_.assign(columns_.size(), 0);
  row_b_.assign(columns_.size(), 0);
}

bool PictureScaler::configuredFor(int sourceWidth, int sourceHeight, int width, int height, Scaling scaling) const {
  return source_w_ == sourceWidth && source_h_ == sourceHeight && static_cast<int>(columns_.size()) == width &&
         static_cast<int>(rows_.size()) == height && scaling_ == scaling;
}

PictureScaler::Span PictureScaler::affected(const std::vector<Tap>& taps, int from, int end) {
  Span span{static_cast<int>(taps.size()), 0};
  if (from >= end) return Span{};
  // Both ends of every tap move forward with the output position.
  for (size_t i = 0; i < taps.size(); ++i) {
    const Tap& t = taps[i];
    // The second pixel counts only when it has weight. With source 2 and output 5 as in taps,
    // source pixel 1 affects outputs 2 to 4, giving the span [2, 5).
    const bool uses = (t.a >= from && t.a < end) || (t.w != 0 && t.b >= from && t.b < end);
    if (!uses) continue;
    span.first = std::min(span.first, static_cast<int>(i));
    span.end = static_cast<int>(i) + 1;
  }
  return span.first < span.end ? span : Span{};
}

void PictureScaler::scale(const uint32_t* source, int x0, int y0, int x1, int y1, uint32_t* out, size_t pitch) const {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, static_cast<int>(columns_.size()));
  y1 = std::min(y1, static_cast<int>(rows_.size()));
  if (x0 >= x1 || y0 >= y1) return;
  const auto across = [&](int sy, uint32_t* row) {
    const uint32_t* s = source + static_cast<size_t>(sy) * source_w_;
    for (int x = x0; x < x1; ++x) {
      const Tap& t = columns_[static_cast<size_t>(x)];
      row[x] = t.w == 0 ? s[t.a] : mix(s[t.a], s[t.b], t.w);
    }
  };
  // The source rows last made across: row_a_ holds have_a, row_b_ holds have_b.
  int have_a = -1;
  // across fills only columns x0 to x1 of the current source, so the cached rows are valid within
  // this call alone and both markers start at -1, which matches no row.
  int have_b = -1;
  for (int y = y0; y < y1; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    if (t.a != have_a) {
      // Going down the picture, the second row of one blend often becomes the first row of the
      // next; swapping the buffers saves making it again.
      if (t.a == have_b) {
        std::swap(row_a_, row_b_);
        std::swap(have_a, have_b);
      } else {
        across(t.a, row_a_.data());
        have_a = t.a;
      }
    }
    uint32_t* line = out + static_cast<size_t>(y) * pitch;
    if (t.w == 0) {
      std::copy(row_a_.begin() + x0, row_a_.begin() + x1, line + x0);
      continue;
    }
    if (t.b != have_b) {
      across(t.b, row_b_.data());
      have_b = t.b;
    }
    for (int x = x0; x < x1; ++x) line[x] = mix(row_a_[static_cast<size_t>(x)], row_b_[static_cast<size_t>(x)], t.w);
  }
}

machine::RgbFrame pictureAsSeen(const machine::RgbFrame& raw, Scaling scaling, int width, int height) {
  machine::RgbFrame seen;
  seen.width = width;
  seen.height = height;
  seen.pixels.assign(static_cast<size_t>(width) * height, 0);
  // An empty picture has no pixels to sample, so the result stays black at the requested size.
  if (raw.width <= 0 || raw.height <= 0) return seen;
  PictureScaler scaler;
  scaler.configure(raw.width, raw.height, width, height,
                   scaling == Scaling::Nearest ? Scaling::Nearest : Scaling::SharpBilinear);
  scaler.scale(raw.pixels.data(), 0, 0, width, height, seen.pixels.data(), static_cast<size_t>(width));
  return seen;
}

}  // namespace vostrakane::host
