/*
 * Gates effects and music on soundOn, and sends each effect to the FM chip or the wave player.
 */
#include "program/sound/sound_settings.h"

#include "program/sound/fm_effects.h"
#include "program/sound/midi_requests.h"
#include "program/sound/wave_effects.h"

namespace vostrakane::sound {

int16_t soundOn = 0;
int16_t effectsDevice = 0;

void playEffect(int fmPatch, std::string_view waveFile) {
  if (soundOn != 1) return;
  if (effectsDevice == 1) {
    // With no bank loaded, any patch number is a fatal subscript error.
    playFmEffect(fmPatch);
  } else if (effectsDevice == 2 && !waveFile.empty()) {
    playWaveFile(waveFile);
  }
}

void startMusic(std::string_view song) {
  if (soundOn == 1) loadSong(song);
  // Must follow loadSong, which sets the midiLoaded flag that playSong tests.
  if (soundOn == 1) playSong();
}

void endMusic() {
  if (soundOn == 1) stopSong();
}

}  // namespace vostrakane::sound
