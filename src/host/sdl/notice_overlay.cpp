#include "host/sdl/notice_overlay.h"

#include <algorithm>
#include <vector>

#include "machine/character_generator.h"

namespace vostrakane::host::sdl {

namespace {

constexpr size_t kLongest = 76;  // characters
constexpr int kPadding = 6;      // character pixels around the text
constexpr uint32_t kBackground = 0xD0000000u;
constexpr uint32_t kInk = 0xFFFFFF55u;  // bright yellow

}  // namespace

NoticeOverlay::~NoticeOverlay() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (image_ != nullptr) SDL_FreeSurface(image_);
}

void NoticeOverlay::forgetTexture() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
}

void NoticeOverlay::show(const std::string& text, int64_t now_ns) {
  text_ = text.size() > kLongest ? text.substr(0, kLongest - 3) + "..." : text;
  until_ns_ = now_ns + kShown_ns;
  if (image_ != nullptr) SDL_FreeSurface(image_);
  image_ = nullptr;
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
}

int NoticeOverlay::scaleFor(int width, int height) {
  // About the size of the game's own text: 80 columns across a 4:3 picture.
  const int across = std::min(width, height * 4 / 3);
  return std::max(1, across / 640);
}

SDL_Surface* NoticeOverlay::image(int scale) {
  if (image_ != nullptr && image_scale_ == scale) return image_;
  if (image_ != nullptr) SDL_FreeSurface(image_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  std::vector<uint8_t> characters;
  // ASCII as it is; each other character (its UTF-8 lead byte) as '?'.
  for (const char c : text_) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) characters.push_back(byte);
    if (byte >= 0xC0) characters.push_back('?');
  }
  const int w = (static_cast<int>(characters.size()) * 8 + 2 * kPadding) * scale;
  const int h = (16 + 2 * kPadding) * scale;
  image_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  image_scale_ = scale;
  if (image_ == nullptr) return nullptr;
  SDL_LockSurface(image_);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image_->pixels) + y * image_->pitch);
    const int gy = y / scale - kPadding;
    for (int x = 0; x < w; ++x) {
      const int gx = x / scale - kPadding;
      uint32_t p = kBackground;
      if (gy >= 0 && gy < 16 && gx >= 0 && gx < static_cast<int>(characters.size()) * 8) {
        const uint8_t bits = machine::glyph8x16(characters[static_cast<size_t>(gx / 8)])[gy];
        if (bits & (0x80 >> (gx % 8))) p = kInk;
      }
      row[x] = p;
    }
  }
  SDL_UnlockSurface(image_);
  SDL_SetSurfaceBlendMode(image_, SDL_BLENDMODE_BLEND);
  return image_;
}

SDL_Rect NoticeOverlay::placeFor(int width, int height, const SDL_Surface* picture) const {
  // Centred, a little above the bottom edge.
  const int w = std::min(picture->w, width);
  return SDL_Rect{(width - w) / 2, std::max(0, height - picture->h - picture->h / 2), w, picture->h};
}

void NoticeOverlay::drawOn(SDL_Surface* surface) {
  if (!inFrame() || surface == nullptr) return;
  SDL_Surface* picture = image(scaleFor(surface->w, surface->h));
  if (picture == nullptr) return;
  SDL_Rect at = placeFor(surface->w, surface->h, picture);
  SDL_BlitSurface(picture, nullptr, surface, &at);
}

void NoticeOverlay::drawWith(SDL_Renderer* renderer, int width, int height) {
  if (!inFrame()) return;
  SDL_Surface* picture = image(scaleFor(width, height));
  if (picture == nullptr) return;
  if (texture_ == nullptr || texture_renderer_ != renderer) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTextureFromSurface(renderer, picture);
    texture_renderer_ = renderer;
    if (texture_ == nullptr) return;
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
  }
  const SDL_Rect at = placeFor(width, height, picture);
  SDL_Rect source{0, 0, at.w, at.h};
  SDL_RenderCopy(renderer, texture_, &source, &at);
}

}  // namespace vostrakane::host::sdl
