#pragma once
// A short message over the window's picture for a moment: the volume after F9, F10 or
// F11, where a screenshot went. It is drawn on the window only, over the scaled picture,
// in the PC's own 8x16 characters; the machine's screen, and so every screenshot and
// snapshot, never holds it.

#include <SDL.h>

#include <cstdint>
#include <string>

namespace vostrakane::host::sdl {

class NoticeOverlay {
 public:
  static constexpr int64_t kShown_ns = 2'000'000'000;

  ~NoticeOverlay();
  // The renderer is about to go: its texture with it.
  void forgetTexture();

  // Shows `text` (one line; longer ones are cut) from `now_ns` for kShown_ns.
  void show(const std::string& text, int64_t now_ns);
  bool visible(int64_t now_ns) const { return until_ns_ > now_ns; }
  // When the notice goes, while it is shown.
  int64_t until_ns() const { return until_ns_; }
  const std::string& text() const { return text_; }

  // The time of the frame being presented: whether the notice is drawn in it.
  void setFrameTime(int64_t now_ns) { frame_ns_ = now_ns; }
  bool inFrame() const { return visible(frame_ns_); }
  // Draws it, in the frame it is in, at the bottom of an output area of width x height:
  // into a surface (software) or with a renderer.
  void drawOn(SDL_Surface* surface);
  void drawWith(SDL_Renderer* renderer, int width, int height);

 private:
  // The notice at `scale` window pixels per character pixel, ARGB.
  SDL_Surface* image(int scale);
  static int scaleFor(int width, int height);
  SDL_Rect placeFor(int width, int height, const SDL_Surface* picture) const;

  std::string text_;
  int64_t until_ns_ = 0;
  int64_t frame_ns_ = 0;
  SDL_Surface* image_ = nullptr;
  int image_scale_ = 0;
  SDL_Texture* texture_ = nullptr;
  SDL_Renderer* texture_renderer_ = nullptr;
};

}  // namespace vostrakane::host::sdl
