#include "support/audio_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vostrakane::testing {

namespace {

std::pair<size_t, size_t> frameRange(const std::vector<int16_t>& stereo, double from_s, double to_s, int rate_hz) {
  const size_t frames = stereo.size() / 2;
  const auto at = [&](double s) { return std::min(frames, static_cast<size_t>(std::max(0.0, s) * rate_hz)); };
  return {at(from_s), at(to_s)};
}

}  // namespace

double rmsLevel(const std::vector<int16_t>& stereo, double from_s, double to_s, int rate_hz) {
  const auto [first, last] = frameRange(stereo, from_s, to_s, rate_hz);
  if (last <= first) return 0;
  double sum = 0;
  for (size_t i = 2 * first; i < 2 * last; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
  return std::sqrt(sum / static_cast<double>(2 * (last - first))) / 32768.0;
}

double peakLevel(const std::vector<int16_t>& stereo, double from_s, double to_s, int rate_hz) {
  const auto [first, last] = frameRange(stereo, from_s, to_s, rate_hz);
  int peak = 0;
  for (size_t i = 2 * first; i < 2 * last; ++i) peak = std::max(peak, std::abs(static_cast<int>(stereo[i])));
  return peak / 32768.0;
}

std::vector<int16_t> mixFor(machine::Machine& machine, double seconds) {
  constexpr size_t kStep = 480;  // 10 ms
  std::vector<int16_t> out;
  const auto steps = static_cast<size_t>(seconds * 100 + 0.5);
  for (size_t i = 0; i < steps; ++i) {
    machine.clock.advanceBy(10'000'000);
    const size_t at = out.size();
    out.resize(at + 2 * kStep);
    machine.audio.mix(out.data() + at, kStep, 48000);
  }
  return out;
}

}  // namespace vostrakane::testing
