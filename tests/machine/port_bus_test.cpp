// The port bus: what an unclaimed port answers.
#include <gtest/gtest.h>

#include "machine/machine.h"

namespace vostrakane::machine {
namespace {

TEST(PortBus, UnclaimedPortsReadFFAndAreRecorded) {
  Machine m;
  EXPECT_EQ(m.ports.in(0x1234), 0xFF);
  m.ports.out(0x378, 0x20);
  ASSERT_EQ(m.ports.misuses().size(), 2u);
  EXPECT_EQ(m.ports.misuses()[0], "in 0x1234");
  EXPECT_EQ(m.ports.misuses()[1], "out 0x0378 0x20");
}

}  // namespace
}  // namespace vostrakane::machine
