#pragma once
// Requests to the resident MIDI driver.

#include <cstdint>
#include <string_view>

namespace vostrakane::sound {

extern int16_t midiVector;  // 0x81
extern int16_t midiLoaded;  // -1 once a load request has been sent

void loadSong(std::string_view fileName);
int16_t playSong();
void stopSong();

}  // namespace vostrakane::sound
