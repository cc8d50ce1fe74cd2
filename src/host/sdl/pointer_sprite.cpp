#include "host/sdl/pointer_sprite.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "machine/machine.h"

namespace vostrakane::host::sdl {

PointerSprite::~PointerSprite() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (image_ != nullptr) SDL_FreeSurface(image_);
}

void PointerSprite::prepare(int pictureWidth, int pictureHeight) {
  if (image_ != nullptr && picture_w_ == pictureWidth && picture_h_ == pictureHeight) return;
  // The arrow as the mouse driver draws it into a frame of this size, cut out of a frame
  // of a colour it never uses.
  constexpr uint32_t kClear = 0x123456;
  machine::RgbFrame drawn;
  drawn.width = pictureWidth;
  drawn.height = pictureHeight;
  drawn.pixels.assign(static_cast<size_t>(drawn.width) * drawn.height, kClear);
  machine::MouseDriver::drawPointer(drawn, 0, 0);
  int w = 0;
  int h = 0;
  for (int y = 0; y < drawn.height; ++y) {
    for (int x = 0; x < drawn.width; ++x) {
      if (drawn.pixels[static_cast<size_t>(y) * drawn.width + x] != kClear) {
        w = std::max(w, x + 1);
        h = std::max(h, y + 1);
      }
    }
  }
  if (image_ != nullptr) SDL_FreeSurface(image_);
  forgetTexture();
  image_ = SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 1), std::max(h, 1), 32, SDL_PIXELFORMAT_ARGB8888);
  if (image_ == nullptr) throw std::runtime_error(std::string("cannot make a surface: ") + SDL_GetError());
  SDL_LockSurface(image_);
  for (int y = 0; y < image_->h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image_->pixels) + y * image_->pitch);
    for (int x = 0; x < image_->w; ++x) {
      const uint32_t p = x < w && y < h ? drawn.pixels[static_cast<size_t>(y) * drawn.width + x] : kClear;
      row[x] = p == kClear ? 0 : 0xFF000000u | p;
    }
  }
  SDL_UnlockSurface(image_);
  SDL_SetSurfaceBlendMode(image_, SDL_BLENDMODE_BLEND);
  picture_w_ = pictureWidth;
  picture_h_ = pictureHeight;
}

void PointerSprite::forgetTexture() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
}

bool PointerSprite::placeOver(const PointerState& pointer, const PictureRect& picture, SDL_Rect& at,
                              SDL_Rect& visible) const {
  visible = SDL_Rect{0, 0, 0, 0};
  if (!pointer.shown || image_ == nullptr) return false;
  // Where drawPointer puts it in the frame, then as the picture is scaled.
  const int px = static_cast<int>(pointer.x * (picture_w_ / static_cast<double>(machine::kEgaGeometry.width)));
  const int py = static_cast<int>(pointer.y * (picture_h_ / static_cast<double>(machine::kEgaGeometry.height)));
  const auto scaleX = [&](int v) { return static_cast<int>(static_cast<int64_t>(v) * picture.w / picture_w_); };
  const auto scaleY = [&](int v) { return static_cast<int>(static_cast<int64_t>(v) * picture.h / picture_h_); };
  at = SDL_Rect{picture.x + scaleX(px), picture.y + scaleY(py), scaleX(px + image_->w) - scaleX(px),
                scaleY(py + image_->h) - scaleY(py)};
  const SDL_Rect area{picture.x, picture.y, picture.w, picture.h};
  if (SDL_IntersectRect(&at, &area, &visible) == SDL_TRUE) return true;
  visible = SDL_Rect{0, 0, 0, 0};
  return false;
}

SDL_Rect PointerSprite::drawOn(SDL_Surface* surface, const PointerState& pointer, const PictureRect& picture) const {
  SDL_Rect at{};
  SDL_Rect visible{};
  if (!placeOver(pointer, picture, at, visible)) return visible;
  const SDL_Rect area{picture.x, picture.y, picture.w, picture.h};
  SDL_SetClipRect(surface, &area);
  SDL_BlitScaled(image_, nullptr, surface, &at);
  SDL_SetClipRect(surface, nullptr);
  return visible;
}

SDL_Rect PointerSprite::drawWith(SDL_Renderer* renderer, const PointerState& pointer, const PictureRect& picture) {
  if (!pointer.shown || image_ == nullptr) return SDL_Rect{0, 0, 0, 0};
  if (texture_ == nullptr) {
    texture_ = SDL_CreateTextureFromSurface(renderer, image_);
    if (texture_ == nullptr) return SDL_Rect{0, 0, 0, 0};
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  }
  SDL_Rect at{};
  SDL_Rect visible{};
  if (!placeOver(pointer, picture, at, visible)) return visible;
  const SDL_Rect area{picture.x, picture.y, picture.w, picture.h};
  SDL_RenderSetClipRect(renderer, &area);
  SDL_RenderCopy(renderer, texture_, nullptr, &at);
  SDL_RenderSetClipRect(renderer, nullptr);
  return visible;
}

}  // namespace vostrakane::host::sdl
