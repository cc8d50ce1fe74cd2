#pragma once
// Where the picture goes in the window: a 4:3 picture, as a monitor showed every mode,
// letter-boxed in the window's output area; and the way back from a window position to
// a pixel of the 640x350 screen the mouse driver reports in.

#include <string_view>

#include "host/common/picture_scaler.h"

namespace vostrakane::host::sdl {

// "sharp", "nearest", "integer" (any case); SharpBilinear for anything else.
Scaling scalingFromName(std::string_view name);

struct PictureRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const PictureRect&) const = default;
};

// The rectangle the picture (source width x height) fills in an output area.
PictureRect pictureRect(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight, Scaling scaling);

// The whole multiples of the source pixels used in Integer scaling (and as the prescale
// of SharpBilinear): x and y factors.
struct Factors {
  int x = 1;
  int y = 1;
};
Factors integerFactors(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight);

struct ScreenPoint {
  int x = 0;
  int y = 0;
  bool inside = false;  // the position lies on the picture
};
// A position in the output area to a pixel of the 640x350 screen, clamped to it.
ScreenPoint screenPointFor(double outputX, double outputY, const PictureRect& picture);

// Where the picture lies in the window, for what maps window positions onto it (the
// input); the window's picture answers it.
class PicturePlacement {
 public:
  virtual ~PicturePlacement() = default;
  // Where the picture lies in the renderer's output.
  virtual PictureRect pictureRectNow() const = 0;
  // Window coordinates to renderer output coordinates (they differ on high-density
  // displays).
  virtual double outputScale() const = 0;
};

}  // namespace vostrakane::host::sdl
