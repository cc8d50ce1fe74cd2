#pragma once
// Digitized effects on the Sound Blaster.

#include <string_view>

namespace vostrakane::sound {

// Plays the whole WAV file and returns, or prints a message and ends the program.
void playWaveFile(std::string_view fileName);

}  // namespace vostrakane::sound
