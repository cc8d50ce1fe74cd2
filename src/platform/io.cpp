#include "platform/io.h"

#include "platform/screen.h"
#include "platform/state.h"
#include "platform/system.h"

namespace vostrakane::platform {

using detail::machine;
using detail::tick;

void portOut(uint16_t port, uint8_t value) {
  machine().ports.out(port, value);
  tick(Activity::Busy);
}

uint8_t portIn(uint16_t port) {
  // A read of a status that only time can change (the device says so) is a wait for time
  // when it repeats the last port read, clock reads aside, and finds the same answer; a
  // first read is no wait.
  auto& s = detail::state();
  const uint8_t value = machine().ports.in(port);
  const bool again = s.lastPortRead == port && s.lastPortValue == value;
  if (!again) machine().takeTimePoll();
  tick(Activity::Busy);
  s.lastPortRead = port;
  s.lastPortValue = value;
  return value;
}

void softwareInterrupt(uint8_t number, RegisterSet& r) {
  machine::Registers regs{r.flags, r.ax, r.bx, r.cx, r.dx, r.di, r.si, r.bp, r.ds, r.es};
  machine().interrupts.raise(number, regs);
  r = RegisterSet{regs.flags, regs.ax, regs.bx, regs.cx, regs.dx, regs.di, regs.si, regs.bp, regs.ds, regs.es};
  tick(Activity::Busy);
}

FarPointer allocateConventional(size_t bytes) {
  machine::FarAddress address;
  if (!machine().memory.allocate(bytes, address)) fatalError(ErrorCode::OutOfMemory);
  return FarPointer{address.segment, address.offset};
}

void releaseConventional(FarPointer block) {
  machine().memory.release(machine::FarAddress{block.segment, block.offset});
}

void pokeByte(FarPointer address, uint8_t value) {
  if (address.segment == kVgaSegment && detail::state().mode == VgaMode) {
    // The frame buffer: one store per pixel.
    if (address.offset < 64000) {
      auto& display = machine().display;
      display.vgaPixels()[address.offset] = value;
      display.touch();
    }
    return;
  }
  machine().memory.write(address.physical(), value);
}

uint8_t peekByte(FarPointer address) {
  if (address.segment == kVgaSegment && currentScreenMode() == VgaMode) {
    return address.offset < 64000 ? machine().display.vgaPixels()[address.offset] : 0;
  }
  return machine().memory.read(address.physical());
}

void copyToConventional(FarPointer address, const void* bytes, size_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) machine().memory.write(address.physical() + static_cast<uint32_t>(i), p[i]);
}

}  // namespace vostrakane::platform
