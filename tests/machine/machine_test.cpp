// The machine: its devices attached, each answering on its own ports and vectors.
#include "machine/machine.h"

#include <gtest/gtest.h>

namespace vostrakane::machine {
namespace {

TEST(Machine, AttachedDevicesAnswerOnTheirOwnPortsAndVectors) {
  Machine m;
  m.keyboard.press(0x1E);
  EXPECT_EQ(m.ports.in(0x60), 0x1E) << "the keyboard's data port: the byte sent last";
  m.keyboard.release(0x48, true);
  EXPECT_EQ(m.ports.in(0x60), 0xC8);
  m.ports.out(0x3C8, 4);
  EXPECT_EQ(m.ports.in(0x3C8), 4) << "the DAC";
  EXPECT_TRUE(m.ports.misuses().empty());
  for (const uint16_t unclaimed : {0x3C2, 0x3C6, 0x3CA, 0x3D9, 0x3DB, 0x61}) EXPECT_EQ(m.ports.in(unclaimed), 0xFF);
  EXPECT_EQ(m.ports.misuses().size(), 6u);

  Registers r;  // mouse reset
  m.interrupts.raise(0x33, r);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_FALSE(m.takeInputPoll()) << "a reset is no poll for input";
  r.ax = 3;
  m.interrupts.raise(0x33, r);
  EXPECT_TRUE(m.takeInputPoll()) << "a read of the buttons is";
  EXPECT_FALSE(m.takeInputPoll());
}

}  // namespace
}  // namespace vostrakane::machine
