#pragma once
// The window host's sound: an SDL audio device whose thread pulls the machine's mixer.
// Without a device the game runs silent and says so once.

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "machine/machine.h"

namespace vostrakane::host::sdl {

class SdlAudio {
 public:
  // Hears the mix as the device plays it, on the audio thread: interleaved stereo frames
  // at 48000 Hz (nothing is heard while the device runs at another rate).
  using Tap = std::function<void(std::span<const int16_t>)>;

  // Opens the device and starts it; on failure stays closed.
  explicit SdlAudio(machine::Machine& machine, Tap tap = {});
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool isOpen() const { return device_ != 0; }
  // The machine clock as the program's thread moved it: the stream is kept near it.
  void followClock(int64_t now_ns) { machine_now_ns_.store(now_ns, std::memory_order_release); }

 private:
  static void callback(void* self, Uint8* stream, int length);

  machine::Machine& machine_;
  Tap tap_;
  SDL_AudioDeviceID device_ = 0;
  int rate_hz_ = 48000;
  int buffer_frames_ = 512;
  std::atomic<int64_t> machine_now_ns_{0};
};

}  // namespace vostrakane::host::sdl
