#pragma once
// Requests to the resident MIDI driver, through a software interrupt.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/io.h"

namespace vostrakane::sound {

extern int16_t midiVector;  // 0x81
extern int16_t midiLoaded;  // -1 once a load request has been sent

// Appends ".MID" to a name without any ".", and a NUL, and sends the load request with
// the name in conventional memory.
void loadSong(std::string_view fileName);
// -1 when a play request was sent (a song has been loaded), 0 when none was.
int16_t playSong();
void stopSong();

// Sends software interrupt `interruptNumber` with the registers (only the low byte of
// flags counts; DS or ES 0 leaves that segment as it is) and returns the registers after
// it as text: the number in upper-case hex, then ",XXXX" for each of flags, AX, BX, CX,
// DX, DI, SI, BP, DS and ES.
std::string callInterrupt(int interruptNumber, const platform::RegisterSet& registers);

}  // namespace vostrakane::sound
