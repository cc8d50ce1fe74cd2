// The mixer's cost while the Sound Blaster plays: for every 10 ms of output at 48 kHz the
// card catches up with the machine clock (takes its bytes from the DMA channel) and the
// mixer converts and mixes them. The figure is the share of one core ("core_%"): the time
// spent for 10 ms of sound, over 10 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/machine.h"

namespace {

using vostrakane::machine::Machine;

constexpr uint32_t kBuffer = 0x20000;  // physical address of a 64 KiB block of samples

// Starts a block of 65536 bytes on channel 1 at the time constant.
void startBlock(Machine& m, uint8_t constant, bool highSpeed) {
  m.ports.out(0x0A, 5);
  m.ports.out(0x0C, 0);
  m.ports.out(0x0B, 0x49);
  m.ports.out(0x02, 0);
  m.ports.out(0x02, 0);
  m.ports.out(0x83, kBuffer >> 16);
  m.ports.out(0x03, 0xFF);
  m.ports.out(0x03, 0xFF);
  m.ports.out(0x0A, 1);
  m.ports.out(0x22C, 0x40);
  m.ports.out(0x22C, constant);
  if (highSpeed) {
    m.ports.out(0x22C, 0x48);
    m.ports.out(0x22C, 0xFF);
    m.ports.out(0x22C, 0xFF);
    m.ports.out(0x22C, 0x91);
  } else {
    m.ports.out(0x22C, 0x14);
    m.ports.out(0x22C, 0xFF);
    m.ports.out(0x22C, 0xFF);
  }
}

// Arguments: time constant, stereo, high speed.
void BM_MixWhileTheCardPlays(benchmark::State& state) {
  Machine m;
  for (uint32_t i = 0; i < 0x10000; ++i)
    m.memory.write(kBuffer + i, static_cast<uint8_t>(128 + 100 * ((i / 20) % 2 ? 1 : -1)));
  const auto constant = static_cast<uint8_t>(state.range(0));
  const bool stereo = state.range(1) != 0;
  const bool highSpeed = state.range(2) != 0;
  m.audio.setActive(true);
  m.audio.setStreamTime_ns(m.clock.now_ns());
  m.ports.out(0x22C, 0xD1);
  m.ports.out(0x224, 0x0E);
  m.ports.out(0x225, stereo ? 0x22 : 0x00);
  m.ports.out(0x224, 0x22);
  m.ports.out(0x225, 0xFF);
  std::vector<int16_t> out(480 * 2);
  int64_t lead_ns = 20'000'000;  // the mix runs behind the clock, as the recording does
  m.clock.advanceBy(lead_ns);
  for (auto _ : state) {
    if (!m.soundBlaster.playing()) startBlock(m, constant, highSpeed);
    m.clock.advanceBy(10'000'000);
    m.audio.mix(out.data(), 480, 48000);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["core_%"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-4,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixWhileTheCardPlays)
    ->Args({165, 0, 0})  // 11025 Hz mono
    ->Args({211, 0, 1})  // 22050 Hz mono, high speed
    ->Args({211, 1, 1})  // 11025 Hz stereo
    ->Unit(benchmark::kMicrosecond);

// The mixer alone with the card silent, for comparison.
void BM_MixWithTheCardSilent(benchmark::State& state) {
  Machine m;
  m.audio.setActive(true);
  std::vector<int16_t> out(480 * 2);
  for (auto _ : state) {
    m.clock.advanceBy(10'000'000);
    m.audio.mix(out.data(), 480, 48000);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["core_%"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-4,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixWithTheCardSilent)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
