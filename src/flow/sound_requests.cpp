/*
 * Checks the sound settings on each request, then passes it to the FM, WAV or song player or
 * silently drops it.
 */
#include "flow/sound_requests.h"

#include "flow/main_sequence.h"
#include "sound/fm_effects.h"
#include "sound/midi_requests.h"
#include "sound/wave_effects.h"

namespace vostrakane::flow {

void playEffect(int fmPatch, std::string_view waveFile) {
  if (soundOn != 1) return;
  if (effectsDevice == 1) {
    // This branch ignores waveFile, so an empty name silences digitized effects only.
    sound::playFmEffect(fmPatch);
  } else if (effectsDevice == 2 && !waveFile.empty()) {
    sound::playWaveFile(waveFile);
  }
}

void startMusic(std::string_view song) {
  if (soundOn == 1) sound::loadSong(song);
  if (soundOn == 1) sound::playSong();
}

void endMusic() {
  if (soundOn == 1) sound::stopSong();
}

}  // namespace vostrakane::flow
