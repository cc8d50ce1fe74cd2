#pragma once
// A window on SDL's offscreen driver with the machine bound to the platform, and
// synthetic window events.

#include <SDL.h>

#include <memory>
#include <string>

#include "host/sdl/sdl_host.h"
#include "machine/machine.h"
#include "platform/host.h"

namespace vostrakane::testing {

class SdlWindow {
 public:
  explicit SdlWindow(host::sdl::SdlOptions options = {}, int width = 640, int height = 480);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  machine::Machine machine;
  std::unique_ptr<host::sdl::SdlHost> host;

  // One poll of the program with nothing else to do: the host takes the pending events.
  void poll() { host->tick(platform::Activity::InputWait); }
};

void pushKey(SDL_Scancode code, bool down, uint16_t mod = KMOD_NONE, const char* text = nullptr);
// Press (with the text the layout types, if any) and release.
void tapKey(SDL_Scancode code, uint16_t mod = KMOD_NONE, const char* text = nullptr);
void pushText(const std::string& text);
void pushMotion(int x, int y);
void pushButton(uint8_t button, bool down, int x, int y);
void pushQuit();

}  // namespace vostrakane::testing
