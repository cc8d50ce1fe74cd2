/*
 * Draws frames into the SDL window surface, whole or as a few rectangles. presentWhole scales the
 * picture into kept_, copies it to the window, and draws the pointer and the notice on the window
 * alone. presentChanges builds on what that left behind: kept_, the scaler's set-up, the picture's
 * place and the pointer's rectangle. A whole frame must therefore come first, and again whenever
 * presentChanges returns false.
 */
#include "host/sdl/software_presenter.h"

namespace vostrakane::host::sdl {

namespace {

// The picture's first pixel in a surface of 32-bit pixels.
uint32_t* pictureOrigin(SDL_Surface* surface, const PictureRect& rect) {
  // The pitch is in bytes, so the row is added to a byte pointer and x only after the cast: y 10,
  // x 5 and pitch 2560 give byte 25620.
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + rect.y * surface->pitch) + rect.x;
}

}  // namespace

// Only kept_ is ours to free; the window surface belongs to SDL.
SoftwarePresenter::~SoftwarePresenter() {
  if (kept_ != nullptr) SDL_FreeSurface(kept_);
}

bool SoftwarePresenter::presentWhole(const machine::RgbFrame& frame, Scaling scaling, const PointerState& pointer,
                                     std::vector<uint32_t>* readBack) {
  // Cleared first and set again at the end, so a failure in between leaves no half-made picture
  // for presentChanges to build on.
  kept_valid_ = false;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return false;
  const PictureRect rect = pictureRect(frame.width, frame.height, surface->w, surface->h, scaling);
  if (kept_ == nullptr || kept_->w != surface->w || kept_->h != surface->h) {
    if (kept_ != nullptr) SDL_FreeSurface(kept_);
    kept_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    if (kept_ == nullptr) return false;
  }
  if (!scaler_.configuredFor(frame.width, frame.height, rect.w, rect.h, scaling)) {
    scaler_.configure(frame.width, frame.height, rect.w, rect.h, scaling);
  }
  // Blackens the borders, which the scaler does not write.
  SDL_FillRect(kept_, nullptr, 0);
  SDL_LockSurface(kept_);
  scaler_.scale(frame.pixels.data(), 0, 0, rect.w, rect.h, pictureOrigin(kept_, rect),
                static_cast<size_t>(kept_->pitch / 4));
  SDL_UnlockSurface(kept_);
  SDL_BlitSurface(kept_, nullptr, surface, nullptr);
  pointer_rect_ = pointer_.drawOn(surface, pointer, rect);
  notice_.drawOn(surface);
  if (readBack != nullptr) {
    // Read after the pointer and notice are drawn, so both are in it, and converted because the
    // window's format may differ.
    readBack->assign(static_cast<size_t>(surface->w) * surface->h, 0);
    SDL_LockSurface(surface);
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_RGB888, readBack->data(), surface->w * 4);
    SDL_UnlockSurface(surface);
  }
  SDL_UpdateWindowSurface(window_);
  shown_rect_ = rect;
  shown_frame_w_ = frame.width;
  shown_frame_h_ = frame.height;
  kept_valid_ = true;
  return true;
}

bool SoftwarePresenter::canPresentChanges(int frameWidth, int frameHeight, Scaling scaling) const {
  // While a notice is over the picture every frame is presented whole, the notice on top.
  return kept_valid_ && !notice_.inFrame() && frameWidth == shown_frame_w_ && frameHeight == shown_frame_h_ &&
         scaler_.configuredFor(frameWidth, frameHeight, shown_rect_.w, shown_rect_.h, scaling);
}

bool SoftwarePresenter::presentChanges(const machine::RgbFrame& frame, const machine::PixelBox& changed,
                                       const PointerState& pointer) {
  if (!kept_valid_ || frame.width != shown_frame_w_ || frame.height != shown_frame_h_) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  // After a resize the two surfaces no longer match, and only presentWhole makes kept_ anew.
  if (surface == nullptr || surface->w != kept_->w || surface->h != kept_->h) return false;
  // At most three: the changed picture, the pointer's old place and its new one.
  SDL_Rect rects[3];
  int count = 0;
  // A changed picture: the output pixels that depend on the changed source pixels, made
  // again in the kept picture and copied to the window.
  if (!changed.empty()) {
    const PictureScaler::Span columns = scaler_.outputColumns(changed.x0, changed.x1);
    const PictureScaler::Span rows = scaler_.outputRows(changed.y0, changed.y1);
    SDL_LockSurface(kept_);
    scaler_.scale(frame.pixels.data(), columns.first, rows.first, columns.end, rows.end,
                  pictureOrigin(kept_, shown_rect_), static_cast<size_t>(kept_->pitch / 4));
    SDL_UnlockSurface(kept_);
    // The spans count from the picture's corner, so its place in the window is added: columns 10
    // to 30 with the picture at x 40 give x 50, width 20.
    SDL_Rect picture{shown_rect_.x + columns.first, shown_rect_.y + rows.first, columns.end - columns.first,
                     rows.end - rows.first};
    SDL_BlitSurface(kept_, &picture, surface, &picture);
    rects[count++] = picture;
  }
  // The pointer: the kept picture back under its old place, then drawn at its new one.
  if (pointer_rect_.w > 0 && pointer_rect_.h > 0) {
    // A copy, since SDL_BlitSurface writes the clipped rectangle back into its destination
    // argument. This must follow the update of kept_, or old pixels would return under the
    // pointer.
    SDL_Rect old = pointer_rect_;
    SDL_BlitSurface(kept_, &old, surface, &old);
    rects[count++] = pointer_rect_;
  }
  pointer_rect_ = pointer_.drawOn(surface, pointer, shown_rect_);
  if (pointer_rect_.w > 0) rects[count++] = pointer_rect_;
  if (count > 0) SDL_UpdateWindowSurfaceRects(window_, rects, count);
  return true;
}

}  // namespace vostrakane::host::sdl
