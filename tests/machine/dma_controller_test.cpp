// The DMA controllers: registers, transfers, auto-initialise and the 16-bit controller.
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"
#include "support/sound_devices.h"

namespace vostrakane::machine {
namespace {

using testing::programDmaChannel;

TEST(DmaController, RegistersReadBackThroughTheFlipFlop) {
  Machine m;
  programDmaChannel(m, 2, 0x3ABCD, 0x1235);
  m.ports.out(0x0C, 0);
  EXPECT_EQ(m.ports.in(0x04), 0xCD);
  EXPECT_EQ(m.ports.in(0x04), 0xAB);
  EXPECT_EQ(m.ports.in(0x05), 0x34);  // the flip-flop is shared by the controller's registers
  EXPECT_EQ(m.ports.in(0x05), 0x12);
  EXPECT_EQ(m.ports.in(0x81), 0x03);
  // The second controller, one register every two ports.
  m.ports.out(0xD8, 0);
  m.ports.out(0xC4, 0x11);
  m.ports.out(0xC4, 0x22);
  m.ports.out(0x8B, 0x05);
  m.ports.out(0xD8, 0);
  EXPECT_EQ(m.ports.in(0xC4), 0x11);
  EXPECT_EQ(m.ports.in(0xC5), 0x22);  // the odd port is the same register
  EXPECT_EQ(m.ports.in(0x8B), 0x05);
  EXPECT_TRUE(m.ports.misuses().empty());
}

TEST(DmaController, ATransferMovesMemoryAndEndsAtTheTerminalCount) {
  Machine m;
  for (uint32_t i = 0; i < 8; ++i) m.memory.write(0x2FFFC + i, static_cast<uint8_t>(0x10 + i));
  uint8_t out[16] = {};
  // Masked, unprogrammed, and device-to-memory channels give nothing.
  EXPECT_EQ(m.dma.transfer(1, out, 4), 0u);
  programDmaChannel(m, 1, 0x2FFFC, 4, 0x44);  // a write transfer
  EXPECT_EQ(m.dma.transfer(1, out, 4), 0u);
  programDmaChannel(m, 1, 0x2FFFC, 6);
  m.ports.out(0x0A, 1 + 4);
  EXPECT_EQ(m.dma.transfer(1, out, 4), 0u);
  m.ports.out(0x0A, 1);

  EXPECT_EQ(m.dma.transfer(1, out, 3), 3u);
  EXPECT_EQ(out[0], 0x10);
  EXPECT_EQ(out[2], 0x12);
  EXPECT_EQ(m.dma.channel(1).count, 2);
  EXPECT_EQ(m.ports.in(0x08) & 0x02, 0);
  // The address wraps inside its page, as the 8237 steps only 16 bits; the channel masks
  // itself at the terminal count and gives no more.
  EXPECT_EQ(m.dma.transfer(1, out, 16), 3u);
  EXPECT_EQ(out[0], 0x13);
  EXPECT_EQ(out[1], m.memory.read(0x20000));
  EXPECT_TRUE(m.dma.channel(1).masked);
  EXPECT_EQ(m.dma.channel(1).count, 0xFFFF);
  EXPECT_EQ(m.ports.in(0x08), 0x02);
  EXPECT_EQ(m.ports.in(0x08), 0x00);  // cleared by the read
  EXPECT_EQ(m.dma.transfer(1, out, 1), 0u);
}

TEST(DmaController, AutoInitialiseReloadsAndTheSecondControllerMovesWords) {
  Machine m;
  for (uint32_t i = 0; i < 4; ++i) m.memory.write(0x40000 + i, static_cast<uint8_t>(i + 1));
  programDmaChannel(m, 3, 0x40000, 2, 0x58);  // auto-initialise
  uint8_t out[8] = {};
  EXPECT_EQ(m.dma.transfer(3, out, 5), 5u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{1, 2, 1, 2, 1}));
  EXPECT_FALSE(m.dma.channel(3).masked);
  EXPECT_EQ(m.ports.in(0x08), 0x08);

  // Channel 5: word address 0x0001 in page 0x04 is byte 0x40002; a count of 1 is 2 words.
  m.ports.out(0xD4, 1 + 4);
  m.ports.out(0xD8, 0);
  m.ports.out(0xD6, 0x48 + 1);
  m.ports.out(0xC4, 0x01);
  m.ports.out(0xC4, 0x00);
  m.ports.out(0x8B, 0x04);
  m.ports.out(0xC6, 0x01);
  m.ports.out(0xC6, 0x00);
  m.ports.out(0xD4, 1);
  EXPECT_EQ(m.dma.transfer(5, out, 3), 2u);  // whole words only
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 4);
  EXPECT_EQ(m.dma.transfer(5, out, 8), 2u);
  EXPECT_EQ(m.ports.in(0xD0), 0x02);
}

TEST(DmaController, TheDeviceCatchesUpBeforeTheStatusOrCountIsRead) {
  Machine m;
  int calls = 0;
  m.dma.setCatchUp(2, [&] { ++calls; });
  m.ports.in(0x08);
  m.ports.in(0x05);
  m.ports.in(0x03);  // another channel's count
  m.ports.in(0xD0);  // the other controller
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace vostrakane::machine
