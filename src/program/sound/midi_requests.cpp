#include "program/sound/midi_requests.h"

#include <cstdio>

namespace vostrakane::sound {

int16_t midiVector = 129;
int16_t midiLoaded = 0;

namespace {

constexpr uint16_t kLoadRequest = 0x0500;
constexpr uint16_t kPlayRequest = 0x0501;
constexpr uint16_t kStopRequest = 0x0502;
constexpr int16_t kDriverVector = 0x81;

// The status flags a program can load (sign, zero, auxiliary carry, parity, carry) and
// the bit the processor always shows set.
constexpr uint16_t kStatusFlags = 0xD5;
constexpr uint16_t kAlwaysSet = 0x02;

void ensureVector() {
  if (midiVector == 0) midiVector = kDriverVector;
}

void request(uint16_t code) {
  ensureVector();
  platform::RegisterSet r;
  r.bx = code;
  callInterrupt(midiVector, r);
}

}  // namespace

std::string callInterrupt(int interruptNumber, const platform::RegisterSet& registers) {
  // The program's own registers are not touched: the call works on a copy, and the
  // segments it does not set are the program's data segment.
  platform::RegisterSet r = registers;
  r.flags = static_cast<uint16_t>((registers.flags & kStatusFlags) | kAlwaysSet);
  r.ds = registers.ds != 0 ? registers.ds : platform::kDataSegment;
  r.es = registers.es != 0 ? registers.es : platform::kDataSegment;
  platform::softwareInterrupt(static_cast<uint8_t>(interruptNumber), r);

  char text[8 + 10 * 5];
  int at = std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(interruptNumber) & 0xFFu);
  for (const uint16_t v :
       {static_cast<uint16_t>(r.flags & 0xFF), r.ax, r.bx, r.cx, r.dx, r.di, r.si, r.bp, r.ds, r.es}) {
    at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), ",%04X", v);
  }
  return std::string(text, static_cast<size_t>(at));
}

void loadSong(std::string_view fileName) {
  // The caller's text is a copy: the name it was made from stays as it is.
  std::string name(fileName);
  if (name.find('.') == std::string::npos) name += ".MID";
  if (name.empty() || name.back() != '\0') name.push_back('\0');
  ensureVector();
  const platform::FarPointer text = platform::allocateConventional(name.size());
  platform::copyToConventional(text, name.data(), name.size());
  platform::RegisterSet r;
  r.ax = text.offset;
  r.bx = kLoadRequest;
  r.dx = text.segment;
  callInterrupt(midiVector, r);
  platform::releaseConventional(text);
  midiLoaded = -1;
}

int16_t playSong() {
  if (midiLoaded == 0) return 0;
  request(kPlayRequest);
  return -1;
}

void stopSong() { request(kStopRequest); }

}  // namespace vostrakane::sound
