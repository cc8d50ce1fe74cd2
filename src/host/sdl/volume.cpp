#include "host/sdl/volume.h"

#include <algorithm>

namespace vostrakane::host::sdl {

float volumeGain(int volume) {
  const float share =
      static_cast<float>(std::clamp(volume, 0, PlayerSettings::kMaxVolume)) / PlayerSettings::kMaxVolume;
  return share * share;
}

void applyVolumes(machine::AudioMixer& mixer, const SdlOptions& options) {
  mixer.setGain(machine::SoundKind::Music, options.mute ? 0.0f : volumeGain(options.musicVolume));
  mixer.setGain(machine::SoundKind::Effects, options.mute ? 0.0f : volumeGain(options.effectsVolume));
}

std::string volumeText(const SdlOptions& options) {
  if (options.mute) return "Sound muted (F11)";
  if (options.musicVolume == options.effectsVolume) return "Volume " + std::to_string(options.musicVolume) + "%";
  return "Music " + std::to_string(options.musicVolume) + "%, effects " + std::to_string(options.effectsVolume) + "%";
}

}  // namespace vostrakane::host::sdl
