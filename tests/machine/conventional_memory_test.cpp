// Conventional memory: blocks that never cross a 64 KiB page.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "machine/machine.h"

namespace vostrakane::machine {
namespace {

TEST(ConventionalMemory, BlocksNeverCrossA64KPage) {
  ConventionalMemory mem;
  std::vector<FarAddress> blocks;
  std::set<uint32_t> starts;
  // The first three sizes total 77053 bytes, more than one page holds, so they cannot simply be
  // packed end to end; 65536 needs a whole page.
  for (size_t size : {7053u, 40000u, 30000u, 65536u, 100u, 7053u, 50000u}) {
    FarAddress a;
    ASSERT_TRUE(mem.allocate(size, a)) << size;
    const uint32_t start = a.physical();
    // Compares the pages of the first and last byte; without the -1, a full-page block would seem
    // to cross.
    EXPECT_EQ(start >> 16, (start + size - 1) >> 16) << "block of " << size << " at " << std::hex << start;
    for (const auto& other : blocks) EXPECT_NE(other.physical(), start);
    blocks.push_back(a);
  }
  FarAddress tooBig;
  // One byte more than a page can never fit.
  EXPECT_FALSE(mem.allocate(0x10001, tooBig));
  mem.release(blocks[1]);
  FarAddress again;
  ASSERT_TRUE(mem.allocate(40000, again));
  EXPECT_EQ(again, blocks[1]) << "a released block is used again";
}

}  // namespace
}  // namespace vostrakane::machine
