#pragma once
// Conventional memory: the first MiB of the PC, addressed as segment:offset. A small
// allocator hands out blocks for the program (DMA buffers, driver requests) that never
// cross a 64 KiB physical page, so the DMA controller can reach every byte of a block.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace vostrakane::machine {

struct FarAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;
  uint32_t physical() const { return (static_cast<uint32_t>(segment) << 4) + offset; }
  bool operator==(const FarAddress&) const = default;
};

// A device's own memory seen through a range of the address space (the video memory at
// segment 0xA000), while the device keeps it open (the display adapter: in VGA mode).
struct MemoryWindow {
  uint8_t* bytes = nullptr;  // the device's bytes; the rest of the range reads 0, writes are lost
  uint32_t size = 0;
  bool* written = nullptr;     // set on every write through the window
  const bool* open = nullptr;  // while false, the range is plain memory
};

class ConventionalMemory {
 public:
  static constexpr uint32_t kSize = 1u << 20;
  // The allocator's arena: 0x10000 .. 0x9FFFF (the rest belongs to the system, the
  // video memory and the ROMs).
  static constexpr uint32_t kArenaStart = 0x10000;
  static constexpr uint32_t kArenaEnd = 0xA0000;

  ConventionalMemory();

  uint8_t read(uint32_t physical) const {
    physical &= kSize - 1;
    const uint32_t offset = physical - window_first_;
    if (offset < window_length_ && *window_.open) return offset < window_.size ? window_.bytes[offset] : 0;
    return bytes_[physical];
  }
  void write(uint32_t physical, uint8_t value) {
    physical &= kSize - 1;
    const uint32_t offset = physical - window_first_;
    if (offset < window_length_ && *window_.open) {
      if (offset < window_.size) {
        bool* const written = window_.written;  // read before the store, which may alias it
        window_.bytes[offset] = value;
        *written = true;
      }
      return;
    }
    bytes_[physical] = value;
  }
  // `n` bytes from `physical` on, as read() gives them one by one.
  void readBlock(uint32_t physical, uint8_t* out, size_t n) const {
    physical &= kSize - 1;
    // The window lies wholly before the run, or wholly after it.
    const bool clear = !*window_.open || window_first_ + window_length_ <= physical ||
                       window_first_ >= physical + static_cast<uint64_t>(n);
    if (clear && physical + static_cast<uint64_t>(n) <= kSize) {
      std::memcpy(out, bytes_.data() + physical, n);
      return;
    }
    for (size_t i = 0; i < n; ++i) out[i] = read(physical + static_cast<uint32_t>(i));
  }
  // Plain memory, without the window.
  uint8_t* data() { return bytes_.data(); }

  // Shows `window` at physical addresses first .. first + length - 1 (one window).
  void mapWindow(uint32_t first, uint32_t length, const MemoryWindow& window);

  // A block of `size` bytes (1 .. 65536) that lies within one 64 KiB page, with offset
  // 0 in its segment. Returns false when there is no room.
  bool allocate(size_t size, FarAddress& out);
  void release(FarAddress address);

 private:
  std::vector<uint8_t> bytes_;
  std::map<uint32_t, uint32_t> blocks_;  // physical start -> size
  static constexpr bool kClosed = false;
  MemoryWindow window_{nullptr, 0, nullptr, &kClosed};
  uint32_t window_first_ = 0;
  uint32_t window_length_ = 0;
};

}  // namespace vostrakane::machine
