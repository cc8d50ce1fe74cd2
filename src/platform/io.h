#pragma once
// Ports, software interrupts and conventional memory.

#include <cstddef>
#include <cstdint>

#include "machine/registers.h"

namespace vostrakane::platform {

void portOut(uint16_t port, uint8_t value);
uint8_t portIn(uint16_t port);

// The registers of a software interrupt, in and out: the machine's own register set.
using RegisterSet = machine::Registers;
// Issues software interrupt `number`. An empty vector leaves the registers as they are.
void softwareInterrupt(uint8_t number, RegisterSet& registers);

struct FarPointer {
  uint16_t segment = 0;
  uint16_t offset = 0;
  uint32_t physical() const { return (static_cast<uint32_t>(segment) << 4) + offset; }
};
// The program's data segment (where its strings live for a driver request).
inline constexpr uint16_t kDataSegment = 0x1000;

// A block of conventional memory that never crosses a 64 KiB page. fatalError "Out of
// memory" when there is no room.
FarPointer allocateConventional(size_t bytes);
void releaseConventional(FarPointer block);
void pokeByte(FarPointer address, uint8_t value);
uint8_t peekByte(FarPointer address);
void copyToConventional(FarPointer address, const void* bytes, size_t count);

// Segment 0xA000 in VgaMode: the frame buffer, offset 320 * row + column.
inline constexpr uint16_t kVgaSegment = 0xA000;

}  // namespace vostrakane::platform
