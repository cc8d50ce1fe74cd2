// The OPL2 chip: its status register and timers, writes sounding at their machine time,
// and the instrument bank's patches as they sound on it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/audio_levels.h"
#include "support/sound_devices.h"

namespace vostrakane::machine {
namespace {

using testing::bankPatches;
using testing::playPatch;

constexpr uint16_t kIndex = 0x388;
constexpr uint16_t kData = 0x389;

void write(Machine& m, uint8_t reg, uint8_t value) {
  m.ports.out(kIndex, reg);
  m.ports.out(kData, value);
}

void startListening(Machine& m) {
  m.audio.setStreamTime_ns(m.clock.now_ns());
  m.audio.setActive(true);
}

TEST(Opl2, TheStatusRegisterShowsTheTimersFlags) {
  Machine m;
  EXPECT_EQ(m.ports.in(kIndex), 0x00) << "idle: no flag";
  // Timer 1 at 0xFF overflows every 80 us; timer 2 at 0xFF every 320 us.
  write(m, 0x02, 0xFF);
  write(m, 0x03, 0xFF);
  write(m, 0x04, 0x80);  // clear the flags
  write(m, 0x04, 0x01);  // start timer 1
  EXPECT_EQ(m.ports.in(kIndex), 0x00);
  m.clock.advanceBy(79'000);
  EXPECT_EQ(m.ports.in(kIndex), 0x00) << "not yet";
  m.clock.advanceBy(2'000);
  EXPECT_EQ(m.ports.in(kIndex), 0xC0) << "timer 1's flag and the interrupt bit";
  m.clock.advanceBy(1'000'000);
  EXPECT_EQ(m.ports.in(kIndex), 0xC0) << "the flag stays until cleared";
  write(m, 0x04, 0x80);
  EXPECT_EQ(m.ports.in(kIndex), 0x00);
  m.clock.advanceBy(100'000);
  EXPECT_EQ(m.ports.in(kIndex), 0xC0) << "it keeps running and overflows again";

  // Timer 2 alone, with timer 1 masked.
  write(m, 0x04, 0x80);
  write(m, 0x04, 0x42);  // mask timer 1, start timer 2 (timer 1 stops: its start bit is clear)
  m.clock.advanceBy(300'000);
  EXPECT_EQ(m.ports.in(kIndex), 0x00);
  m.clock.advanceBy(30'000);
  EXPECT_EQ(m.ports.in(kIndex), 0xA0);
  // A masked timer sets no flag. Clearing the flags keeps the starts and masks.
  write(m, 0x04, 0x80);
  EXPECT_EQ(m.opl.reg(0x04), 0x42);
  EXPECT_EQ(m.ports.in(kIndex), 0x00);
  write(m, 0x04, 0x62);
  m.clock.advanceBy(10'000'000);
  EXPECT_EQ(m.ports.in(kIndex), 0x00);
  EXPECT_EQ(m.ports.in(kData), 0xFF) << "the data port cannot be read";
}

TEST(Opl2, AWriteSoundsFromTheFrameOfItsMachineTime) {
  const auto patch = bankPatches().at(1);
  std::vector<int16_t> runs[2];
  for (int delayed = 0; delayed < 2; ++delayed) {
    Machine m;
    startListening(m);
    if (delayed == 1) {
      // The writes come 5 ms later, but the host mixes only afterwards.
      m.clock.advanceBy(5'000'000);
    }
    playPatch(m, patch);
    m.audio.setStreamTime_ns(0);
    std::vector<int16_t> out(2 * 4800);
    m.audio.mix(out.data(), 4800, 48000);
    runs[delayed] = out;
  }
  EXPECT_GT(testing::peakLevel(runs[0], 0, 0.005), 0.01);
  EXPECT_EQ(testing::peakLevel(runs[1], 0, 0.005), 0.0) << "silent until the writes' time";
  // The same sound, 240 frames later.
  const std::vector<int16_t> early(runs[0].begin(), runs[0].begin() + 2 * 2400);
  const std::vector<int16_t> late(runs[1].begin() + 2 * 240, runs[1].begin() + 2 * 2640);
  EXPECT_EQ(early, late);
}

TEST(Opl2, WithNobodyListeningNoWritesPileUp) {
  Machine m;
  for (int i = 0; i < 1000; ++i) playPatch(m, bankPatches().at(0));
  EXPECT_EQ(m.opl.pendingWrites(), 0u);
  EXPECT_EQ(m.opl.reg(0xB0), 0x2D);
  // Rendering starts later: the chip holds the registers, with no note started long ago.
  startListening(m);
  EXPECT_EQ(testing::peakLevel(testing::mixFor(m, 0.1), 0, 0.1), 0.0);
}

TEST(Opl2, EveryPatchIsAVoiceOfItsOwnThatKeysOffFirst) {
  const auto patches = bankPatches();
  ASSERT_GE(patches.size(), 5u);
  std::set<int> channels;
  for (size_t p = 0; p < 5; ++p) {
    SCOPED_TRACE("patch " + std::to_string(p + 1));
    const auto& w = patches[p];
    ASSERT_GE(w[0], 0xB0);
    ASSERT_LE(w[0], 0xB8);
    EXPECT_EQ(w[1] & 0x20, 0) << "the first write keys the channel off";
    EXPECT_EQ(w[28], w[0]) << "the last write is the same channel's key register";
    EXPECT_NE(w[29] & 0x20, 0) << "and keys it on";
    EXPECT_TRUE(channels.insert(w[0] - 0xB0).second) << "a channel of its own";
    const int channel = w[0] - 0xB0;
    const int modulator = channel % 3 + channel / 3 * 8;
    for (size_t i = 0; i < 30; i += 2) {
      if (w[i] >= 0x20 && w[i] < 0x40) {
        const int op = w[i] - 0x20;
        EXPECT_TRUE(op == modulator || op == modulator + 3) << "an operator of the patch's own channel";
        EXPECT_EQ(w[i + 1] & 0x20, 0) << "no sustain: the note dies away with the key on";
      }
    }
  }
}

TEST(Opl2, EachPatchSoundsDiesAwayAndSoundsAgainWhenPlayedTwice) {
  const auto patches = bankPatches();
  for (size_t p = 0; p < 5; ++p) {
    SCOPED_TRACE("patch " + std::to_string(p + 1));
    Machine m;
    startListening(m);
    playPatch(m, patches[p]);
    auto first = testing::mixFor(m, 2.0);
    playPatch(m, patches[p]);  // the same effect again, its key still on
    const auto second = testing::mixFor(m, 0.3);
    EXPECT_GT(testing::rmsLevel(first, 0, 0.1), 0.01) << "it sounds";
    EXPECT_LT(testing::peakLevel(first, 0, 2.0), 0.99) << "not clipped";
    EXPECT_LT(testing::rmsLevel(first, 1.5, 2.0), 0.0005) << "gone within a second and a half";
    EXPECT_GT(testing::rmsLevel(second, 0, 0.1), 0.01) << "played twice, it sounds twice";
  }
}

// A chip that has died away to silence is not run until the next write, and that write
// sounds as it would have.
TEST(Opl2, AnEffectAfterALongSilenceSoundsAsTheFirstDid) {
  const auto patches = bankPatches();
  Machine m;
  startListening(m);
  playPatch(m, patches[0]);
  const auto first = testing::mixFor(m, 4.0);
  EXPECT_EQ(testing::peakLevel(first, 3.0, 4.0), 0.0) << "exact silence once it has died away";
  playPatch(m, patches[0]);
  const auto again = testing::mixFor(m, 0.5);
  EXPECT_GT(testing::rmsLevel(again, 0, 0.1), 0.01);
  EXPECT_NEAR(testing::rmsLevel(again, 0, 0.5), testing::rmsLevel(first, 0, 0.5), 0.01);
}

TEST(Opl2, AnEffectDoesNotCutOffTheOneBefore) {
  // A shot (2) and, right after it, a hit (1): the shot goes on under the hit.
  const auto patches = bankPatches();
  std::vector<int16_t> both;
  std::vector<int16_t> hitAlone;
  for (int withShot = 0; withShot < 2; ++withShot) {
    Machine m;
    startListening(m);
    if (withShot == 1) playPatch(m, patches[1]);
    m.clock.advanceBy(1'000'000);
    playPatch(m, patches[0]);
    (withShot == 1 ? both : hitAlone) = testing::mixFor(m, 0.2);
  }
  EXPECT_NE(both, hitAlone);
  EXPECT_GT(testing::rmsLevel(both, 0.01, 0.1), testing::rmsLevel(hitAlone, 0.01, 0.1));
}

// Zero crossings a second of the left channel: twice the pitch of a plain tone.
double crossingsPerSecond(const std::vector<int16_t>& stereo, int rate_hz) {
  int crossings = 0;
  for (size_t i = 2; i < stereo.size(); i += 2) crossings += (stereo[i - 2] < 0) != (stereo[i] < 0);
  return crossings * static_cast<double>(rate_hz) / static_cast<double>(stereo.size() / 2);
}

TEST(Opl2, TheChipRendersAtTheMixersRate) {
  // A plain sine of about 440 Hz on channel 0 (the modulator all but silent) keeps its
  // pitch at either rate.
  const std::vector<uint8_t> sine = {0x20, 0x21, 0x23, 0x21, 0x40, 0x3F, 0x43, 0x00, 0x60, 0xF0,
                                     0x63, 0xF0, 0x80, 0x00, 0x83, 0x00, 0xC0, 0x00, 0xE0, 0x00,
                                     0xE3, 0x00, 0xA0, 0x44, 0xB0, 0x32, 0x01, 0x00, 0x01, 0x00};
  for (const int rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    Machine m;
    startListening(m);
    playPatch(m, sine);
    std::vector<int16_t> out(2 * static_cast<size_t>(rate) / 4);
    m.audio.mix(out.data(), out.size() / 2, rate);
    EXPECT_GT(testing::rmsLevel(out, 0, 0.25, rate), 0.01);
    EXPECT_NEAR(crossingsPerSecond(out, rate) / 2, 440, 10);
  }
}

}  // namespace
}  // namespace vostrakane::machine
