#include "host/sdl/renderer_presenter.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vostrakane::host::sdl {

RendererPresenter::~RendererPresenter() {
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (source_ != nullptr) SDL_DestroyTexture(source_);
}

void RendererPresenter::forgetTextures() {
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (source_ != nullptr) SDL_DestroyTexture(source_);
  prescaled_ = source_ = nullptr;
  source_w_ = source_h_ = prescaled_w_ = prescaled_h_ = 0;
  pointer_.forgetTexture();
  notice_.forgetTexture();
}

void RendererPresenter::present(const machine::RgbFrame& frame, Scaling scaling, const PointerState& pointer,
                                std::vector<uint32_t>* readBack) {
  if (source_ == nullptr || source_w_ != frame.width || source_h_ != frame.height) {
    if (source_ != nullptr) SDL_DestroyTexture(source_);
    source_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
    if (source_ == nullptr) throw std::runtime_error(std::string("cannot make a texture: ") + SDL_GetError());
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    source_w_ = frame.width;
    source_h_ = frame.height;
  }
  SDL_UpdateTexture(source_, nullptr, frame.pixels.data(), frame.width * 4);

  int ow = 0;
  int oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  const PictureRect rect = pictureRect(frame.width, frame.height, ow, oh, scaling);
  const SDL_Rect target{rect.x, rect.y, rect.w, rect.h};
  SDL_Texture* shown = source_;
  if (scaling == Scaling::SharpBilinear) {
    // Whole multiples first, sharp; the rest of the way smoothed.
    const int fx = std::max(1, rect.w / frame.width);
    const int fy = std::max(1, rect.h / frame.height);
    if (fx * frame.width != rect.w || fy * frame.height != rect.h) {
      const int pw = fx * frame.width;
      const int ph = fy * frame.height;
      if (prescaled_ == nullptr || prescaled_w_ != pw || prescaled_h_ != ph) {
        if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, pw, ph);
        prescaled_w_ = pw;
        prescaled_h_ = ph;
        if (prescaled_ != nullptr) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
      }
      if (prescaled_ != nullptr && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
        SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        shown = prescaled_;
      }
    }
  }
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, shown, nullptr, &target);
  pointer_.drawWith(renderer_, pointer, rect);
  notice_.drawWith(renderer_, ow, oh);
  if (readBack != nullptr) {
    readBack->assign(static_cast<size_t>(ow) * oh, 0);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, readBack->data(), ow * 4);
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace vostrakane::host::sdl
