#include "machine/keyboard.h"

#include <cctype>

namespace vostrakane::machine {

namespace {

// US layout, scan codes 0x00..0x39: unshifted and shifted characters (0 = none).
constexpr char kPlain[0x3A] = {0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8,   9,
                               'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 13,  0,   'a', 's',
                               'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,  '\\', 'z', 'x', 'c', 'v',
                               'b', 'n', 'm', ',', '.', '/', 0,   '*', 0,   ' '};
constexpr char kShifted[0x3A] = {0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,   0,
                                 'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,   'A', 'S',
                                 'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',
                                 'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};
// Number pad 0x47..0x53 with Num Lock on.
constexpr char kPadDigits[0x0D] = {'7', '8', '9', '-', '4', '5', '6', '+', '1', '2', '3', '0', '.'};

bool isModifierOrLock(uint8_t scan) {
  return scan == 0x1D || scan == 0x2A || scan == 0x36 || scan == 0x38 || scan == 0x3A || scan == 0x45 || scan == 0x46;
}

}  // namespace

Keyboard::Keystroke Keyboard::translate(uint8_t scan, bool extended, uint8_t f) {
  const bool shift = (f & (kLeftShift | kRightShift)) != 0;
  const bool ctrl = (f & kCtrl) != 0;
  const bool alt = (f & kAlt) != 0;
  if (isModifierOrLock(scan)) return {};
  if (extended) {
    if (scan == 0x1C) return {13, 0x1C};   // keypad Enter
    if (scan == 0x35) return {'/', 0x35};  // keypad /
    if (scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4C && scan != 0x4E) return {0, scan};
    return {};
  }
  if (scan >= 0x3B && scan <= 0x44) return {0, scan};  // F1..F10
  if (scan == 0x57) return {0, 0x85};                   // F11
  if (scan == 0x58) return {0, 0x86};                   // F12
  if (scan >= 0x47 && scan <= 0x53) {
    const char pad = kPadDigits[scan - 0x47];
    if (pad == '-' || pad == '+') return {static_cast<uint8_t>(pad), scan};
    const bool digits = ((f & kNumLock) != 0) != shift;
    if (digits && !alt && !ctrl) return {static_cast<uint8_t>(pad), scan};
    return {0, scan};
  }
  if (scan >= 0x3A) return {};
  char c = shift ? kShifted[scan] : kPlain[scan];
  if (c == 0) {
    if (scan == 0x0F && shift) return {0, 0x0F};  // Shift+Tab
    return {};
  }
  const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
  if (alt) return {0, scan};
  if (ctrl) {
    if (letter) return {static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c)) - 'A' + 1), scan};
    if (scan == 0x1C) return {10, scan};
    if (scan == 0x0E) return {127, scan};
    return {};
  }
  if (letter && (f & kCapsLock)) {
    c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                                                    : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return {static_cast<uint8_t>(c), scan};
}

void Keyboard::receiveScanByte(uint8_t byte) {
  if (byte == 0xE0) {
    prefix_ = true;
    return;
  }
  const bool extended = prefix_;
  prefix_ = false;
  if (byte & 0x80) {
    handleBreak(byte & 0x7F, extended);
  } else {
    handleMake(byte, extended);
  }
}

void Keyboard::press(uint8_t scan, bool extended) {
  if (extended) receiveScanByte(0xE0);
  receiveScanByte(scan & 0x7F);
}

void Keyboard::release(uint8_t scan, bool extended) {
  if (extended) receiveScanByte(0xE0);
  receiveScanByte(static_cast<uint8_t>(scan | 0x80));
}

void Keyboard::setLocks(bool num_lock, bool caps_lock) {
  flags_ = static_cast<uint8_t>((flags_ & ~(kNumLock | kCapsLock)) | (num_lock ? kNumLock : 0) |
                                (caps_lock ? kCapsLock : 0));
}

void Keyboard::handleMake(uint8_t scan, bool extended) {
  // Fake shifts some keyboards send around the grey keys carry no meaning.
  if (extended && (scan == 0x2A || scan == 0x36)) return;
  switch (scan) {
    case 0x2A:
      flags_ |= kLeftShift;
      return;
    case 0x36:
      flags_ |= kRightShift;
      return;
    case 0x1D:
      (extended ? right_ctrl_ : left_ctrl_) = true;
      updateCtrlAlt();
      return;
    case 0x38:
      (extended ? right_alt_ : left_alt_) = true;
      updateCtrlAlt();
      return;
    case 0x3A:
      flags_ ^= kCapsLock;
      return;
    case 0x45:
      if (!extended) flags_ ^= kNumLock;
      return;
    case 0x46:
      flags_ ^= kScrollLock;
      return;
    default:
      break;
  }
  const uint8_t flags_before = flags_;
  if (scan == 0x52 && !(extended == false && (flags_ & kNumLock))) flags_ ^= kInsert;
  if (intercept_ && intercept_(scan, extended, flags_before)) {
    ++presses_;
    return;
  }
  const Keystroke k = translate(scan, extended, flags_before);
  if (k.ascii == 0 && k.scan == 0) return;
  ++presses_;
  if (buffer_.size() >= kBufferCapacity) {
    ++dropped_;
    return;
  }
  buffer_.push_back(k);
}

void Keyboard::handleBreak(uint8_t scan, bool extended) {
  if (extended && (scan == 0x2A || scan == 0x36)) return;
  switch (scan) {
    case 0x2A:
      flags_ &= static_cast<uint8_t>(~kLeftShift);
      break;
    case 0x36:
      flags_ &= static_cast<uint8_t>(~kRightShift);
      break;
    case 0x1D:
      (extended ? right_ctrl_ : left_ctrl_) = false;
      updateCtrlAlt();
      break;
    case 0x38:
      (extended ? right_alt_ : left_alt_) = false;
      updateCtrlAlt();
      break;
    default:
      break;
  }
}

void Keyboard::updateCtrlAlt() {
  flags_ = static_cast<uint8_t>(flags_ & ~(kCtrl | kAlt));
  if (left_ctrl_ || right_ctrl_) flags_ |= kCtrl;
  if (left_alt_ || right_alt_) flags_ |= kAlt;
}

Keyboard::Keystroke Keyboard::popKeystroke() {
  if (buffer_.empty()) return {};
  const Keystroke k = buffer_.front();
  buffer_.pop_front();
  return k;
}

}  // namespace vostrakane::machine
