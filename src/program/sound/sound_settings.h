#pragma once
// The sound settings and the three requests every sound of the program goes through;
// they apply the settings.

#include <cstdint>
#include <string_view>

namespace vostrakane::sound {

// Settings, read once from stat.dat by the main sequence.
extern int16_t soundOn;        // 1: music and effects on
extern int16_t effectsDevice;  // 1: FM effects, 2: digitized effects, other: none

// soundOn = 1 and effectsDevice = 1: FM patch fmPatch of the bank; soundOn = 1 and
// effectsDevice = 2: the WAV file (nothing when waveFile is empty); otherwise nothing.
// Returns when the effect has been sent (FM) or played to its end (WAV).
void playEffect(int fmPatch, std::string_view waveFile);
// soundOn = 1: load the song and play it.
void startMusic(std::string_view song);
// soundOn = 1: stop the song.
void endMusic();

}  // namespace vostrakane::sound
