#pragma once
// The window's icon: the 64x64 application icon the build makes from the logo.

#include <SDL.h>

#include <cstdint>

namespace vostrakane::host::sdl {

// Made at build time (make_icons --source): 0x00RRGGBB a pixel, row after row.
extern const int kWindowIconSize;
extern const uint32_t kWindowIcon[];

// Gives the window the icon (_NET_WM_ICON on X11).
void setWindowIcon(SDL_Window* window);

}  // namespace vostrakane::host::sdl
