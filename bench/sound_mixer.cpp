// The audio mixer's cost for 10 ms of output at 48 kHz while the sound devices play: the
// Sound Blaster (the card catches up with the machine clock, takes its bytes from the DMA
// channel, and its samples are converted and mixed), an FM effect, a song, and all three.
// "core_%" is the share of one core: the time spent for 10 ms of sound, over 10 ms.
// peak_rss_MB is the process's peak resident size with the soundfont loaded.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <vector>

#include "machine/machine.h"
#include "support/sound_devices.h"

namespace {

using vostrakane::machine::Machine;
using vostrakane::machine::MidiDriver;
using vostrakane::machine::Registers;
using vostrakane::testing::bankPatches;
using vostrakane::testing::playPatch;
using vostrakane::testing::programDmaChannel;
using vostrakane::testing::startDspBlock;

constexpr size_t kFrames = 480;  // 10 ms at 48 kHz

constexpr uint32_t kBuffer = 0x20000;  // physical address of a 64 KiB block of samples

// Starts a block of 65536 bytes on channel 1 at the time constant.
void startBlock(Machine& m, uint8_t constant, bool highSpeed) {
  programDmaChannel(m, 1, kBuffer, 65536);
  startDspBlock(m, constant, 65536, highSpeed);
}

void startSong(Machine& m, const char* name) {
  m.midi.setSongReader(vostrakane::testing::songReader());
  const std::string text(name);
  for (size_t i = 0; i <= text.size(); ++i)
    m.memory.write(0x20000 + static_cast<uint32_t>(i), i < text.size() ? text[i] : 0);
  Registers r;
  r.bx = MidiDriver::kLoadRequest;
  r.dx = 0x2000;
  m.interrupts.raise(MidiDriver::kVector, r);
  r = Registers{};
  r.bx = MidiDriver::kPlayRequest;
  m.interrupts.raise(MidiDriver::kVector, r);
}

void coreShare(benchmark::State& state) {
  state.counters["core_%"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-4,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void mixWhile(benchmark::State& state, bool fm, bool song, bool wave) {
  Machine m;
  m.audio.setStreamTime_ns(0);
  m.audio.setActive(true);
  m.midi.startSynth(MidiDriver::kDefaultSoundfont, MidiDriver::Loading::Now);
  if (song) startSong(m, "sndlab\\rock2.mid");
  if (wave) {
    for (uint32_t i = 0; i < 0x10000; ++i)
      m.memory.write(kBuffer + i, static_cast<uint8_t>(128 + 100 * ((i / 20) % 2 ? 1 : -1)));
    m.ports.out(0x22C, 0xD1);
    m.ports.out(0x224, 0x22);
    m.ports.out(0x225, 0xFF);
    m.clock.advanceBy(20'000'000);  // the mix runs behind the clock, as the recording does
  }
  const auto hit = bankPatches().at(0);
  std::vector<int16_t> out(2 * kFrames);
  int64_t mixes = 0;
  for (auto _ : state) {
    // A fresh effect every half second, so that one always sounds.
    if (fm && mixes % 50 == 0) playPatch(m, hit);
    if (wave && !m.soundBlaster.playing()) startBlock(m, 211, true);
    m.clock.advanceBy(10'000'000);
    m.audio.mix(out.data(), kFrames, 48000);
    benchmark::DoNotOptimize(out.data());
    ++mixes;
  }
  coreShare(state);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_MixFmEffect(benchmark::State& state) { mixWhile(state, true, false, false); }
void BM_MixSong(benchmark::State& state) { mixWhile(state, false, true, false); }
void BM_MixFmEffectAndSong(benchmark::State& state) { mixWhile(state, true, true, false); }
void BM_MixFmEffectWaveEffectAndSong(benchmark::State& state) { mixWhile(state, true, true, true); }
BENCHMARK(BM_MixFmEffect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixSong)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixFmEffectAndSong)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixFmEffectWaveEffectAndSong)->Unit(benchmark::kMicrosecond);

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
  coreShare(state);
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
  coreShare(state);
}
BENCHMARK(BM_MixWithTheCardSilent)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
