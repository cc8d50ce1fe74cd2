// The devices beneath the digitized effects: the DMA controllers, the interrupt controller,
// the Sound Blaster, and the clock's deadlines that call back.
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"
#include "support/test_support.h"

namespace vostrakane::machine {
namespace {

using testing::programDmaChannel;
using testing::startDspBlock;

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

TEST(SoundBlaster, TheResetAnswerTheVersionAndTheMixer) {
  Machine m;
  m.ports.out(0x226, 1);
  m.ports.out(0x226, 0);
  EXPECT_EQ(m.ports.in(0x22E) & 0x80, 0);  // not yet
  m.clock.advanceBy(SoundBlaster::kResetAnswer_ns);
  EXPECT_EQ(m.ports.in(0x22E) & 0x80, 0x80);
  EXPECT_EQ(m.ports.in(0x22A), 0xAA);
  EXPECT_EQ(m.ports.in(0x22E) & 0x80, 0);
  m.ports.out(0x22C, 0xE1);
  EXPECT_EQ(m.ports.in(0x22A), 3);
  EXPECT_EQ(m.ports.in(0x22A), 2);

  EXPECT_EQ(m.soundBlaster.mixerRegister(0x22), 0x99);
  m.ports.out(0x224, 0x22);
  m.ports.out(0x225, 0xFF);
  m.ports.out(0x224, 0x0E);
  m.ports.out(0x225, 0x22);
  m.ports.out(0x224, 0x22);
  EXPECT_EQ(m.ports.in(0x224), 0x22);
  EXPECT_EQ(m.ports.in(0x225), 0xFF);
  m.ports.out(0x224, 0x0E);
  EXPECT_EQ(m.ports.in(0x225), 0x22);
  m.ports.out(0x224, 0x00);
  m.ports.out(0x225, 0x00);  // mixer reset
  m.ports.out(0x224, 0x0E);
  EXPECT_EQ(m.ports.in(0x225), 0x00);
  m.ports.out(0x224, 0x22);
  EXPECT_EQ(m.ports.in(0x225), 0x99);
}

TEST(SoundBlaster, ABlockTakesItsBytesAsItsTimePassesThenRaisesItsInterrupt) {
  for (const bool highSpeed : {false, true}) {
    Machine m;
    programDmaChannel(m, 1, 0x30000, 100);
    startDspBlock(m, 156, 100, highSpeed);  // 100 microseconds a byte
    const int64_t start = m.clock.now_ns();
    EXPECT_EQ(m.ports.in(0x22C) & 0x80, highSpeed ? 0x80 : 0);  // high speed takes no command
    m.clock.advanceTo(start + 5'000'000);                       // half way
    m.ports.out(0x0C, 0);
    const int low = m.ports.in(0x03);
    EXPECT_EQ(low | m.ports.in(0x03) << 8, 49);
    EXPECT_EQ(m.ports.in(0x08) & 0x02, 0);
    m.clock.advanceTo(start + 9'999'999);
    EXPECT_EQ(m.ports.in(0x08) & 0x02, 0);
    EXPECT_EQ(m.pic.requests() & 0x20, 0);
    // The block's own deadline ends it when its time has passed, with no port read.
    m.clock.advanceTo(start + 10'000'000);
    EXPECT_FALSE(m.soundBlaster.playing());
    EXPECT_EQ(m.pic.requests() & 0x20, 0x20);
    EXPECT_EQ(m.ports.in(0x22C) & 0x80, 0);
    EXPECT_EQ(m.ports.in(0x08) & 0x02, 0x02);
    m.ports.in(0x22E);  // acknowledges
    EXPECT_EQ(m.pic.requests() & 0x20, 0);
  }
}

TEST(SoundBlaster, ADspWhoseChannelGivesNothingWaitsForIt) {
  Machine m;
  startDspBlock(m, 156, 10, false);  // channel 1 is not programmed
  m.clock.advanceBy(50'000'000);
  m.ports.in(0x08);
  EXPECT_TRUE(m.soundBlaster.playing());
  EXPECT_FALSE(m.clock.nextDeadline().has_value() && *m.clock.nextDeadline() > m.clock.now_ns());
  // Once the channel gives, the block goes on from there: the first byte now, the other
  // nine in 900 microseconds.
  programDmaChannel(m, 1, 0x30000, 10);
  m.ports.in(0x08);
  const int64_t resumed = m.clock.now_ns();
  m.clock.advanceTo(resumed + 899'999);
  EXPECT_TRUE(m.soundBlaster.playing());
  m.clock.advanceTo(resumed + 900'000);
  EXPECT_FALSE(m.soundBlaster.playing());
  EXPECT_EQ(m.ports.in(0x08) & 0x02, 0x02);
}

TEST(Clock, DeadlinesThatCallBackFireInOrderAtTheirTime) {
  Clock clock;
  std::vector<int64_t> seen;
  clock.addDeadline(300, [&] { seen.push_back(clock.now_ns()); });
  const auto gone = clock.addDeadline(200, [&] { seen.push_back(-1); });
  clock.addDeadline(100, [&] {
    seen.push_back(clock.now_ns());
    clock.addDeadline(150, [&] { seen.push_back(clock.now_ns()); });
  });
  clock.removeDeadline(gone);
  clock.advanceTo(1000);
  EXPECT_EQ(seen, (std::vector<int64_t>{100, 150, 300}));
  EXPECT_EQ(clock.now_ns(), 1000);
  EXPECT_FALSE(clock.nextDeadline().has_value());
}

}  // namespace
}  // namespace vostrakane::machine
