/*
 * Runs a host on SDL's driver settings for tests and feeds it made-up input through SDL's own
 * event queue. The push functions only queue events; the host sees them when it next takes what is
 * pending, for instance in poll(). Building a window makes the host, binds it to the platform and
 * then empties the queue, so events must be pushed after that.
 */
#include "sdl_test_support.h"

#include <cstdlib>
#include <cstring>

#include "support/folders.h"

namespace vostrakane::testing {

namespace {
// Run directly (not through ctest) the tests still need no display.
const bool kDrivers = [] {
  // The 0 keeps a value already in the environment, so a driver chosen by whoever runs the tests
  // wins.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  return true;
}();
}  // namespace

SdlWindow::SdlWindow(host::sdl::SdlOptions options, int width, int height) {
  (void)kDrivers;
  // The two arguments replace whatever size the options carried.
  options.windowWidth = width;
  options.windowHeight = height;
  host = std::make_unique<host::sdl::SdlHost>(machine, options);
  platform::bind({&machine, host.get(), gameDirectory(), {}});
  // Whatever the window system said at start-up is taken before the test's events.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

SdlWindow::~SdlWindow() {
  // The platform holds a bare pointer to the host, so it lets go before the host is destroyed.
  platform::unbind();
  host.reset();
}

void pushKey(SDL_Scancode code, bool down, uint16_t mod, const char* text) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
  if (text != nullptr) pushText(text);
}

void tapKey(SDL_Scancode code, uint16_t mod, const char* text) {
  // The text is queued between press and release.
  pushKey(code, true, mod, text);
  pushKey(code, false, mod);
}

void pushText(const std::string& text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The event starts zeroed and one byte is held back, so the text stays terminated; what does not
  // fit is dropped.
  std::strncpy(e.text.text, text.c_str(), sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

void pushMotion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

void pushButton(uint8_t button, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

void pushQuit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

}  // namespace vostrakane::testing
