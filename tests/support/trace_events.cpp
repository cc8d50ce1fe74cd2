/*
 * Turns a run's event lines into the effects behind them, and reads times from its trace. Events
 * without times go through withWaveEffects, which compares the Sound Blaster's blocks with those
 * expectedBlocks works out from WAV headers, then through withFmEffects, which looks for the
 * bank's register writes; effectEvents chains the two and drops the rest. eventTime and eventTimes
 * instead need lines that still begin with "t=SECONDS".
 */
#include "support/trace_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <utility>

#include "support/folders.h"
#include "support/sound_devices.h"

namespace vostrakane::testing {

namespace fs = std::filesystem;

std::vector<std::string> expectedBlocks(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  uint8_t h[44] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  const auto u16 = [&](int at) { return static_cast<uint32_t>(h[at] | h[at + 1] << 8); };
  const auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
  const int channels = static_cast<int>(u16(22));
  const double rate = u32(24);
  const uint32_t byteRate = u32(28);
  uint32_t remaining = u32(40);
  // The rate is set by one whole number, so it is rounded: 11025 Hz stereo gives 256 - 45.35,
  // rounded to 211, and 1e6 / 45 / 2 makes 11111 per side.
  const double constant = std::nearbyint(256.0 - 1e6 / (rate * channels));
  const long perSide = std::lround(1e6 / (256.0 - constant) / channels);
  std::vector<std::string> blocks;
  while (remaining > 0) {
    const uint32_t length = remaining > 7053 ? 7053 : remaining;
    remaining -= length;
    // The speed follows the header's byte rate, not the rounded rate: 22050 bytes a second is
    // high-speed, 11025 is normal.
    blocks.push_back("sb block " + std::to_string(length) + " " + std::to_string(perSide) + " " +
                     (channels == 2 ? "stereo" : "mono") + " " + (byteRate > 22000 ? "high-speed" : "normal"));
  }
  return blocks;
}

std::vector<std::string> withWaveEffects(const std::vector<std::string>& events) {
  // The WAV files are read on the first call only, so they must be in place by then.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> effects = [] {
    std::vector<std::pair<std::string, std::vector<std::string>>> list;
    for (const char* name : {"menu1.wav", "menu2.wav", "hit.wav", "sink.wav", "miss.wav", "error.wav"}) {
      list.emplace_back(std::string("sndlab\\") + name, expectedBlocks(gameDirectory() / "sndlab" / name));
    }
    return list;
  }();
  std::vector<std::string> out;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i] != "sb reset") {
      out.push_back(events[i]);
      continue;
    }
    std::vector<std::string> blocks;
    bool gaveUp = false;
    size_t j = i + 1;
    for (; j < events.size(); ++j) {
      if (events[j].rfind("sb block ", 0) == 0) blocks.push_back(events[j]);
      if (events[j].rfind("sb gave up", 0) == 0) gaveUp = true;
      if (events[j] == "sb speaker off" || gaveUp || events[j] == "sb reset") break;
    }
    std::string name = "?";
    for (const auto& [file, expected] : effects) {
      // After giving up, a non-empty leading part of the file's blocks is enough; otherwise the
      // lists must be equal, so a conversation cut short by a new reset stays "?" unless its
      // blocks are complete.
      const bool fits = gaveUp ? !blocks.empty() && blocks.size() <= expected.size() &&
                                     std::equal(blocks.begin(), blocks.end(), expected.begin())
                               : blocks == expected;
      if (fits) name = file;
    }
    out.push_back("wave " + name);
    // Steps back from a new reset, because the loop's ++i then lands on it and opens the next
    // conversation.
    i = j < events.size() && events[j] == "sb reset" ? j - 1 : j;
  }
  return out;
}

namespace {

// Where the event of a trace line "t=SECONDS EVENT" starts; npos for another line.
size_t eventStart(const std::string& line) {
  const size_t space = line.find(' ');
  // The event begins after the first space; lineTime relies on this to find where the number ends.
  return line.rfind("t=", 0) == 0 && space != std::string::npos ? space + 1 : std::string::npos;
}

// The seconds of a trace line whose event starts at `start`.
double lineTime(const std::string& line, size_t start) { return std::stod(line.substr(2, start - 3)); }

}  // namespace

double eventTime(const std::vector<std::string>& trace, const std::string& prefix, size_t n) {
  for (const std::string& line : trace) {
    const size_t start = eventStart(line);
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
    // n goes down only on a match: with n = 1 the first match is passed over and the second
    // returned.
    if (n-- == 0) return lineTime(line, start);
  }
  return -1;
}

std::vector<double> eventTimes(const std::vector<std::string>& trace, const std::string& event) {
  std::vector<double> times;
  for (const std::string& line : trace) {
    const size_t start = eventStart(line);
    if (start != std::string::npos && line.compare(start, std::string::npos, event) == 0) {
      times.push_back(lineTime(line, start));
    }
  }
  return times;
}

std::vector<std::string> withFmEffects(const std::vector<std::string>& events) {
  // The bank's patches as the device traces their writes.
  std::vector<std::vector<std::string>> patches;
  for (const std::vector<uint8_t>& patch : bankPatches()) {
    std::vector<std::string> writes;
    for (size_t pair = 0; pair < 15; ++pair) {
      char line[16];
      std::snprintf(line, sizeof line, "opl %02X %02X", patch[2 * pair], patch[2 * pair + 1]);
      writes.emplace_back(line);
    }
    patches.push_back(writes);
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < events.size();) {
    bool matched = false;
    for (size_t p = 0; p < patches.size() && !matched; ++p) {
      // The length test comes first, so the comparison never reads past the last event.
      if (i + 15 <= events.size() && std::equal(patches[p].begin(), patches[p].end(), events.begin() + i)) {
        out.push_back("fm " + std::to_string(p + 1));
        i += 15;
        matched = true;
      }
    }
    // Moves on by a single line, so a patch is still found when other writes stand right before
    // it.
    if (!matched) out.push_back(events[i++]);
  }
  return out;
}

std::vector<std::string> effectEvents(const std::vector<std::string>& events) {
  std::vector<std::string> out;
  for (const std::string& e : withFmEffects(withWaveEffects(events))) {
    if (e.rfind("fm ", 0) == 0 || e.rfind("opl ", 0) == 0 || e.rfind("wave ", 0) == 0) out.push_back(e);
  }
  return out;
}

}  // namespace vostrakane::testing
