#pragma once
// The real time since the window host started: what the machine clock follows.

#include <chrono>
#include <cstdint>

namespace vostrakane::host::sdl {

class RealClock {
 public:
  int64_t elapsedNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace vostrakane::host::sdl
