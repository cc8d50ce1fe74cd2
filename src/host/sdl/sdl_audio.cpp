#include "host/sdl/sdl_audio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vostrakane::host::sdl {

namespace {

// Room for the program's thread to wake and deliver.
constexpr int64_t kWakeRoom_ns = 2'000'000;
// The longest the device's thread sleeps at a time while nothing sounds.
constexpr int64_t kLongestSleep_ns = 250'000'000;

void saySilent() { std::fprintf(stderr, "vostrakane: no audio device (%s); the game runs silent\n", SDL_GetError()); }

}  // namespace

void SdlAudio::callback(void* self, Uint8* stream, int length) {
  auto* audio = static_cast<SdlAudio*>(self);
  auto& mixer = audio->machine_.audio;
  // The last buffer left every source quiet and nothing new came since, so this one is
  // silence. The device's thread sleeps here, before handing it over, until the program
  // plays something, rather than mix silence a hundred times a second (SDL's own pause
  // would keep it waking). The buffer after it puts the stream back to its lead, so a
  // sound that woke it is heard as soon as it would have been. The thread holds SDL's
  // lock on the device meanwhile, so it wakes now and then all the same, for whatever in
  // SDL may wait for that lock.
  if (audio->quiet_ && mixer.activity() == audio->quiet_since_) {
    std::memset(stream, 0, static_cast<size_t>(length));
    mixer.waitForActivity(audio->quiet_since_, kLongestSleep_ns);
    return;
  }
  const uint64_t seen = mixer.activity();
  const int64_t now = audio->clock_.elapsedNs();
  const int64_t lead = now - mixer.streamTime_ns();
  if (lead < audio->shortest_lead_ns_ || lead > audio->longest_lead_ns_) mixer.setStreamTime_ns(now - audio->lead_ns_);
  audio->quiet_ = mixer.mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 4, audio->rate_hz_);
  audio->quiet_since_ = seen;
  if (audio->tap_ && audio->rate_hz_ == 48000) {
    audio->tap_({reinterpret_cast<const int16_t*>(stream), static_cast<size_t>(length) / 2});
  }
}

SdlAudio::SdlAudio(machine::Machine& machine, const RealClock& clock, Tap tap)
    : machine_(machine), clock_(clock), tap_(std::move(tap)) {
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
  // The card takes its bytes every few milliseconds while the stream is pulled, and the
  // program's thread may wake a little late: a buffer and that is the least lead; a lead
  // past two buffers would be heard as a late effect.
  const int64_t buffer_ns = machine::framesToNs(buffer_frames_, rate_hz_);
  shortest_lead_ns_ = buffer_ns + machine::SoundBlaster::kRefill_ns;
  lead_ns_ = shortest_lead_ns_ + kWakeRoom_ns;
  longest_lead_ns_ = std::max(lead_ns_ + kWakeRoom_ns, 2 * buffer_ns);
  machine_.audio.setStreamTime_ns(clock_.elapsedNs() - lead_ns_);
  machine_.audio.setActive(true);
  SDL_PauseAudioDevice(device_, 0);
}

SdlAudio::~SdlAudio() {
  if (device_ != 0) {
    machine_.audio.stopWaiting();
    SDL_CloseAudioDevice(device_);
    machine_.audio.setActive(false);
  }
}

}  // namespace vostrakane::host::sdl
