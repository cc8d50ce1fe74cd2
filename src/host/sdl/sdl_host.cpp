#include "host/sdl/sdl_host.h"

#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "host/headless/headless_host.h"
#include "host/sdl/external_terminal.h"

namespace vostrakane::host::sdl {

namespace {

constexpr int64_t kMillisecond_ns = 1'000'000;
// Events are taken at most this often while the program is busy.
constexpr int64_t kPumpInterval_ns = kMillisecond_ns;
// After input reached the machine, the program polls this many times with nothing new
// before the host sleeps again: a loop that reads the mouse and then the keys sees a
// click or a key before the next sleep.
constexpr int kQuietPolls = 16;
// The longest sleep; a button change waits this long at most for the program to read it.
constexpr int64_t kLongestSleep_ns = 250 * kMillisecond_ns;
constexpr int64_t kButtonPatience_ns = 250 * kMillisecond_ns;
// While an external program runs the host looks at it at least this often.
constexpr int64_t kTerminalCheck_ns = 50 * kMillisecond_ns;

bool truthy(const std::string& value) {
  std::string v;
  for (char c : value) v.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return v == "1" || v == "yes" || v == "on" || v == "true";
}

std::string lookup(const std::map<std::string, std::string>& environment, const std::string& name) {
  const auto it = environment.find(name);
  return it == environment.end() ? std::string() : it->second;
}

void audioCallback(void* userdata, Uint8* stream, int length) {
  auto* feed = static_cast<AudioFeed*>(userdata);
  // The stream follows the machine clock: what the program did at a machine time is heard
  // about one buffer later. When the device's clock and the machine's drift apart by more
  // than a few buffers (a stall, a slow start), the stream jumps back to the clock.
  const int64_t now = feed->machine_now_ns.load(std::memory_order_acquire);
  const int64_t slack = 4LL * feed->buffer_frames * 1'000'000'000LL / feed->rate_hz;
  const int64_t streamTime = feed->mixer->streamTime_ns();
  if (streamTime < now - slack || streamTime > now + slack) feed->mixer->setStreamTime_ns(now);
  feed->mixer->mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 4, feed->rate_hz);
}

int vtermModifiers(uint16_t mod) {
  int m = VTERM_MOD_NONE;
  if (mod & KMOD_SHIFT) m |= VTERM_MOD_SHIFT;
  if (mod & KMOD_CTRL) m |= VTERM_MOD_CTRL;
  if (mod & KMOD_ALT) m |= VTERM_MOD_ALT;
  return m;
}

// Decodes UTF-8 text; malformed bytes are skipped.
std::vector<char32_t> codePoints(const char* text) {
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    char32_t c = *p;
    int extra = 0;
    if (c >= 0xF0) {
      c &= 0x07;
      extra = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      extra = 1;
    } else if (c >= 0x80) {
      ++p;
      continue;
    }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      if ((*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (*p & 0x3F);
      ++p;
    }
    if (ok) out.push_back(c);
  }
  return out;
}

}  // namespace

SdlOptions optionsFromEnvironment(const std::map<std::string, std::string>& environment) {
  SdlOptions options;
  options.scaling = scalingFromName(lookup(environment, "VOSTRAKANE_SCALE"));
  options.fullscreen = truthy(lookup(environment, "VOSTRAKANE_FULLSCREEN"));
  const std::string arrows = lookup(environment, "VOSTRAKANE_ARROWS");
  options.arrowsAsKeypad = arrows == "keypad" || arrows == "numpad" || truthy(arrows);
  options.screenshotDirectory = lookup(environment, "VOSTRAKANE_SCREENSHOTS");
  options.gpuRenderer = lookup(environment, "VOSTRAKANE_RENDERER") == "gpu";
  return options;
}

// ---------------------------------------------------------------------------------------
// Set-up

SdlHost::SdlHost(machine::Machine& machine, SdlOptions options)
    : machine_(machine), options_(std::move(options)), start_(std::chrono::steady_clock::now()) {
  // The time of day from the real clock, once; from here the machine clock follows the
  // real time elapsed.
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  const auto sinceSecond = std::chrono::system_clock::now().time_since_epoch() % std::chrono::seconds(1);
  machine_.clock.setTimeOfDay(local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                              std::chrono::duration<double>(sinceSecond).count());
  openWindow();
  present(nullptr);
  if (options_.audio) openAudio();
}

SdlHost::~SdlHost() {
  if (audio_device_ != 0) {
    SDL_CloseAudioDevice(audio_device_);
    machine_.audio.setActive(false);
  }
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (source_ != nullptr) SDL_DestroyTexture(source_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
}

void SdlHost::openWindow() {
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
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
    refresh_ns_ = 1'000'000'000LL / mode.refresh_rate;
  }
  wake_event_ = SDL_RegisterEvents(1);
  SDL_StartTextInput();
}

void SdlHost::openAudio() {
  audio_tried_ = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "vostrakane: no audio device (%s); the game runs silent\n", SDL_GetError());
    return;
  }
  AudioFeed& feed = *audio_feed_;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 480;  // about 10 ms
  want.callback = audioCallback;
  want.userdata = audio_feed_.get();
  SDL_AudioSpec have{};
  feed.mixer = &machine_.audio;
  feed.rate_hz = want.freq;
  audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (audio_device_ == 0) {
    std::fprintf(stderr, "vostrakane: no audio device (%s); the game runs silent\n", SDL_GetError());
    return;
  }
  // Rates other than the two usual ones are left to SDL to convert.
  feed.rate_hz = (have.freq == 44100 || have.freq == 48000) ? have.freq : 48000;
  if (feed.rate_hz != have.freq) {
    SDL_CloseAudioDevice(audio_device_);
    audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_device_ == 0) {
      std::fprintf(stderr, "vostrakane: no audio device (%s); the game runs silent\n", SDL_GetError());
      return;
    }
  }
  feed.buffer_frames = have.samples > 0 ? have.samples : want.samples;
  feed.machine_now_ns.store(machine_.clock.now_ns(), std::memory_order_release);
  machine_.audio.setStreamTime_ns(machine_.clock.now_ns());
  machine_.audio.setActive(true);
  SDL_PauseAudioDevice(audio_device_, 0);
}

// ---------------------------------------------------------------------------------------
// Ticks, events and sleeping

int64_t SdlHost::elapsedNs() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
}

void SdlHost::advanceClock() {
  machine_.clock.advanceTo(elapsedNs());
  audio_feed_->machine_now_ns.store(machine_.clock.now_ns(), std::memory_order_release);
}

void SdlHost::tick(platform::Activity activity) {
  advanceClock();
  const int64_t now = machine_.clock.now_ns();
  const bool waiting = activity == platform::Activity::InputWait;
  bool delivered = false;
  if (waiting || now - last_pump_ns_ >= kPumpInterval_ns) {
    delivered = pumpEvents();
  } else if (!button_changes_.empty()) {
    applyButtonChanges();
  }
  presentIfDue(waiting);
  if (activity == platform::Activity::DeviceWait) {
    // Only time changes what the program waits for: sleep until the next deadline.
    if (const auto deadline = machine_.clock.nextDeadline(); deadline && *deadline > machine_.clock.now_ns()) {
      sleepUntilSomethingHappens();
      presentIfDue(false);
    }
    return;
  }
  if (!waiting) return;
  if (delivered) {
    quiet_polls_ = 0;
    return;
  }
  if (++quiet_polls_ < kQuietPolls) return;
  const bool woken = sleepUntilSomethingHappens();
  if (pumpEvents() || woken) quiet_polls_ = 0;
  presentIfDue(true);
}

bool SdlHost::pumpEvents() {
  delivered_ = false;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) handleEvent(event);
  last_pump_ns_ = elapsedNs();
  applyButtonChanges();
  return delivered_;
}

void SdlHost::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      windowClosed();
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          windowClosed();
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
      prescaled_ = source_ = nullptr;
      source_w_ = source_h_ = prescaled_w_ = prescaled_h_ = 0;
      force_redraw_ = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
      force_redraw_ = true;
      break;
    case SDL_KEYDOWN: {
      // The character the host's layout gives for the key comes as the next event.
      SDL_Event next;
      SDL_Event text;
      const char* typed = nullptr;
      if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT &&
          SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1) {
        typed = text.text.text;
      }
      handleKey(event.key, typed);
      break;
    }
    case SDL_KEYUP:
      handleKey(event.key, nullptr);
      break;
    case SDL_TEXTINPUT:
      if (terminal_ != nullptr && !holding_) {
        for (char32_t c : codePoints(event.text.text)) terminal_->sendCharacter(c, VTERM_MOD_NONE);
      }
      break;
    case SDL_MOUSEMOTION:
      moveMouse(event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      moveMouse(event.button.x, event.button.y);
      uint16_t bit = 0;
      if (event.button.button == SDL_BUTTON_LEFT) bit = 1;
      if (event.button.button == SDL_BUTTON_RIGHT) bit = 2;
      if (event.button.button == SDL_BUTTON_MIDDLE) bit = 4;
      if (bit == 0) break;
      const uint16_t state = event.type == SDL_MOUSEBUTTONDOWN ? static_cast<uint16_t>(button_state_ | bit)
                                                               : static_cast<uint16_t>(button_state_ & ~bit);
      if (state != button_state_) {
        button_state_ = state;
        button_changes_.push_back(state);
      }
      break;
    }
    default:
      break;
  }
}

void SdlHost::applyButtonChanges() {
  while (!button_changes_.empty()) {
    // Each change stays until the program has read it, so that a click it polls for is
    // never lost between two reads; a program that does not read the mouse has it later.
    if (button_unread_ && machine_.mouse.readCount() == reads_at_button_change_ &&
        elapsedNs() - button_change_ns_ < kButtonPatience_ns) {
      return;
    }
    machine_.mouse.setButtons(button_changes_.front());
    button_changes_.pop_front();
    reads_at_button_change_ = machine_.mouse.readCount();
    button_change_ns_ = elapsedNs();
    button_unread_ = true;
    delivered_ = true;
  }
}

void SdlHost::moveMouse(int windowX, int windowY) {
  const double scale = outputScale();
  const ScreenPoint point = screenPointFor((windowX + 0.5) * scale, (windowY + 0.5) * scale, pictureRectNow());
  if (point.x != machine_.mouse.x() || point.y != machine_.mouse.y()) {
    machine_.mouse.moveTo(point.x, point.y);
    delivered_ = true;
  }
  // Over the picture the machine's pointer stands for the host's.
  if (point.inside != host_cursor_hidden_) {
    SDL_ShowCursor(point.inside ? SDL_DISABLE : SDL_ENABLE);
    host_cursor_hidden_ = point.inside;
  }
}

bool SdlHost::sleepUntilSomethingHappens() {
  const int64_t now = elapsedNs();
  int64_t until = now + kLongestSleep_ns;
  if (const auto deadline = machine_.clock.nextDeadline()) until = std::min(until, *deadline);
  if ((pictureChanged() || force_redraw_) && windowVisible()) until = std::min(until, last_present_ns_ + refresh_ns_);
  if (!button_changes_.empty()) until = std::min(until, button_change_ns_ + kButtonPatience_ns);
  if (terminal_ != nullptr) until = std::min(until, now + kTerminalCheck_ns);
  const int64_t wait_ns = until - now;
  if (wait_ns <= 0) return false;
  const int wait_ms = static_cast<int>((wait_ns + kMillisecond_ns - 1) / kMillisecond_ns);
  SDL_Event event;
  delivered_ = false;
  if (SDL_WaitEventTimeout(&event, wait_ms) == 1) handleEvent(event);
  advanceClock();
  return delivered_;
}

// ---------------------------------------------------------------------------------------
// Keyboard

void SdlHost::pressPc(PcKey key) { machine_.keyboard.press(key.scan, key.extended); }
void SdlHost::releasePc(PcKey key) { machine_.keyboard.release(key.scan, key.extended); }

void SdlHost::syncModifiers(uint16_t mod) {
  auto& keyboard = machine_.keyboard;
  using K = machine::Keyboard;
  const uint8_t flags = keyboard.shiftFlags();
  auto align = [&](bool want, bool have, PcKey key) {
    if (want && !have) pressPc(key);
    if (!want && have) releasePc(key);
  };
  align((mod & KMOD_LSHIFT) != 0, (flags & K::kLeftShift) != 0, {0x2A, false});
  align((mod & KMOD_RSHIFT) != 0, (flags & K::kRightShift) != 0, {0x36, false});
  // The machine holds each Ctrl and Alt key on its own: a release the window never saw
  // lets go of both.
  auto alignPair = [&](bool want, bool have, uint8_t scan, bool rightOnly) {
    if (want && !have) pressPc({scan, rightOnly});
    if (!want && have) {
      releasePc({scan, false});
      releasePc({scan, true});
    }
  };
  alignPair((mod & KMOD_CTRL) != 0, (flags & K::kCtrl) != 0, 0x1D, (mod & KMOD_CTRL) == KMOD_RCTRL);
  alignPair((mod & KMOD_ALT) != 0, (flags & K::kAlt) != 0, 0x38, (mod & KMOD_ALT) == KMOD_RALT);
}

void SdlHost::handleKey(const SDL_KeyboardEvent& key, const char* text) {
  const SDL_Scancode code = key.keysym.scancode;
  const uint16_t mod = key.keysym.mod;
  const bool down = key.state == SDL_PRESSED;
  // The host's own keys never reach the machine, their releases neither.
  if (down) {
    if (code == SDL_SCANCODE_PRINTSCREEN) {
      if (key.repeat == 0) saveScreenshot();
      swallowed_.push_back(code);
      return;
    }
    if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT) != 0) {
      if (key.repeat == 0) toggleFullscreen();
      swallowed_.push_back(code);
      return;
    }
  } else {
    const auto it = std::find(swallowed_.begin(), swallowed_.end(), code);
    if (it != swallowed_.end()) {
      std::erase(swallowed_, code);
      return;
    }
  }
  const auto pc = pcKeyFor(code, options_.arrowsAsKeypad);
  const bool lockKey = code == SDL_SCANCODE_NUMLOCKCLEAR || code == SDL_SCANCODE_CAPSLOCK ||
                       code == SDL_SCANCODE_SCROLLLOCK;
  if (holding_ || terminal_ != nullptr) {
    // Releases of keys the machine saw go down still reach it, so that no key stays held.
    if (!down) {
      const auto it = held_.find(code);
      if (it != held_.end()) {
        releasePc(it->second);
        held_.erase(it);
      }
    }
    if (holding_) {
      if (down && !isModifier(code) && !lockKey) hold_key_seen_ = true;
      return;
    }
    if (down) handleTerminalKey(key, text);
    return;
  }
  auto& keyboard = machine_.keyboard;
  keyboard.setLocks((mod & KMOD_NUM) != 0, (mod & KMOD_CAPS) != 0);
  if (down) {
    if (!isModifier(code)) syncModifiers(mod);
    if (!pc) return;
    PcKey sent = *pc;
    const bool padKey = code >= SDL_SCANCODE_KP_DIVIDE && code <= SDL_SCANCODE_KP_PERIOD;
    // A digit the host's layout types (with Shift on some layouts) arrives as that digit.
    if (text != nullptr && text[0] >= '0' && text[0] <= '9' && text[1] == '\0' && !padKey &&
        machine::Keyboard::translate(pc->scan, pc->extended, keyboard.shiftFlags()).ascii != text[0]) {
      sent = digitKey(text[0]);
      const uint8_t shifts = keyboard.shiftFlags() & (machine::Keyboard::kLeftShift | machine::Keyboard::kRightShift);
      if (shifts & machine::Keyboard::kLeftShift) releasePc({0x2A, false});
      if (shifts & machine::Keyboard::kRightShift) releasePc({0x36, false});
      pressPc(sent);
      if (shifts & machine::Keyboard::kLeftShift) pressPc({0x2A, false});
      if (shifts & machine::Keyboard::kRightShift) pressPc({0x36, false});
    } else {
      pressPc(sent);
    }
    held_[code] = sent;
  } else {
    const auto it = held_.find(code);
    if (it != held_.end()) {
      releasePc(it->second);
      held_.erase(it);
    } else if (pc) {
      releasePc(*pc);
    }
  }
  // A modifier's own event comes with the host's state after it: the others follow.
  if (isModifier(code)) syncModifiers(mod);
  keyboard.setLocks((mod & KMOD_NUM) != 0, (mod & KMOD_CAPS) != 0);
  delivered_ = true;
}

void SdlHost::handleTerminalKey(const SDL_KeyboardEvent& key, const char* text) {
  const int mods = vtermModifiers(key.keysym.mod);
  const SDL_Scancode code = key.keysym.scancode;
  int vkey = VTERM_KEY_NONE;
  switch (code) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: vkey = VTERM_KEY_ENTER; break;
    case SDL_SCANCODE_BACKSPACE: vkey = VTERM_KEY_BACKSPACE; break;
    case SDL_SCANCODE_TAB: vkey = VTERM_KEY_TAB; break;
    case SDL_SCANCODE_ESCAPE: vkey = VTERM_KEY_ESCAPE; break;
    case SDL_SCANCODE_UP: vkey = VTERM_KEY_UP; break;
    case SDL_SCANCODE_DOWN: vkey = VTERM_KEY_DOWN; break;
    case SDL_SCANCODE_LEFT: vkey = VTERM_KEY_LEFT; break;
    case SDL_SCANCODE_RIGHT: vkey = VTERM_KEY_RIGHT; break;
    case SDL_SCANCODE_INSERT: vkey = VTERM_KEY_INS; break;
    case SDL_SCANCODE_DELETE: vkey = VTERM_KEY_DEL; break;
    case SDL_SCANCODE_HOME: vkey = VTERM_KEY_HOME; break;
    case SDL_SCANCODE_END: vkey = VTERM_KEY_END; break;
    case SDL_SCANCODE_PAGEUP: vkey = VTERM_KEY_PAGEUP; break;
    case SDL_SCANCODE_PAGEDOWN: vkey = VTERM_KEY_PAGEDOWN; break;
    default:
      if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) vkey = VTERM_KEY_FUNCTION(1 + (code - SDL_SCANCODE_F1));
      break;
  }
  if (vkey != VTERM_KEY_NONE) {
    terminal_->sendKey(vkey, mods);
    return;
  }
  if (text != nullptr) {
    for (char32_t c : codePoints(text)) terminal_->sendCharacter(c, VTERM_MOD_NONE);
    return;
  }
  // Ctrl and Alt with a key give no text: the key's character with the modifier.
  const SDL_Keycode sym = key.keysym.sym;
  if ((mods & (VTERM_MOD_CTRL | VTERM_MOD_ALT)) != 0 && sym > 0 && sym < 0x7F) {
    terminal_->sendCharacter(static_cast<uint32_t>(sym), mods & (VTERM_MOD_CTRL | VTERM_MOD_ALT));
  }
}

// ---------------------------------------------------------------------------------------
// The picture

double SdlHost::outputScale() const {
  int ww = 0;
  int wh = 0;
  int ow = 0;
  int oh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0 || ww <= 0) return 1.0;
  return static_cast<double>(ow) / ww;
}

PictureRect SdlHost::pictureRectNow() const {
  int ow = 0;
  int oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  int w = 640;
  int h = 400;
  switch (machine_.display.mode()) {
    case machine::VideoMode::Ega:
      h = 350;
      break;
    case machine::VideoMode::Vga:
      w = 320;
      h = 200;
      break;
    case machine::VideoMode::Text:
      break;
  }
  return pictureRect(w, h, ow, oh, options_.scaling);
}

bool SdlHost::pictureChanged() const {
  const auto& mouse = machine_.mouse;
  if (machine_.display.generation() != shown_generation_) return true;
  if (mouse.pointerShown() != shown_pointer_) return true;
  return mouse.pointerShown() && (mouse.x() != shown_pointer_x_ || mouse.y() != shown_pointer_y_);
}

bool SdlHost::windowVisible() const {
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

bool SdlHost::presentIfDue(bool waiting) {
  if (!pictureChanged() && !force_redraw_) {
    dirty_since_ns_ = -1;
    return false;
  }
  const int64_t now = elapsedNs();
  if (dirty_since_ns_ < 0) dirty_since_ns_ = now;
  // A hidden window shows nothing: the picture waits until it is shown again.
  if (!windowVisible()) return false;
  if (now - last_present_ns_ < refresh_ns_) return false;
  // While the program is still drawing, a frame waits for it to finish, or one refresh.
  if (!waiting && now - dirty_since_ns_ < refresh_ns_) return false;
  present(nullptr);
  return true;
}

void SdlHost::present(std::vector<uint32_t>* readBack) {
  const uint64_t generation = machine_.display.generation();
  machine_.display.render(frame_);
  const auto& mouse = machine_.mouse;
  if (mouse.pointerShown()) machine::MouseDriver::drawPointer(frame_, mouse.x(), mouse.y());
  if (source_ == nullptr || source_w_ != frame_.width || source_h_ != frame_.height) {
    if (source_ != nullptr) SDL_DestroyTexture(source_);
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frame_.width,
                                frame_.height);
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
  if (readBack != nullptr) {
    readBack->assign(static_cast<size_t>(ow) * oh, 0);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, readBack->data(), ow * 4);
  }
  SDL_RenderPresent(renderer_);

  shown_generation_ = generation;
  shown_pointer_ = mouse.pointerShown();
  shown_pointer_x_ = mouse.x();
  shown_pointer_y_ = mouse.y();
  force_redraw_ = false;
  dirty_since_ns_ = -1;
  last_present_ns_ = elapsedNs();
  ++presents_;
  if (options_.onPresent) options_.onPresent();
}

machine::RgbFrame SdlHost::presentAndReadBack() {
  machine::RgbFrame out;
  SDL_GetRendererOutputSize(renderer_, &out.width, &out.height);
  present(&out.pixels);
  return out;
}

void SdlHost::saveScreenshot() {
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
  machine_.display.render(picture);
  const auto& mouse = machine_.mouse;
  if (mouse.pointerShown()) machine::MouseDriver::drawPointer(picture, mouse.x(), mouse.y());
  if (headless::writePng(file, picture)) {
    say("Screenshot saved to " + file.string());
  } else {
    std::fprintf(stderr, "vostrakane: cannot save a screenshot to %s\n", file.string().c_str());
  }
}

void SdlHost::toggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  force_redraw_ = true;
}

void SdlHost::say(const std::string& text) const {
  if (options_.notice) {
    options_.notice(text);
  } else {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  }
}

void SdlHost::windowClosed() const { throw platform::ProgramEnd{platform::EndReason::WindowClosed, "window closed"}; }

void SdlHost::trace(std::string_view event) { (void)event; }

// ---------------------------------------------------------------------------------------
// Holding a message, and external programs

void SdlHost::holdForKey() {
  struct Reset {
    SdlHost* host;
    ~Reset() { host->holding_ = false; }
  } reset{this};
  holding_ = true;
  hold_key_seen_ = false;
  if (options_.onHold) options_.onHold();
  while (!hold_key_seen_) {
    advanceClock();
    pumpEvents();
    if (hold_key_seen_) break;
    presentIfDue(true);
    sleepUntilSomethingHappens();
  }
}

void SdlHost::holdUntilKeyOrClose() {
  try {
    holdForKey();
  } catch (const platform::ProgramEnd&) {
    // The window was closed: that ends the hold too.
  }
}

platform::ExternalResult SdlHost::runCommand(const std::vector<std::string>& argv,
                                             const std::filesystem::path& directory) {
  platform::ExternalResult result;
  const uint32_t wake = wake_event_;
  ExternalTerminal terminal([wake] {
    SDL_Event event{};
    event.type = wake;
    SDL_PushEvent(&event);
  });
  const int error = terminal.start(argv, directory);
  if (error != 0) {
    result.started = false;
    result.outOfMemory = error == ENOMEM || error == EAGAIN;
    return result;
  }
  result.started = true;
  struct Reset {
    SdlHost* host;
    ~Reset() { host->terminal_ = nullptr; }
  } reset{this};
  terminal_ = &terminal;
  auto& display = machine_.display;
  terminal.renderInto(display, true);
  for (;;) {
    advanceClock();
    pumpEvents();
    if (terminal.pump()) terminal.renderInto(display, true);
    if (terminal.finished()) break;
    presentIfDue(true);
    sleepUntilSomethingHappens();
  }
  result.exitStatus = terminal.exitStatus();
  if (result.exitStatus != 0) {
    // The program could not run or failed: what it said stays until a key press.
    terminal.showLocally("\r\n\x1b[0mPress a key to go back to the game.");
    terminal.renderInto(display, false);
    holdForKey();
  } else {
    terminal.renderInto(display, false);
  }
  return result;
}

}  // namespace vostrakane::host::sdl
