#pragma once
// The software interrupt vector table: 256 vectors, each served by a resident handler
// (a driver) or empty. An empty vector returns at once and leaves the registers alone.

#include <array>
#include <cstdint>
#include <functional>

namespace vostrakane::machine {

// The processor registers handed to and returned by a software interrupt.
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

class InterruptTable {
 public:
  using Handler = std::function<void(Registers&)>;
  void setVector(uint8_t number, Handler handler) { vectors_[number] = std::move(handler); }
  void raise(uint8_t number, Registers& registers) {
    if (vectors_[number]) vectors_[number](registers);
  }

 private:
  std::array<Handler, 256> vectors_{};
};

}  // namespace vostrakane::machine
