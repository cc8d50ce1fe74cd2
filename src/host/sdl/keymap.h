#pragma once
// SDL scancodes to PC keyboard scan code set 1.
//
// The number-pad keys send their codes without a prefix; the grey arrows and the grey
// editing keys, the keypad Enter and /, the right Ctrl and Alt and the Windows keys send
// 0xE0 first, as an extended keyboard does. With `arrowsAsKeypad` (for laptops without a
// number pad) the grey arrows send the number-pad arrows instead.

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "machine/scan_codes.h"

namespace vostrakane::host::sdl {

using machine::PcKey;

std::optional<PcKey> pcKeyFor(SDL_Scancode code, bool arrowsAsKeypad = false);

// The set-1 key that types the digit on a US keyboard (0x02 for '1', 0x0B for '0').
PcKey digitKey(char digit);

// Keys whose state the BIOS keeps in the shift flags (Shift, Ctrl, Alt).
bool isModifier(SDL_Scancode code);

}  // namespace vostrakane::host::sdl
