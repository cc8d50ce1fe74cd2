#pragma once
// Every sound of the program goes through these; they apply the settings.

#include <string_view>

namespace vostrakane::flow {

// soundOn = 1 and effectsDevice = 1: FM patch fmPatch of the bank; soundOn = 1 and
// effectsDevice = 2: the WAV file (nothing when waveFile is empty); otherwise nothing.
// Returns when the effect has been sent (FM) or played to its end (WAV).
void playEffect(int fmPatch, std::string_view waveFile);
// soundOn = 1: load the song and play it.
void startMusic(std::string_view song);
// soundOn = 1: stop the song.
void endMusic();

}  // namespace vostrakane::flow
