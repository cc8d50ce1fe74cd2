#include "host/sdl/window_icon.h"

namespace vostrakane::host::sdl {

void setWindowIcon(SDL_Window* window) {
  // SDL copies the pixels; the surface only lends them for the call.
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(kWindowIcon), kWindowIconSize, kWindowIconSize, 32,
                                         kWindowIconSize * 4, SDL_PIXELFORMAT_RGB888);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace vostrakane::host::sdl
