// The audio mixer's cost: 10 ms of output at 48 kHz while an FM effect and a song play.
// The CPU time of one mix over 10 ms is the share of a core (goal: at most 5%, 500 us a
// mix). peak_rss_MB is the process's peak resident size with the soundfont loaded.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "machine/machine.h"
#include "support/test_support.h"

namespace {

using vostrakane::machine::Machine;
using vostrakane::machine::MidiDriver;
using vostrakane::machine::Registers;

constexpr size_t kFrames = 480;  // 10 ms at 48 kHz

std::vector<uint8_t> patch(int number) {
  std::ifstream in(vostrakane::testing::gameDirectory() / "sndlab" / "vstrkane.snd", std::ios::binary);
  const std::vector<uint8_t> bank((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = 6 + 50 * static_cast<size_t>(number - 1);
  return std::vector<uint8_t>(bank.begin() + static_cast<long>(at), bank.begin() + static_cast<long>(at) + 30);
}

void playPatch(Machine& m, const std::vector<uint8_t>& p) {
  for (size_t i = 0; i < 30; i += 2) {
    m.ports.out(0x388, p[i]);
    m.ports.out(0x389, p[i + 1]);
  }
}

void startSong(Machine& m, const char* name) {
  m.midi.setNameResolver([](std::string_view n) {
    std::string file(n);
    for (char& c : file) c = c == '\\' ? '/' : c;
    return std::optional<std::filesystem::path>(vostrakane::testing::gameDirectory() / file);
  });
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

void mixWhile(benchmark::State& state, bool fm, bool song) {
  Machine m;
  m.audio.setStreamTime_ns(0);
  m.audio.setActive(true);
  m.midi.startSynth(MidiDriver::kDefaultSoundfont, MidiDriver::Loading::Now);
  if (song) startSong(m, "sndlab\\rock2.mid");
  const auto hit = patch(1);
  std::vector<int16_t> out(2 * kFrames);
  int64_t mixes = 0;
  for (auto _ : state) {
    // A fresh effect every half second, so that one always sounds.
    if (fm && mixes % 50 == 0) playPatch(m, hit);
    m.clock.advanceBy(10'000'000);
    m.audio.mix(out.data(), kFrames, 48000);
    benchmark::DoNotOptimize(out.data());
    ++mixes;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_MixFmEffect(benchmark::State& state) { mixWhile(state, true, false); }
void BM_MixSong(benchmark::State& state) { mixWhile(state, false, true); }
void BM_MixFmEffectAndSong(benchmark::State& state) { mixWhile(state, true, true); }
BENCHMARK(BM_MixFmEffect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixSong)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixFmEffectAndSong)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
