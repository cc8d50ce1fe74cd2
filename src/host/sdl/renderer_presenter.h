#pragma once
// The window's picture drawn through an SDL renderer (the graphics driver's, or SDL's
// own software one when the window has no surface of its own): the frame as a texture,
// scaled by the renderer (Sharp: whole multiples into a texture of its own, the rest of
// the way smoothed), the pointer over it. Every frame is presented whole.

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/sdl/notice_overlay.h"
#include "host/sdl/picture_layout.h"
#include "host/sdl/pointer_sprite.h"
#include "machine/display_adapter.h"

namespace vostrakane::host::sdl {

class RendererPresenter {
 public:
  RendererPresenter(SDL_Renderer* renderer, PointerSprite& pointer, NoticeOverlay& notice)
      : renderer_(renderer), pointer_(pointer), notice_(notice) {}
  ~RendererPresenter();
  RendererPresenter(const RendererPresenter&) = delete;
  RendererPresenter& operator=(const RendererPresenter&) = delete;

  // The whole frame with the pointer over it; with `readBack`, the renderer's output
  // after it (0x00RRGGBB). Throws std::runtime_error when it cannot make its texture.
  void present(const machine::RgbFrame& frame, Scaling scaling, const PointerState& pointer,
               std::vector<uint32_t>* readBack);
  // The renderer's textures are gone (a device reset): made again at the next frame.
  void forgetTextures();

 private:
  SDL_Renderer* renderer_;
  PointerSprite& pointer_;
  NoticeOverlay& notice_;
  SDL_Texture* source_ = nullptr;     // the frame at its own size
  SDL_Texture* prescaled_ = nullptr;  // Sharp: the frame at whole multiples
  int source_w_ = 0;
  int source_h_ = 0;
  int prescaled_w_ = 0;
  int prescaled_h_ = 0;
};

}  // namespace vostrakane::host::sdl
