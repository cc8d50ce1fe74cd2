#include "host/sdl/sdl_audio.h"

#include <cstdio>

namespace vostrakane::host::sdl {

namespace {

void saySilent() { std::fprintf(stderr, "vostrakane: no audio device (%s); the game runs silent\n", SDL_GetError()); }

}  // namespace

void SdlAudio::callback(void* self, Uint8* stream, int length) {
  auto* audio = static_cast<SdlAudio*>(self);
  auto& mixer = audio->machine_.audio;
  // The stream follows the machine clock: what the program did at a machine time is heard
  // about one buffer later. When the device's clock and the machine's drift apart by more
  // than a few buffers (a stall, a slow start), the stream jumps back to the clock.
  const int64_t now = audio->machine_now_ns_.load(std::memory_order_acquire);
  const int64_t slack = 4LL * audio->buffer_frames_ * 1'000'000'000LL / audio->rate_hz_;
  const int64_t streamTime = mixer.streamTime_ns();
  if (streamTime < now - slack || streamTime > now + slack) mixer.setStreamTime_ns(now);
  mixer.mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 4, audio->rate_hz_);
  if (audio->tap_ && audio->rate_hz_ == 48000) {
    audio->tap_({reinterpret_cast<const int16_t*>(stream), static_cast<size_t>(length) / 2});
  }
}

SdlAudio::SdlAudio(machine::Machine& machine, Tap tap) : machine_(machine), tap_(std::move(tap)) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    saySilent();
    return;
  }
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  // 10 ms: SDL's dummy driver paces its callbacks in whole milliseconds, and 512 frames
  // would drain the stream about 7% fast there.
  want.samples = 480;
  want.callback = callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  rate_hz_ = want.freq;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    saySilent();
    return;
  }
  // Rates other than the two usual ones are left to SDL to convert.
  rate_hz_ = (have.freq == 44100 || have.freq == 48000) ? have.freq : 48000;
  if (rate_hz_ != have.freq) {
    SDL_CloseAudioDevice(device_);
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      saySilent();
      return;
    }
  }
  buffer_frames_ = have.samples > 0 ? have.samples : want.samples;
  machine_now_ns_.store(machine_.clock.now_ns(), std::memory_order_release);
  machine_.audio.setStreamTime_ns(machine_.clock.now_ns());
  machine_.audio.setActive(true);
  SDL_PauseAudioDevice(device_, 0);
}

SdlAudio::~SdlAudio() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    machine_.audio.setActive(false);
  }
}

}  // namespace vostrakane::host::sdl
