#pragma once
// Keyboard, key traps, waits, clock and random numbers.

#include <cstdint>
#include <string>

#include "machine/scan_codes.h"

namespace vostrakane::platform {

// Trap numbers. 11..14 are the number-pad arrows (scan codes 0x48, 0x4B, 0x4D, 0x50,
// sent without the 0xE0 prefix), matched on the scan code alone whatever the shift and
// lock keys. 15 is defined by the program as a shift-flags byte plus a scan code.
inline constexpr int KeyUp = 11;
inline constexpr int KeyLeft = 12;
inline constexpr int KeyRight = 13;
inline constexpr int KeyDown = 14;
inline constexpr int KeyUser15 = 15;

// Scan codes that the program's traps 15 name.
inline constexpr uint8_t kScanEnter = machine::scan::kEnter;
inline constexpr uint8_t kScanEscape = machine::scan::kEscape;

// The shift-flags byte of trap 15.
inline constexpr uint8_t kFlagShift = 0x03;  // either Shift key sets both bits
inline constexpr uint8_t kFlagCtrl = 0x04;
inline constexpr uint8_t kFlagAlt = 0x08;
inline constexpr uint8_t kFlagNumLock = 0x20;
inline constexpr uint8_t kFlagCapsLock = 0x40;
inline constexpr uint8_t kFlagExtended = 0x80;  // key sent with the 0xE0 prefix

using KeyTrapHandler = void (*)();

// A press of an armed key is taken by its trap (it never reaches the pending keys); its
// handler runs at the next step (keyTrapStep), in the order the keys were pressed. No
// handler runs while another one runs.
void setKeyTrapHandler(int trap, KeyTrapHandler handler);
void defineKeyTrap15(uint8_t flags, uint8_t scanCode);
void armKeyTrap(int trap);
void disarmKeyTrap(int trap);

// One empty step of a waiting loop: lets the machine go on, then runs the handlers of
// the traps that fired. `while (menuWaiting == 1) keyTrapStep();`
void keyTrapStep();

// Returns at the next new key press, at a trapped key, or after `seconds` (0 = no limit).
// Keys already pending do not end it; the key that ends it stays pending.
void waitForKey(double seconds);

// The oldest pending key: one character, or chr(0) + chr(scan code) for an extended key;
// empty when none is pending. Never waits.
std::string readKey();

// Prints "? ", reads typed keys with echo until Enter and returns a 16-bit whole number.
// Backspace edits. An empty entry gives 0. An entry that is not a number prints
// "Redo from start" and asks again, on the next row. A fraction is rounded to the
// nearest whole number (halves to even); a number outside -32768..32767 is not a number.
// The cursor ends at column 1 of the next row.
int16_t inputNumber();

// Seconds since midnight in steps of the PC clock tick (about 1/18.2 s).
float timerSeconds();

// The next pseudo-random number in [0, 1). Never seeded: every run gives the same
// sequence.
float randomUnit();

}  // namespace vostrakane::platform
