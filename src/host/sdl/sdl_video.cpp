#include "host/sdl/sdl_video.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "host/common/screen_picture.h"

namespace vostrakane::host::sdl {

namespace {
constexpr int64_t kLookInterval_ns = 1'000'000;
}  // namespace

SdlVideo::SdlVideo(machine::Machine& machine, const SdlOptions& options, const RealClock& clock)
    : machine_(machine), options_(options), clock_(clock) {
  openWindow();
  present(nullptr);
}

SdlVideo::~SdlVideo() {
  if (under_pointer_ != nullptr) SDL_FreeSurface(under_pointer_);
  if (pointer_texture_ != nullptr) SDL_DestroyTexture(pointer_texture_);
  if (pointer_surface_ != nullptr) SDL_FreeSurface(pointer_surface_);
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (source_ != nullptr) SDL_DestroyTexture(source_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void SdlVideo::openWindow() {
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("cannot start SDL video: ") + SDL_GetError());
  int w = options_.windowWidth;
  int h = options_.windowHeight;
  if (w <= 0 || h <= 0) {
    w = 640;
    h = 480;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      for (int candidate : {720, 960, 1200, 1440}) {
        if (candidate <= usable.h * 9 / 10 && candidate * 4 / 3 <= usable.w) {
          h = candidate;
          w = candidate * 4 / 3;
        }
      }
    }
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("Vostrakane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (window_ == nullptr) throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window_, 320, 240);
  // The picture is small and changes seldom: drawing it in software starts in a fraction
  // of the time a graphics driver takes to load. A renderer asked for by name
  // (SDL_RENDER_DRIVER) or the GPU option takes precedence.
  const char* named = std::getenv("SDL_RENDER_DRIVER");
  if (options_.gpuRenderer || (named != nullptr && std::strcmp(named, "software") != 0)) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  }
  if (renderer_ == nullptr) {
    // The window's own surface, not one a graphics driver would be loaded to provide.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ == nullptr) throw std::runtime_error(std::string("cannot draw in the window: ") + SDL_GetError());
  SDL_RendererInfo info{};
  software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
    refresh_ns_ = 1'000'000'000LL / mode.refresh_rate;
  }
  SDL_StartTextInput();
}

void SdlVideo::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
          SDL_DisplayMode mode{};
          if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
            refresh_ns_ = 1'000'000'000LL / mode.refresh_rate;
          }
          force_redraw_ = true;
          break;
        }
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          force_redraw_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_DEVICE_RESET:
      if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
      if (source_ != nullptr) SDL_DestroyTexture(source_);
      if (pointer_texture_ != nullptr) SDL_DestroyTexture(pointer_texture_);
      prescaled_ = source_ = pointer_texture_ = nullptr;
      source_w_ = source_h_ = prescaled_w_ = prescaled_h_ = 0;
      force_redraw_ = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
      force_redraw_ = true;
      break;
    default:
      break;
  }
}

std::optional<int64_t> SdlVideo::nextFrameDue_ns() const {
  if ((pictureChanged() || force_redraw_) && windowVisible()) return last_present_ns_ + refresh_ns_;
  return std::nullopt;
}

double SdlVideo::outputScale() const {
  int ww = 0;
  int wh = 0;
  int ow = 0;
  int oh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0 || ww <= 0) return 1.0;
  return static_cast<double>(ow) / ww;
}

PictureRect SdlVideo::pictureRectNow() const {
  int ow = 0;
  int oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  const machine::ModeGeometry& g = display().geometry();
  return pictureRect(g.width, g.height, ow, oh, options_.scaling);
}

bool SdlVideo::pictureChanged() const {
  const auto& mouse = machine_.mouse;
  if (display().generation() != shown_generation_) return true;
  if (pointerShown() != shown_pointer_) return true;
  return pointerShown() && (mouse.x() != shown_pointer_x_ || mouse.y() != shown_pointer_y_);
}

bool SdlVideo::windowVisible() const {
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

bool SdlVideo::presentIfDue(bool waiting) {
  const int64_t now = clock_.elapsedNs();
  // Looking at the picture costs a comparison of the whole frame buffer once the program
  // drew, and a program that polls for input may redraw the same picture on every poll.
  // So the picture is looked at once a millisecond at most, and while it waits for input
  // not before a refresh has passed since the last frame (no frame can be shown sooner,
  // and a waiting program's frame is shown as soon as one can be). A change found later
  // counts from the first poll that did not look.
  if (!force_redraw_ && ((waiting && now - last_present_ns_ < refresh_ns_) || now - last_look_ns_ < kLookInterval_ns)) {
    if (unlooked_since_ns_ < 0) unlooked_since_ns_ = now;
    return false;
  }
  last_look_ns_ = now;
  const int64_t unlooked_since = unlooked_since_ns_;
  unlooked_since_ns_ = -1;
  if (!pictureChanged() && !force_redraw_) {
    dirty_since_ns_ = -1;
    return false;
  }
  if (dirty_since_ns_ < 0) dirty_since_ns_ = unlooked_since >= 0 ? unlooked_since : now;
  // A hidden window shows nothing: the picture waits until it is shown again.
  if (!windowVisible()) return false;
  if (now - last_present_ns_ < refresh_ns_) return false;
  // While the program is still drawing, a frame waits for it to finish, or one refresh.
  if (!waiting && now - dirty_since_ns_ < refresh_ns_) return false;
  if (!presentInPlace()) present(nullptr);
  return true;
}

void SdlVideo::makePointerImage() {
  if (pointer_surface_ != nullptr && pointer_image_w_ == frame_.width && pointer_image_h_ == frame_.height) return;
  // The arrow as the mouse driver draws it into a frame of this size, cut out of a frame
  // of a colour it never uses.
  constexpr uint32_t kClear = 0x123456;
  machine::RgbFrame drawn;
  drawn.width = frame_.width;
  drawn.height = frame_.height;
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
  if (pointer_surface_ != nullptr) SDL_FreeSurface(pointer_surface_);
  if (pointer_texture_ != nullptr) SDL_DestroyTexture(pointer_texture_);
  pointer_texture_ = nullptr;
  pointer_surface_ = SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 1), std::max(h, 1), 32, SDL_PIXELFORMAT_ARGB8888);
  if (pointer_surface_ == nullptr) throw std::runtime_error(std::string("cannot make a surface: ") + SDL_GetError());
  SDL_LockSurface(pointer_surface_);
  for (int y = 0; y < pointer_surface_->h; ++y) {
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pointer_surface_->pixels) + y * pointer_surface_->pitch);
    for (int x = 0; x < pointer_surface_->w; ++x) {
      const uint32_t p = x < w && y < h ? drawn.pixels[static_cast<size_t>(y) * drawn.width + x] : kClear;
      row[x] = p == kClear ? 0 : 0xFF000000u | p;
    }
  }
  SDL_UnlockSurface(pointer_surface_);
  SDL_SetSurfaceBlendMode(pointer_surface_, SDL_BLENDMODE_BLEND);
  pointer_image_w_ = frame_.width;
  pointer_image_h_ = frame_.height;
}

SDL_Rect SdlVideo::pointerRect(const PictureRect& rect) const {
  // Where drawPointer puts it in the frame, then as the picture is scaled.
  const auto& mouse = machine_.mouse;
  const int px = static_cast<int>(mouse.x() * (frame_.width / static_cast<double>(machine::kEgaGeometry.width)));
  const int py = static_cast<int>(mouse.y() * (frame_.height / static_cast<double>(machine::kEgaGeometry.height)));
  const auto scaleX = [&](int v) { return static_cast<int>(static_cast<int64_t>(v) * rect.w / frame_.width); };
  const auto scaleY = [&](int v) { return static_cast<int>(static_cast<int64_t>(v) * rect.h / frame_.height); };
  return SDL_Rect{rect.x + scaleX(px), rect.y + scaleY(py), scaleX(px + pointer_surface_->w) - scaleX(px),
                  scaleY(py + pointer_surface_->h) - scaleY(py)};
}

bool SdlVideo::presentInPlace() {
  if (!software_ || under_pointer_ == nullptr || force_redraw_ || pointer_surface_ == nullptr) return false;
  const machine::ModeGeometry& g = display().geometry();
  if (g.width != frame_.width || g.height != frame_.height) return false;
  int ow = 0;
  int oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  if (ow != shown_output_w_ || oh != shown_output_h_) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr || surface->w != under_pointer_->w || surface->h != under_pointer_->h) return false;
  if (!scaler_.configuredFor(frame_.width, frame_.height, shown_rect_.w, shown_rect_.h, options_.scaling)) {
    return false;
  }

  SDL_Rect rects[3];
  int count = 0;
  // A changed picture: the output pixels that depend on the changed source pixels, made
  // again in the kept picture and copied to the window. The display's record says which
  // source pixels changed since the frame shown.
  const machine::PictureChanges changes = display().changesSince(shown_generation_);
  if (changes.generation != shown_generation_) {
    const machine::PixelBox box = changes.colourBox(g);
    if (!box.empty()) {
      display().render(frame_, machine::RowSpan{box.y0, box.y1});
      const PictureScaler::Span columns = scaler_.outputColumns(box.x0, box.x1);
      const PictureScaler::Span rows = scaler_.outputRows(box.y0, box.y1);
      SDL_LockSurface(under_pointer_);
      auto* kept = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(under_pointer_->pixels) +
                                               shown_rect_.y * under_pointer_->pitch) +
                   shown_rect_.x;
      scaler_.scale(frame_.pixels.data(), columns.first, rows.first, columns.end, rows.end, kept,
                    static_cast<size_t>(under_pointer_->pitch / 4));
      SDL_UnlockSurface(under_pointer_);
      SDL_Rect changed{shown_rect_.x + columns.first, shown_rect_.y + rows.first, columns.end - columns.first,
                       rows.end - rows.first};
      SDL_BlitSurface(under_pointer_, &changed, surface, &changed);
      rects[count++] = changed;
    }
    shown_generation_ = changes.generation;
    ++in_place_pictures_;
  }
  if (pointer_shown_rect_.w > 0 && pointer_shown_rect_.h > 0) {
    SDL_Rect old = pointer_shown_rect_;
    SDL_BlitSurface(under_pointer_, &old, surface, &old);
    rects[count++] = pointer_shown_rect_;
  }
  pointer_shown_rect_ = SDL_Rect{0, 0, 0, 0};
  drawPointerOn(surface);
  if (pointer_shown_rect_.w > 0) rects[count++] = pointer_shown_rect_;
  if (count > 0) SDL_UpdateWindowSurfaceRects(window_, rects, count);
  ++in_place_;
  finishPresent();
  return true;
}

void SdlVideo::drawPointerOn(SDL_Surface* surface) {
  pointer_shown_rect_ = SDL_Rect{0, 0, 0, 0};
  if (!pointerShown()) return;
  const SDL_Rect picture{shown_rect_.x, shown_rect_.y, shown_rect_.w, shown_rect_.h};
  SDL_Rect at = pointerRect(shown_rect_);
  SDL_Rect visible{};
  if (SDL_IntersectRect(&at, &picture, &visible) == SDL_TRUE) {
    SDL_SetClipRect(surface, &picture);
    SDL_BlitScaled(pointer_surface_, nullptr, surface, &at);
    SDL_SetClipRect(surface, nullptr);
    pointer_shown_rect_ = visible;
  }
}

uint64_t SdlVideo::renderWholeFrame() {
  const uint64_t generation = display().generation();
  display().render(frame_);
  makePointerImage();
  return generation;
}

bool SdlVideo::presentWholeInSoftware(std::vector<uint32_t>* readBack) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return false;
  const uint64_t generation = renderWholeFrame();
  const PictureRect rect = pictureRect(frame_.width, frame_.height, surface->w, surface->h, options_.scaling);
  if (under_pointer_ == nullptr || under_pointer_->w != surface->w || under_pointer_->h != surface->h) {
    if (under_pointer_ != nullptr) SDL_FreeSurface(under_pointer_);
    under_pointer_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    if (under_pointer_ == nullptr) return false;
  }
  if (!scaler_.configuredFor(frame_.width, frame_.height, rect.w, rect.h, options_.scaling)) {
    scaler_.configure(frame_.width, frame_.height, rect.w, rect.h, options_.scaling);
  }
  SDL_FillRect(under_pointer_, nullptr, 0);
  SDL_LockSurface(under_pointer_);
  auto* kept =
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(under_pointer_->pixels) + rect.y * under_pointer_->pitch) +
      rect.x;
  scaler_.scale(frame_.pixels.data(), 0, 0, rect.w, rect.h, kept, static_cast<size_t>(under_pointer_->pitch / 4));
  SDL_UnlockSurface(under_pointer_);
  SDL_BlitSurface(under_pointer_, nullptr, surface, nullptr);
  shown_rect_ = rect;
  drawPointerOn(surface);
  if (readBack != nullptr) {
    readBack->assign(static_cast<size_t>(surface->w) * surface->h, 0);
    SDL_LockSurface(surface);
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_RGB888, readBack->data(), surface->w * 4);
    SDL_UnlockSurface(surface);
  }
  SDL_UpdateWindowSurface(window_);
  shown_generation_ = generation;
  shown_output_w_ = surface->w;
  shown_output_h_ = surface->h;
  force_redraw_ = false;
  finishPresent();
  return true;
}

void SdlVideo::present(std::vector<uint32_t>* readBack) {
  if (software_ && presentWholeInSoftware(readBack)) return;
  const uint64_t generation = renderWholeFrame();
  const auto& mouse = machine_.mouse;
  if (source_ == nullptr || source_w_ != frame_.width || source_h_ != frame_.height) {
    if (source_ != nullptr) SDL_DestroyTexture(source_);
    source_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frame_.width, frame_.height);
    if (source_ == nullptr) throw std::runtime_error(std::string("cannot make a texture: ") + SDL_GetError());
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    source_w_ = frame_.width;
    source_h_ = frame_.height;
  }
  SDL_UpdateTexture(source_, nullptr, frame_.pixels.data(), frame_.width * 4);

  int ow = 0;
  int oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  const PictureRect rect = pictureRect(frame_.width, frame_.height, ow, oh, options_.scaling);
  const SDL_Rect target{rect.x, rect.y, rect.w, rect.h};
  SDL_Texture* shown = source_;
  if (options_.scaling == Scaling::SharpBilinear) {
    // Whole multiples first, sharp; the rest of the way smoothed.
    const int fx = std::max(1, rect.w / frame_.width);
    const int fy = std::max(1, rect.h / frame_.height);
    if (fx * frame_.width != rect.w || fy * frame_.height != rect.h) {
      const int pw = fx * frame_.width;
      const int ph = fy * frame_.height;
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

  // Software: the scaled picture without the pointer, kept for frames in which only the
  // pointer moves.
  SDL_Surface* surface = software_ ? SDL_GetWindowSurface(window_) : nullptr;
  if (surface != nullptr && SDL_RenderFlush(renderer_) == 0) {
    if (under_pointer_ == nullptr || under_pointer_->w != surface->w || under_pointer_->h != surface->h ||
        under_pointer_->format->format != surface->format->format) {
      if (under_pointer_ != nullptr) SDL_FreeSurface(under_pointer_);
      under_pointer_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, surface->format->format);
    }
    if (under_pointer_ != nullptr) SDL_BlitSurface(surface, nullptr, under_pointer_, nullptr);
  } else if (under_pointer_ != nullptr) {
    SDL_FreeSurface(under_pointer_);
    under_pointer_ = nullptr;
  }

  pointer_shown_rect_ = SDL_Rect{0, 0, 0, 0};
  if (pointerShown()) {
    if (pointer_texture_ == nullptr) {
      pointer_texture_ = SDL_CreateTextureFromSurface(renderer_, pointer_surface_);
      if (pointer_texture_ != nullptr) {
        SDL_SetTextureBlendMode(pointer_texture_, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(pointer_texture_, SDL_ScaleModeNearest);
      }
    }
    const SDL_Rect at = pointerRect(rect);
    SDL_Rect visible{};
    if (pointer_texture_ != nullptr && SDL_IntersectRect(&at, &target, &visible) == SDL_TRUE) {
      SDL_RenderSetClipRect(renderer_, &target);
      SDL_RenderCopy(renderer_, pointer_texture_, nullptr, &at);
      SDL_RenderSetClipRect(renderer_, nullptr);
      pointer_shown_rect_ = visible;
    }
  }
  if (readBack != nullptr) {
    readBack->assign(static_cast<size_t>(ow) * oh, 0);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, readBack->data(), ow * 4);
  }
  SDL_RenderPresent(renderer_);

  shown_generation_ = generation;
  shown_rect_ = rect;
  shown_output_w_ = ow;
  shown_output_h_ = oh;
  force_redraw_ = false;
  finishPresent();
}

void SdlVideo::finishPresent() {
  const auto& mouse = machine_.mouse;
  shown_pointer_ = pointerShown();
  shown_pointer_x_ = mouse.x();
  shown_pointer_y_ = mouse.y();
  dirty_since_ns_ = -1;
  last_present_ns_ = clock_.elapsedNs();
  ++presents_;
  if (options_.onPresent) options_.onPresent();
}

machine::RgbFrame SdlVideo::presentAndReadBack() {
  machine::RgbFrame out;
  SDL_GetRendererOutputSize(renderer_, &out.width, &out.height);
  present(&out.pixels);
  return out;
}

void SdlVideo::saveScreenshot() {
  namespace fs = std::filesystem;
  fs::path directory = options_.screenshotDirectory;
  std::error_code ec;
  if (directory.empty()) {
    const char* home = std::getenv("HOME");
    if (home != nullptr && fs::is_directory(fs::path(home) / "Pictures", ec)) {
      directory = fs::path(home) / "Pictures";
    } else {
      directory = fs::current_path(ec);
    }
  }
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  fs::path file = directory / (std::string("vostrakane-") + stamp + ".png");
  for (int n = 2; fs::exists(file, ec); ++n) {
    file = directory / (std::string("vostrakane-") + stamp + "-" + std::to_string(n) + ".png");
  }
  machine::RgbFrame picture;
  // What the window shows: while the other seat holds the screen, the veil and not the
  // board behind it.
  if (instead_ != nullptr) {
    instead_->render(picture);
  } else {
    renderScreen(machine_, picture);
  }
  if (writePng(file, picture)) {
    say("Screenshot saved to " + file.string());
  } else {
    std::fprintf(stderr, "vostrakane: cannot save a screenshot to %s\n", file.string().c_str());
  }
}

void SdlVideo::showInstead(const machine::DisplayAdapter* display) {
  if (display == instead_) return;
  instead_ = display;
  // Another picture: drawn whole at the next frame, which is due at once.
  shown_generation_ = 0;
  force_redraw_ = true;
}

void SdlVideo::toggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  force_redraw_ = true;
}

void SdlVideo::say(const std::string& text) const {
  if (options_.notice) {
    options_.notice(text);
  } else {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  }
}

}  // namespace vostrakane::host::sdl
