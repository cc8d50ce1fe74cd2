#pragma once
// The screen's picture scaled in software (the window's, a screenshot's, the runner's
// pictures as seen), an output pixel from known source pixels: each
// output column takes one or two source columns, each output row one or two source rows,
// with fixed weights. So any rectangle of the output can be made again alone and comes
// out exactly as the whole picture scaled at once.
//
// Nearest and Integer take the source pixel under the output pixel's centre. Sharp scales
// by whole multiples first (nearest) and the rest of the way linearly: an output pixel
// mixes the two prescaled pixels on either side of its centre, rows and columns apart.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace vostrakane::host {

enum class Scaling {
  SharpBilinear,  // nearest to a whole multiple, then smoothed to the 4:3 size (the default)
  Nearest,        // nearest neighbour straight to the 4:3 size
  Integer,        // whole multiples of the picture's pixels, as near 4:3 as they allow
};

class PictureScaler {
 public:
  // A picture of sourceWidth x sourceHeight shown as width x height.
  void configure(int sourceWidth, int sourceHeight, int width, int height, Scaling scaling);
  bool configuredFor(int sourceWidth, int sourceHeight, int width, int height, Scaling scaling) const;

  // The output rows [first, end) that depend on source rows [y0, y1); the same for columns.
  struct Span {
    int first = 0;
    int end = 0;
  };
  Span outputRows(int y0, int y1) const { return affected(rows_, y0, y1); }
  Span outputColumns(int x0, int x1) const { return affected(columns_, x0, x1); }

  // Writes the output pixels [x0, x1) x [y0, y1) of `source` (0x00RRGGBB, row after row)
  // to `out`, where output pixel (x, y) goes to out[y * pitch + x].
  void scale(const uint32_t* source, int x0, int y0, int x1, int y1, uint32_t* out, size_t pitch) const;

 private:
  struct Tap {
    int a = 0;       // the first source pixel
    int b = 0;       // the second
    uint32_t w = 0;  // the second's weight of 256
  };
  static std::vector<Tap> taps(int source, int output, int factor, bool smooth);
  static Span affected(const std::vector<Tap>& taps, int from, int end);

  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  int source_w_ = 0;
  int source_h_ = 0;
  Scaling scaling_ = Scaling::SharpBilinear;
  mutable std::vector<uint32_t> row_a_;
  mutable std::vector<uint32_t> row_b_;
};

// The size of the picture as a player sees it, at 4:3: screenshots, and the runner's
// pictures as seen.
inline constexpr int kSeenWidth = 1280;
inline constexpr int kSeenHeight = 960;

// The raw picture scaled to width x height as the window scales it: sharp (or nearest,
// when that is the player's choice; integer scaling would not fill a 4:3 picture).
machine::RgbFrame pictureAsSeen(const machine::RgbFrame& raw, Scaling scaling, int width = kSeenWidth,
                                int height = kSeenHeight);

}  // namespace vostrakane::host
