#pragma once
// Reading a run's trace: the machine times of its events, and the sound effects in it
// named as the program asked for them.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vostrakane::testing {

// The events with each conversation with the Sound Blaster (from "sb reset" to "sb speaker
// off" or "sb gave up ...") put as one line "wave FILE": the effect of sndlab whose blocks
// the card played ("wave ?" when none fits); the other events as they are.
std::vector<std::string> withWaveEffects(const std::vector<std::string>& events);
// The card's block lines ("sb block LENGTH RATE mono|stereo normal|high-speed") a WAV file
// of the game directory gives.
std::vector<std::string> expectedBlocks(const std::filesystem::path& file);
// The machine time in seconds of the n-th event (from 0) that starts with `prefix` in a
// trace; -1 when there is none.
double eventTime(const std::vector<std::string>& trace, const std::string& prefix, size_t n = 0);
// The machine times in seconds, in order, of the events in a trace that are exactly `event`.
std::vector<double> eventTimes(const std::vector<std::string>& trace, const std::string& event);

// The events with each run of 15 "opl RR VV" writes that is a patch of the built
// instrument bank shown as "fm N" (N the patch number); other events as they are.
std::vector<std::string> withFmEffects(const std::vector<std::string>& events);
// Only the sound effects among the events: "fm N" as above, and the WAV effects.
std::vector<std::string> effectEvents(const std::vector<std::string>& events);

}  // namespace vostrakane::testing
