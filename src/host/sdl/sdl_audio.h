#pragma once
// The window host's sound: an SDL audio device whose thread pulls the machine's mixer.
// Without a device the game runs silent and says so once.
//
// The stream plays a lead behind the real time that the machine clock follows: a device
// buffer, the card's refill interval and a little room for the program's thread to wake.
// So what the mixer renders has been delivered by the devices (the card's bytes taken,
// the program's writes stamped) before the device asks for it, and an effect is heard
// within two buffers of its start. The stream runs at the device's pace and is put back
// to the lead when it drifts outside its bounds; the sources render on without a break
// when it is.

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "host/sdl/real_clock.h"
#include "machine/machine.h"

namespace vostrakane::host::sdl {

class SdlAudio {
 public:
  // Hears the mix as the device plays it, on the audio thread: interleaved stereo frames
  // at 48000 Hz (nothing is heard while the device runs at another rate).
  using Tap = std::function<void(std::span<const int16_t>)>;

  // Opens the device and starts it; on failure stays closed. `clock` is the real time the
  // machine clock follows.
  SdlAudio(machine::Machine& machine, const RealClock& clock, Tap tap = {});
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool isOpen() const { return device_ != 0; }
  // How far the stream plays behind the real time, in nanoseconds: its aim and bounds.
  int64_t lead_ns() const { return lead_ns_; }
  int64_t shortestLead_ns() const { return shortest_lead_ns_; }
  int64_t longestLead_ns() const { return longest_lead_ns_; }

 private:
  static void callback(void* self, Uint8* stream, int length);

  machine::Machine& machine_;
  const RealClock& clock_;
  Tap tap_;
  SDL_AudioDeviceID device_ = 0;
  int rate_hz_ = 48000;
  int buffer_frames_ = 480;
  int64_t lead_ns_ = 0;
  int64_t shortest_lead_ns_ = 0;
  int64_t longest_lead_ns_ = 0;
  // On the audio thread: whether the last mix left every source quiet, and the mixer's
  // count of activities before it.
  bool quiet_ = false;
  uint64_t quiet_since_ = 0;
};

}  // namespace vostrakane::host::sdl
