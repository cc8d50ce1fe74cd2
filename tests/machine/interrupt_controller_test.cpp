// The interrupt controller: requests, the mask, in service and the end of interrupt.
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"

namespace vostrakane::machine {
namespace {

TEST(InterruptController, RequestsMaskInServiceAndTheEndOfInterrupt) {
  Machine m;
  std::vector<int> taken;
  for (int line = 0; line < 8; ++line) {
    m.interrupts.setVector(static_cast<uint8_t>(8 + line), [&taken, line](Registers&) { taken.push_back(line); });
  }
  EXPECT_EQ(m.ports.in(0x21), 0xB8);
  // Line 5 is masked: it stays requested until it drops.
  m.pic.raise(5);
  EXPECT_EQ(m.ports.in(0x20), 0x20);
  m.pic.lower(5);
  EXPECT_EQ(m.ports.in(0x20), 0x00);
  EXPECT_TRUE(taken.empty());
  // Unmasked, the processor takes it at once; a second one waits while it is in service.
  m.ports.out(0x21, 0x98);
  m.pic.raise(5);
  m.pic.lower(5);
  m.pic.raise(5);
  EXPECT_EQ(taken, std::vector<int>{5});
  m.ports.out(0x20, 0x0B);  // OCW3: read the in-service register
  EXPECT_EQ(m.ports.in(0x20), 0x20);
  m.ports.out(0x20, 0x20);  // non-specific end of interrupt: the waiting one goes in
  EXPECT_EQ(taken, (std::vector<int>{5, 5}));
  m.pic.lower(5);
  m.ports.out(0x20, 0x20);
  EXPECT_EQ(m.pic.inService(), 0);
  m.ports.out(0x20, 0x20);  // nothing in service: nothing changes
  EXPECT_EQ(m.pic.inService(), 0);
  EXPECT_EQ(m.pic.mask(), 0x98);
}

}  // namespace
}  // namespace vostrakane::machine
