// Placeholder until the MIDI driver lands: the requests are traced.
#include "sound/midi_requests.h"

#include <string>

#include "platform/system.h"

namespace vostrakane::sound {

int16_t midiVector = 129;
int16_t midiLoaded = 0;

void loadSong(std::string_view fileName) {
  platform::traceEvent("song-load " + std::string(fileName));
  midiLoaded = -1;
}

int16_t playSong() {
  if (midiLoaded == 0) return 0;
  platform::traceEvent("song-play");
  return -1;
}

void stopSong() { platform::traceEvent("song-stop"); }

}  // namespace vostrakane::sound
