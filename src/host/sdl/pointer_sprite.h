#pragma once
// The mouse pointer over the window's picture: its image, made from the arrow the mouse
// driver draws, at the resolution of the picture, and the one place where it is put and
// drawn over a scaled picture, in a surface (software) or through a renderer.

#include <SDL.h>

#include "host/sdl/picture_layout.h"

namespace vostrakane::host::sdl {

// The machine's pointer: shown or not, and where, in EGA coordinates (as the mouse
// driver keeps it in every mode).
struct PointerState {
  bool shown = false;
  int x = -1;
  int y = -1;
  friend bool operator==(const PointerState&, const PointerState&) = default;
};

class PointerSprite {
 public:
  PointerSprite() = default;
  ~PointerSprite();
  PointerSprite(const PointerSprite&) = delete;
  PointerSprite& operator=(const PointerSprite&) = delete;

  // Makes the image for a picture of this size, when it has not one of that size yet.
  // Throws std::runtime_error when SDL cannot make it.
  void prepare(int pictureWidth, int pictureHeight);

  // Draws the pointer over the picture that lies at `picture` in `surface` (clipped to
  // it); the rectangle of the output it covers, empty when it is hidden or outside.
  SDL_Rect drawOn(SDL_Surface* surface, const PointerState& pointer, const PictureRect& picture) const;
  // The same through a renderer, whose output holds the picture at `picture`.
  SDL_Rect drawWith(SDL_Renderer* renderer, const PointerState& pointer, const PictureRect& picture);
  // The renderer's textures are gone (a device reset): the next draw makes its own again.
  void forgetTexture();

 private:
  // Where the image goes in the output for the picture at `picture` (`at`), and the part
  // of it over the picture (`visible`); false when it is hidden or none is over it.
  bool placeOver(const PointerState& pointer, const PictureRect& picture, SDL_Rect& at, SDL_Rect& visible) const;

  SDL_Surface* image_ = nullptr;    // transparent around the arrow
  SDL_Texture* texture_ = nullptr;  // the image, for the renderer
  int picture_w_ = 0;               // the picture size the image was made for
  int picture_h_ = 0;
};

}  // namespace vostrakane::host::sdl
