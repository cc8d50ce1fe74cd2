#pragma once
// The processor registers handed to and returned by a software interrupt.

#include <cstdint>

namespace vostrakane::machine {

struct Registers {
  uint16_t flags = 0;
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t di = 0;
  uint16_t si = 0;
  uint16_t bp = 0;
  uint16_t ds = 0;
  uint16_t es = 0;
};

}  // namespace vostrakane::machine
