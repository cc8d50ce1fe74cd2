#pragma once
// The software interrupt vector table: 256 vectors, each served by a resident handler
// (a driver) or empty. An empty vector returns at once and leaves the registers alone.

#include <array>
#include <cstdint>
#include <functional>

#include "machine/registers.h"

namespace vostrakane::machine {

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
