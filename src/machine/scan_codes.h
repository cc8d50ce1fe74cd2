#pragma once
// The keys of a PC keyboard by their scan code set 1 make codes, named once for the
// keyboard, the hosts and their tests.
//
// A key sends its make code when pressed and the break code (make | kBreakBit) when let
// go. The extended keys (grey arrows and editing keys, keypad Enter and /, right Ctrl
// and Alt, the Windows keys) send kExtendedPrefix first and share the make code of the
// number-pad key, or the left-hand key, they stand for.

#include <cstdint>

namespace vostrakane::machine {

// A key as the keyboard sends it: its make code, and whether kExtendedPrefix goes first.
struct PcKey {
  uint8_t scan = 0;
  bool extended = false;
  bool operator==(const PcKey&) const = default;
};

namespace scan {

inline constexpr uint8_t kExtendedPrefix = 0xE0;
inline constexpr uint8_t kBreakBit = 0x80;

inline constexpr uint8_t kEscape = 0x01;
inline constexpr uint8_t kDigit1 = 0x02;  // the digits 1..9 follow on, then 0
inline constexpr uint8_t kDigit0 = 0x0B;
inline constexpr uint8_t kMinus = 0x0C;
inline constexpr uint8_t kEquals = 0x0D;
inline constexpr uint8_t kBackspace = 0x0E;
inline constexpr uint8_t kTab = 0x0F;
inline constexpr uint8_t kLeftBracket = 0x1A;
inline constexpr uint8_t kRightBracket = 0x1B;
inline constexpr uint8_t kEnter = 0x1C;  // extended: keypad Enter
inline constexpr uint8_t kCtrl = 0x1D;   // extended: right Ctrl
inline constexpr uint8_t kSemicolon = 0x27;
inline constexpr uint8_t kApostrophe = 0x28;
inline constexpr uint8_t kGrave = 0x29;
inline constexpr uint8_t kLeftShift = 0x2A;
inline constexpr uint8_t kBackslash = 0x2B;
inline constexpr uint8_t kComma = 0x33;
inline constexpr uint8_t kPeriod = 0x34;
inline constexpr uint8_t kSlash = 0x35;  // extended: keypad /
inline constexpr uint8_t kRightShift = 0x36;
inline constexpr uint8_t kPadMultiply = 0x37;
inline constexpr uint8_t kAlt = 0x38;  // extended: right Alt
inline constexpr uint8_t kSpace = 0x39;
inline constexpr uint8_t kCapsLock = 0x3A;
inline constexpr uint8_t kF1 = 0x3B;  // F1..F10 follow on
inline constexpr uint8_t kF10 = 0x44;
inline constexpr uint8_t kNumLock = 0x45;
inline constexpr uint8_t kScrollLock = 0x46;
// The number pad, 0x47..0x53; extended: the grey key of the same name.
inline constexpr uint8_t kPad7Home = 0x47;
inline constexpr uint8_t kPad8Up = 0x48;
inline constexpr uint8_t kPad9PageUp = 0x49;
inline constexpr uint8_t kPadMinus = 0x4A;
inline constexpr uint8_t kPad4Left = 0x4B;
inline constexpr uint8_t kPad5 = 0x4C;
inline constexpr uint8_t kPad6Right = 0x4D;
inline constexpr uint8_t kPadPlus = 0x4E;
inline constexpr uint8_t kPad1End = 0x4F;
inline constexpr uint8_t kPad2Down = 0x50;
inline constexpr uint8_t kPad3PageDown = 0x51;
inline constexpr uint8_t kPad0Insert = 0x52;
inline constexpr uint8_t kPadPeriodDelete = 0x53;
inline constexpr uint8_t kNonUsBackslash = 0x56;
inline constexpr uint8_t kF11 = 0x57;
inline constexpr uint8_t kF12 = 0x58;
// Extended only.
inline constexpr uint8_t kLeftWindows = 0x5B;
inline constexpr uint8_t kRightWindows = 0x5C;
inline constexpr uint8_t kMenu = 0x5D;

// The letters A..Z.
inline constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                         0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The key that types the digit on the main block ('1' -> 0x02, '0' -> 0x0B).
constexpr uint8_t digit(char c) { return c == '0' ? kDigit0 : static_cast<uint8_t>(kDigit1 + (c - '1')); }

}  // namespace scan

}  // namespace vostrakane::machine
