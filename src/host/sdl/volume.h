#pragma once
// The player's volumes as gains on the machine's mixer: one for the music, one for the
// sound effects, and the mute over both. The window's keys step them.

#include <string>

#include "host/sdl/sdl_options.h"
#include "machine/audio_mixer.h"

namespace vostrakane::host::sdl {

// A step of F9 and F10.
inline constexpr int kVolumeStep = 10;

// The gain for a volume of 0 to 100: the square of its share, so that each step sounds
// about as much softer as the one before (50 is a quarter, about -12 dB).
float volumeGain(int volume);

void applyVolumes(machine::AudioMixer& mixer, const SdlOptions& options);

// What the window shows after a change: "Volume 70%", "Muted".
std::string volumeText(const SdlOptions& options);

}  // namespace vostrakane::host::sdl
