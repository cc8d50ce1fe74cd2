#pragma once
// Sound as the tests measure it: a machine's mix over a span of machine time, and its
// levels between two times.

#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace vostrakane::testing {

// The RMS level (0..1) of interleaved stereo 16-bit frames between two times, in seconds.
double rmsLevel(const std::vector<int16_t>& stereo, double from_s, double to_s, int rate_hz = 48000);
// The largest sample magnitude (0..1) between two times.
double peakLevel(const std::vector<int16_t>& stereo, double from_s, double to_s, int rate_hz = 48000);
// Mixes `seconds` of a machine's sound at 48 kHz, moving its clock along in 10 ms steps.
std::vector<int16_t> mixFor(machine::Machine& machine, double seconds);

}  // namespace vostrakane::testing
