/*
 * Backs the address space with one zeroed byte vector and hands out arena blocks by first fit over
 * a map of start to size.
 */
#include "machine/conventional_memory.h"

namespace vostrakane::machine {

ConventionalMemory::ConventionalMemory() : bytes_(kSize, 0) {}

void ConventionalMemory::mapWindow(uint32_t first, uint32_t length, const MemoryWindow& window) {
  window_ = window;
  // read() and write() dereference open unchecked, so a window without a flag gets one that stays
  // false.
  if (window_.open == nullptr) window_.open = &kClosed;
  window_first_ = first;
  window_length_ = length;
}

bool ConventionalMemory::allocate(size_t size, FarAddress& out) {
  if (size == 0 || size > 0x10000) return false;
  // First fit, paragraph aligned, moved up to the next page when it would cross one.
  uint32_t candidate = kArenaStart;
  auto next_free = [&](uint32_t from) {
    for (const auto& [start, length] : blocks_) {
      if (start + length > from && start < from + size) return start + length;
    }
    return from;
  };
  while (candidate + size <= kArenaEnd) {
    candidate = (candidate + 15) & ~15u;
    const uint32_t page_end = (candidate & ~0xFFFFu) + 0x10000;
    if (candidate + size > page_end) {
      // For example, 0x8000 bytes at 0x19000 would end at 0x21000, past 0x20000, so the search
      // resumes at 0x20000. The arena ends on a page boundary, so this also catches rounding past
      // its end.
      candidate = page_end;
      continue;
    }
    const uint32_t moved = next_free(candidate);
    if (moved == candidate) {
      blocks_[candidate] = static_cast<uint32_t>(size);
      out = FarAddress{static_cast<uint16_t>(candidate >> 4), 0};
      return true;
    }
    candidate = moved;
  }
  return false;
}

void ConventionalMemory::release(FarAddress address) { blocks_.erase(address.physical()); }

}  // namespace vostrakane::machine
