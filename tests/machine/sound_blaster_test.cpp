// The Sound Blaster: the reset, the version, the mixer and its blocks by DMA.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "support/sound_devices.h"

namespace vostrakane::machine {
namespace {

using testing::programDmaChannel;
using testing::startDspBlock;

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

}  // namespace
}  // namespace vostrakane::machine
