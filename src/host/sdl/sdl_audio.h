#pragma once
// The window host's sound: an SDL audio device whose thread pulls the machine's mixer.
// Without a device the game runs silent and says so once.

#include <SDL.h>

#include "machine/machine.h"

namespace vostrakane::host::sdl {

class SdlAudio {
 public:
  // Opens the device and starts it; on failure stays closed.
  explicit SdlAudio(machine::Machine& machine);
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool isOpen() const { return device_ != 0; }

 private:
  static void callback(void* self, Uint8* stream, int length);

  machine::Machine& machine_;
  SDL_AudioDeviceID device_ = 0;
  int rate_hz_ = 48000;
};

}  // namespace vostrakane::host::sdl
