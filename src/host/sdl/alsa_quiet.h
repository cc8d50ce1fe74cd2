#pragma once
// Keeps the sound library's own complaints off the terminal: without a sound card, ALSA
// prints a line for every step of its configuration that fails, while SDL already reports
// the one thing that matters (no audio device), and the game says so once.

namespace vostrakane::host::sdl {

// Gives ALSA an error handler that prints nothing, when the library is there. Call
// before the audio device is opened.
void quietAlsaErrors();

}  // namespace vostrakane::host::sdl
