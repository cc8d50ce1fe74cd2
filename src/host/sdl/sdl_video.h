#pragma once
// The window host's picture: the window, scaling and presenting, and screenshots.
//
// A frame is presented only when the picture changed (or the window needs it drawn
// again), at most once per display refresh; while the program is still drawing, a frame
// waits for it to finish, or one refresh.
//
// The mouse pointer is drawn over the scaled picture, from a small image of its own: a
// picture is scaled only when it changed. In software the window's picture is kept
// without the pointer and scaled by our own scaler, whose output pixels depend on known
// source pixels: a frame puts back the kept picture under the pointer's old place, scales
// again only the output pixels that depend on source pixels that changed, draws the
// pointer at its new place and hands the window just those rectangles.

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "host/sdl/picture_layout.h"
#include "host/sdl/picture_scaler.h"
#include "host/sdl/real_clock.h"
#include "host/sdl/sdl_options.h"
#include "machine/machine.h"

namespace vostrakane::host::sdl {

class SdlVideo {
 public:
  // Opens the window and its renderer and shows the first frame. Throws
  // std::runtime_error when SDL or the window cannot be set up.
  SdlVideo(machine::Machine& machine, const SdlOptions& options, const RealClock& clock);
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  // Window and renderer events (size, exposure, display, device resets).
  void handleEvent(const SDL_Event& event);

  // Presents when a frame is due; `waiting`: the program polls for input. True when it did.
  bool presentIfDue(bool waiting);
  // When the next frame is due, if one is waiting to be shown.
  std::optional<int64_t> nextFrameDue_ns() const;

  // Presents at once and reads the whole output area back, 0x00RRGGBB.
  machine::RgbFrame presentAndReadBack();
  // Where the picture lies in the renderer's output.
  PictureRect pictureRectNow() const;
  // Window coordinates to renderer output coordinates (they differ on high-density
  // displays).
  double outputScale() const;
  uint64_t presentCount() const { return presents_; }
  // Of those, the frames redrawn in place (software): only the pointer and the part of
  // the picture that changed; and of these, the ones in which the picture changed.
  uint64_t inPlaceCount() const { return in_place_; }
  uint64_t inPlacePictureCount() const { return in_place_pictures_; }
  SDL_Window* window() const { return window_; }

  // Shows `display` instead of the machine's (the veil while the other seat holds the
  // screen; no pointer over it), or the machine's again with null.
  void showInstead(const machine::DisplayAdapter* display);

  void saveScreenshot();
  void toggleFullscreen();
  // A message for the player.
  void say(const std::string& text) const;

 private:
  void openWindow();
  bool pictureChanged() const;
  bool windowVisible() const;
  void present(std::vector<uint32_t>* readBack);
  // Software: redraws in the window's surface only what changed, the pointer's old and
  // new rectangles and the part of the picture that changed. False when that cannot be
  // done (then the whole frame is presented).
  bool presentInPlace();
  // Software: the whole frame scaled into the kept picture and the window's surface.
  // False when the window has no surface.
  bool presentWholeInSoftware(std::vector<uint32_t>* readBack);
  // The whole picture into frame_, with the pointer's image for its size; returns the
  // display's generation it shows.
  uint64_t renderWholeFrame();
  // Draws the pointer over the picture in `surface` and notes where.
  void drawPointerOn(SDL_Surface* surface);
  // Where the pointer image goes in the output, for the picture at `rect`.
  SDL_Rect pointerRect(const PictureRect& rect) const;
  void makePointerImage();
  void finishPresent();

  // The picture shown: the machine's, or one shown instead.
  const machine::DisplayAdapter& display() const { return instead_ != nullptr ? *instead_ : machine_.display; }
  bool pointerShown() const { return instead_ == nullptr && machine_.mouse.pointerShown(); }

  machine::Machine& machine_;
  const machine::DisplayAdapter* instead_ = nullptr;
  const SdlOptions& options_;
  const RealClock& clock_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;
  SDL_Texture* prescaled_ = nullptr;
  int source_w_ = 0;
  int source_h_ = 0;
  int prescaled_w_ = 0;
  int prescaled_h_ = 0;
  machine::RgbFrame frame_;
  bool software_ = false;
  // The pointer's image at the picture's resolution (transparent around the arrow).
  SDL_Surface* pointer_surface_ = nullptr;
  SDL_Texture* pointer_texture_ = nullptr;
  int pointer_image_w_ = 0;  // the frame size the image was made for
  int pointer_image_h_ = 0;
  // Software: the window's picture as the last frame left it, without the pointer
  // (0x00RRGGBB), and the rectangle the pointer covers.
  SDL_Surface* under_pointer_ = nullptr;
  PictureScaler scaler_;
  SDL_Rect pointer_shown_rect_{0, 0, 0, 0};
  PictureRect shown_rect_{};
  int shown_output_w_ = 0;
  int shown_output_h_ = 0;

  int64_t last_present_ns_ = -1'000'000'000;
  int64_t refresh_ns_ = 16'666'667;
  int64_t dirty_since_ns_ = -1;
  int64_t unlooked_since_ns_ = -1;
  int64_t last_look_ns_ = -1'000'000'000;  // the first poll since the last look at the picture
  uint64_t shown_generation_ = 0;
  bool shown_pointer_ = false;
  int shown_pointer_x_ = -1;
  int shown_pointer_y_ = -1;
  bool force_redraw_ = true;
  uint64_t presents_ = 0;
  uint64_t in_place_ = 0;
  uint64_t in_place_pictures_ = 0;
};

}  // namespace vostrakane::host::sdl
