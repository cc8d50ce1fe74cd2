#pragma once
// Helpers shared by the benchmarks: the machine's floor for a figure, and calls the
// optimiser cannot see through.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace vostrakane::bench {

// The pointer as the optimiser must take it: unknown, so a call through it reaches the
// function the program calls, never a copy inlined into the benchmark.
template <typename F>
F* opaque(F* function) {
  benchmark::DoNotOptimize(function);
  return function;
}

// The floor of writing and of copying `bytes` bytes on this machine, measured in the
// same run as the figures beside it.
inline void floorMemset(benchmark::State& state) {
  std::vector<unsigned char> out(static_cast<size_t>(state.range(0)));
  int value = 1;
  for (auto _ : state) {
    std::memset(out.data(), value, out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    value ^= 3;
  }
}

inline void floorMemcpy(benchmark::State& state) {
  std::vector<unsigned char> in(static_cast<size_t>(state.range(0)), 5);
  std::vector<unsigned char> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// The bytes of one EGA screen.
inline constexpr int kEgaScreenBytes = 640 * 350;

}  // namespace vostrakane::bench

// The floors for one EGA screen, listed with a benchmark file's figures.
#define VOSTRAKANE_SCREEN_FLOORS()              \
  BENCHMARK(vostrakane::bench::floorMemset)     \
      ->Name("Floor_memset_ega_screen")         \
      ->Arg(vostrakane::bench::kEgaScreenBytes) \
      ->Unit(benchmark::kMicrosecond);          \
  BENCHMARK(vostrakane::bench::floorMemcpy)     \
      ->Name("Floor_memcpy_ega_screen")         \
      ->Arg(vostrakane::bench::kEgaScreenBytes) \
      ->Unit(benchmark::kMicrosecond)
