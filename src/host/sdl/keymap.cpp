#include "host/sdl/keymap.h"

namespace vostrakane::host::sdl {

namespace {

constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                  0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

PcKey digitKey(char digit) {
  if (digit == '0') return {0x0B, false};
  return {static_cast<uint8_t>(0x02 + (digit - '1')), false};
}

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
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return PcKey{kLetters[code - SDL_SCANCODE_A], false};
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
    return PcKey{static_cast<uint8_t>(0x02 + (code - SDL_SCANCODE_1)), false};
  }
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) {
    return PcKey{static_cast<uint8_t>(0x3B + (code - SDL_SCANCODE_F1)), false};
  }
  const auto plain = [](uint8_t scan) { return std::optional<PcKey>(PcKey{scan, false}); };
  const auto grey = [](uint8_t scan) { return std::optional<PcKey>(PcKey{scan, true}); };
  switch (code) {
    case SDL_SCANCODE_0: return plain(0x0B);
    case SDL_SCANCODE_RETURN: return plain(0x1C);
    case SDL_SCANCODE_ESCAPE: return plain(0x01);
    case SDL_SCANCODE_BACKSPACE: return plain(0x0E);
    case SDL_SCANCODE_TAB: return plain(0x0F);
    case SDL_SCANCODE_SPACE: return plain(0x39);
    case SDL_SCANCODE_MINUS: return plain(0x0C);
    case SDL_SCANCODE_EQUALS: return plain(0x0D);
    case SDL_SCANCODE_LEFTBRACKET: return plain(0x1A);
    case SDL_SCANCODE_RIGHTBRACKET: return plain(0x1B);
    case SDL_SCANCODE_BACKSLASH: return plain(0x2B);
    case SDL_SCANCODE_NONUSHASH: return plain(0x2B);
    case SDL_SCANCODE_SEMICOLON: return plain(0x27);
    case SDL_SCANCODE_APOSTROPHE: return plain(0x28);
    case SDL_SCANCODE_GRAVE: return plain(0x29);
    case SDL_SCANCODE_COMMA: return plain(0x33);
    case SDL_SCANCODE_PERIOD: return plain(0x34);
    case SDL_SCANCODE_SLASH: return plain(0x35);
    case SDL_SCANCODE_NONUSBACKSLASH: return plain(0x56);
    case SDL_SCANCODE_CAPSLOCK: return plain(0x3A);
    case SDL_SCANCODE_F11: return plain(0x57);
    case SDL_SCANCODE_F12: return plain(0x58);
    case SDL_SCANCODE_SCROLLLOCK: return plain(0x46);
    case SDL_SCANCODE_NUMLOCKCLEAR: return plain(0x45);
    case SDL_SCANCODE_LSHIFT: return plain(0x2A);
    case SDL_SCANCODE_RSHIFT: return plain(0x36);
    case SDL_SCANCODE_LCTRL: return plain(0x1D);
    case SDL_SCANCODE_LALT: return plain(0x38);
    case SDL_SCANCODE_RCTRL: return grey(0x1D);
    case SDL_SCANCODE_RALT: return grey(0x38);
    case SDL_SCANCODE_LGUI: return grey(0x5B);
    case SDL_SCANCODE_RGUI: return grey(0x5C);
    case SDL_SCANCODE_APPLICATION: return grey(0x5D);
    // The number pad: no prefix.
    case SDL_SCANCODE_KP_7: return plain(0x47);
    case SDL_SCANCODE_KP_8: return plain(0x48);
    case SDL_SCANCODE_KP_9: return plain(0x49);
    case SDL_SCANCODE_KP_MINUS: return plain(0x4A);
    case SDL_SCANCODE_KP_4: return plain(0x4B);
    case SDL_SCANCODE_KP_5: return plain(0x4C);
    case SDL_SCANCODE_KP_6: return plain(0x4D);
    case SDL_SCANCODE_KP_PLUS: return plain(0x4E);
    case SDL_SCANCODE_KP_1: return plain(0x4F);
    case SDL_SCANCODE_KP_2: return plain(0x50);
    case SDL_SCANCODE_KP_3: return plain(0x51);
    case SDL_SCANCODE_KP_0: return plain(0x52);
    case SDL_SCANCODE_KP_PERIOD: return plain(0x53);
    case SDL_SCANCODE_KP_MULTIPLY: return plain(0x37);
    case SDL_SCANCODE_KP_ENTER: return grey(0x1C);
    case SDL_SCANCODE_KP_DIVIDE: return grey(0x35);
    // The grey keys.
    case SDL_SCANCODE_INSERT: return grey(0x52);
    case SDL_SCANCODE_DELETE: return grey(0x53);
    case SDL_SCANCODE_HOME: return grey(0x47);
    case SDL_SCANCODE_END: return grey(0x4F);
    case SDL_SCANCODE_PAGEUP: return grey(0x49);
    case SDL_SCANCODE_PAGEDOWN: return grey(0x51);
    case SDL_SCANCODE_UP: return arrowsAsKeypad ? plain(0x48) : grey(0x48);
    case SDL_SCANCODE_DOWN: return arrowsAsKeypad ? plain(0x50) : grey(0x50);
    case SDL_SCANCODE_LEFT: return arrowsAsKeypad ? plain(0x4B) : grey(0x4B);
    case SDL_SCANCODE_RIGHT: return arrowsAsKeypad ? plain(0x4D) : grey(0x4D);
    default: return std::nullopt;
  }
}

}  // namespace vostrakane::host::sdl
