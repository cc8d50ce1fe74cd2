#include "host/sdl/keymap.h"

namespace vostrakane::host::sdl {

namespace scan = machine::scan;

PcKey digitKey(char digit) { return {scan::digit(digit), false}; }

bool isModifier(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return true;
    default:
      return false;
  }
}

std::optional<PcKey> pcKeyFor(SDL_Scancode code, bool arrowsAsKeypad) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return PcKey{scan::kLetters[code - SDL_SCANCODE_A], false};
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
    return PcKey{static_cast<uint8_t>(scan::kDigit1 + (code - SDL_SCANCODE_1)), false};
  }
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) {
    return PcKey{static_cast<uint8_t>(scan::kF1 + (code - SDL_SCANCODE_F1)), false};
  }
  const auto plain = [](uint8_t scan) { return std::optional<PcKey>(PcKey{scan, false}); };
  const auto grey = [](uint8_t scan) { return std::optional<PcKey>(PcKey{scan, true}); };
  switch (code) {
    case SDL_SCANCODE_0:
      return plain(scan::kDigit0);
    case SDL_SCANCODE_RETURN:
      return plain(scan::kEnter);
    case SDL_SCANCODE_ESCAPE:
      return plain(scan::kEscape);
    case SDL_SCANCODE_BACKSPACE:
      return plain(scan::kBackspace);
    case SDL_SCANCODE_TAB:
      return plain(scan::kTab);
    case SDL_SCANCODE_SPACE:
      return plain(scan::kSpace);
    case SDL_SCANCODE_MINUS:
      return plain(scan::kMinus);
    case SDL_SCANCODE_EQUALS:
      return plain(scan::kEquals);
    case SDL_SCANCODE_LEFTBRACKET:
      return plain(scan::kLeftBracket);
    case SDL_SCANCODE_RIGHTBRACKET:
      return plain(scan::kRightBracket);
    case SDL_SCANCODE_BACKSLASH:
      return plain(scan::kBackslash);
    case SDL_SCANCODE_NONUSHASH:
      return plain(scan::kBackslash);
    case SDL_SCANCODE_SEMICOLON:
      return plain(scan::kSemicolon);
    case SDL_SCANCODE_APOSTROPHE:
      return plain(scan::kApostrophe);
    case SDL_SCANCODE_GRAVE:
      return plain(scan::kGrave);
    case SDL_SCANCODE_COMMA:
      return plain(scan::kComma);
    case SDL_SCANCODE_PERIOD:
      return plain(scan::kPeriod);
    case SDL_SCANCODE_SLASH:
      return plain(scan::kSlash);
    case SDL_SCANCODE_NONUSBACKSLASH:
      return plain(scan::kNonUsBackslash);
    case SDL_SCANCODE_CAPSLOCK:
      return plain(scan::kCapsLock);
    case SDL_SCANCODE_F11:
      return plain(scan::kF11);
    case SDL_SCANCODE_F12:
      return plain(scan::kF12);
    case SDL_SCANCODE_SCROLLLOCK:
      return plain(scan::kScrollLock);
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return plain(scan::kNumLock);
    case SDL_SCANCODE_LSHIFT:
      return plain(scan::kLeftShift);
    case SDL_SCANCODE_RSHIFT:
      return plain(scan::kRightShift);
    case SDL_SCANCODE_LCTRL:
      return plain(scan::kCtrl);
    case SDL_SCANCODE_LALT:
      return plain(scan::kAlt);
    case SDL_SCANCODE_RCTRL:
      return grey(scan::kCtrl);
    case SDL_SCANCODE_RALT:
      return grey(scan::kAlt);
    case SDL_SCANCODE_LGUI:
      return grey(scan::kLeftWindows);
    case SDL_SCANCODE_RGUI:
      return grey(scan::kRightWindows);
    case SDL_SCANCODE_APPLICATION:
      return grey(scan::kMenu);
    // The number pad: no prefix.
    case SDL_SCANCODE_KP_7:
      return plain(scan::kPad7Home);
    case SDL_SCANCODE_KP_8:
      return plain(scan::kPad8Up);
    case SDL_SCANCODE_KP_9:
      return plain(scan::kPad9PageUp);
    case SDL_SCANCODE_KP_MINUS:
      return plain(scan::kPadMinus);
    case SDL_SCANCODE_KP_4:
      return plain(scan::kPad4Left);
    case SDL_SCANCODE_KP_5:
      return plain(scan::kPad5);
    case SDL_SCANCODE_KP_6:
      return plain(scan::kPad6Right);
    case SDL_SCANCODE_KP_PLUS:
      return plain(scan::kPadPlus);
    case SDL_SCANCODE_KP_1:
      return plain(scan::kPad1End);
    case SDL_SCANCODE_KP_2:
      return plain(scan::kPad2Down);
    case SDL_SCANCODE_KP_3:
      return plain(scan::kPad3PageDown);
    case SDL_SCANCODE_KP_0:
      return plain(scan::kPad0Insert);
    case SDL_SCANCODE_KP_PERIOD:
      return plain(scan::kPadPeriodDelete);
    case SDL_SCANCODE_KP_MULTIPLY:
      return plain(scan::kPadMultiply);
    case SDL_SCANCODE_KP_ENTER:
      return grey(scan::kEnter);
    case SDL_SCANCODE_KP_DIVIDE:
      return grey(scan::kSlash);
    // The grey keys.
    case SDL_SCANCODE_INSERT:
      return grey(scan::kPad0Insert);
    case SDL_SCANCODE_DELETE:
      return grey(scan::kPadPeriodDelete);
    case SDL_SCANCODE_HOME:
      return grey(scan::kPad7Home);
    case SDL_SCANCODE_END:
      return grey(scan::kPad1End);
    case SDL_SCANCODE_PAGEUP:
      return grey(scan::kPad9PageUp);
    case SDL_SCANCODE_PAGEDOWN:
      return grey(scan::kPad3PageDown);
    case SDL_SCANCODE_UP:
      return arrowsAsKeypad ? plain(scan::kPad8Up) : grey(scan::kPad8Up);
    case SDL_SCANCODE_DOWN:
      return arrowsAsKeypad ? plain(scan::kPad2Down) : grey(scan::kPad2Down);
    case SDL_SCANCODE_LEFT:
      return arrowsAsKeypad ? plain(scan::kPad4Left) : grey(scan::kPad4Left);
    case SDL_SCANCODE_RIGHT:
      return arrowsAsKeypad ? plain(scan::kPad6Right) : grey(scan::kPad6Right);
    default:
      return std::nullopt;
  }
}

}  // namespace vostrakane::host::sdl
