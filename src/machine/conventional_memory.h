#pragma once
// Conventional memory: the first MiB of the PC, addressed as segment:offset. A small
// allocator hands out blocks for the program (DMA buffers, driver requests) that never
// cross a 64 KiB physical page, so the DMA controller can reach every byte of a block.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace vostrakane::machine {

struct FarAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;
  uint32_t physical() const { return (static_cast<uint32_t>(segment) << 4) + offset; }
  bool operator==(const FarAddress&) const = default;
};

class ConventionalMemory {
 public:
  static constexpr uint32_t kSize = 1u << 20;
  // The allocator's arena: 0x10000 .. 0x9FFFF (the rest belongs to the system, the
  // video memory and the ROMs).
  static constexpr uint32_t kArenaStart = 0x10000;
  static constexpr uint32_t kArenaEnd = 0xA0000;

  ConventionalMemory();

  uint8_t read(uint32_t physical) const { return bytes_[physical & (kSize - 1)]; }
  void write(uint32_t physical, uint8_t value) { bytes_[physical & (kSize - 1)] = value; }
  uint8_t* data() { return bytes_.data(); }

  // A block of `size` bytes (1 .. 65536) that lies within one 64 KiB page, with offset
  // 0 in its segment. Returns false when there is no room.
  bool allocate(size_t size, FarAddress& out);
  void release(FarAddress address);

 private:
  std::vector<uint8_t> bytes_;
  std::map<uint32_t, uint32_t> blocks_;  // physical start -> size
};

}  // namespace vostrakane::machine
