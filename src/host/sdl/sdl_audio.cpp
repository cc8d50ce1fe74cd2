#include "host/sdl/sdl_audio.h"

#include <cstdio>

namespace vostrakane::host::sdl {

namespace {

void saySilent() { std::fprintf(stderr, "vostrakane: no audio device (%s); the game runs silent\n", SDL_GetError()); }

}  // namespace

void SdlAudio::callback(void* self, Uint8* stream, int length) {
  auto* audio = static_cast<SdlAudio*>(self);
  audio->machine_.audio.mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 4, audio->rate_hz_);
}

SdlAudio::SdlAudio(machine::Machine& machine) : machine_(machine) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    saySilent();
    return;
  }
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;  // about 10 ms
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
  SDL_PauseAudioDevice(device_, 0);
}

SdlAudio::~SdlAudio() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

}  // namespace vostrakane::host::sdl
