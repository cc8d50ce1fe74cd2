// The port bus: what a claim covers, and what an unclaimed port answers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

// A run answers on both its ends and nowhere beside them; a later claim of a port takes it
// over from the device that had it, the rest of that device's run staying with it.
TEST(PortBus, AClaimCoversItsWholeRunAndALaterClaimTakesAPortOver) {
  PortBus bus;
  std::vector<std::pair<uint16_t, uint8_t>> written;
  const PortClaim table[] = {{0x100, 0x103}, 0x110};
  bus.claim(
      table, [](uint16_t port) { return static_cast<uint8_t>(port & 0xFF); },
      [&](uint16_t port, uint8_t value) { written.emplace_back(port, value); });
  bus.claim(
      0x102, [](uint16_t) { return uint8_t{0x42}; }, nullptr);
  struct Case {
    uint16_t port;
    uint8_t read;
  };
  for (const Case c : {Case{0x0FF, 0xFF}, Case{0x100, 0x00}, Case{0x101, 0x01}, Case{0x102, 0x42}, Case{0x103, 0x03},
                       Case{0x104, 0xFF}, Case{0x110, 0x10}, Case{0x111, 0xFF}}) {
    EXPECT_EQ(bus.in(c.port), c.read) << std::hex << c.port;
  }
  for (const uint16_t port : {0x100, 0x102, 0x103, 0x104, 0x110}) bus.out(port, 7);
  EXPECT_EQ(written, (std::vector<std::pair<uint16_t, uint8_t>>{{0x100, 7}, {0x103, 7}, {0x110, 7}}));
  EXPECT_EQ(bus.misuses(),
            (std::vector<std::string>{"in 0x00FF", "in 0x0104", "in 0x0111", "out 0x0102 0x07", "out 0x0104 0x07"}));
}

}  // namespace
}  // namespace vostrakane::machine
