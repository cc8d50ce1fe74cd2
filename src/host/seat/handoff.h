#pragma once
// A bounded hand-off between exactly two threads: one pushes, the other pops. No lock:
// each side moves its own index, and a full ring refuses the push instead of waiting.

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <utility>

namespace vostrakane::host::seat {

template <typename T, size_t kCapacity>
class Handoff {
  static_assert(kCapacity >= 1);

 public:
  // Producer side. False when the ring is full: the value is left as it was.
  bool tryPush(T&& value) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kCapacity) return false;
    slots_[tail % kCapacity] = std::move(value);
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  // Consumer side.
  std::optional<T> tryPop() {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return std::nullopt;
    std::optional<T> value(std::move(slots_[head % kCapacity]));
    head_.store(head + 1, std::memory_order_release);
    return value;
  }

 private:
  std::array<T, kCapacity> slots_{};
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};

}  // namespace vostrakane::host::seat
