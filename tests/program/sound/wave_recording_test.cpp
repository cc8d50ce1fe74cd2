// The effects as a recording of the mixed sound hears them: each sounds from the moment
// the card starts its first block for as long as its blocks last, nothing sounds
// elsewhere, and two runs give the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/keys.h"
#include "program/sound/wave_effects.h"
#include "support/folders.h"
#include "support/headless_runs.h"
#include "support/trace_events.h"

namespace vostrakane::sound {
namespace {

using host::headless::RunOptions;
using host::headless::RunResult;

constexpr int kRate = 48000;
const char* const kEffects[] = {"sndlab\\menu1.wav", "sndlab\\menu2.wav", "sndlab\\hit.wav",
                                "sndlab\\sink.wav",  "sndlab\\miss.wav",  "sndlab\\error.wav"};

RunResult recordAllEffects() {
  RunOptions options;
  options.recordAudio = true;
  options.environment["BLASTER"] = "A220 I5 D1 T3";
  options.program = [] {
    platform::waitForKey(0.3);
    for (const char* file : kEffects) {
      playWaveFile(file);
      platform::waitForKey(0.3);
    }
  };
  return testing::runScript("wait 30\n", options);
}

// What the trace says the card played: one span per effect, from its first block's start
// to its last block's end.
struct Span {
  double start = 0;
  double end = 0;
  double gaps = 0;  // between its blocks
  size_t bytes = 0;
};

std::vector<Span> spans(const std::vector<std::string>& trace) {
  std::vector<Span> found;
  bool open = false;
  for (const std::string& line : trace) {
    const double t = std::stod(line.substr(2));
    const std::string event = line.substr(line.find(' ') + 1);
    if (event == "sb reset") open = false;
    if (event.rfind("sb block ", 0) != 0) continue;
    std::istringstream words(event.substr(9));
    size_t length = 0;
    double perSide = 0;
    std::string sides;
    words >> length >> perSide >> sides;
    const double byteSeconds = 1.0 / (perSide * (sides == "stereo" ? 2 : 1));
    if (!open) {
      found.push_back(Span{t, t, 0, 0});
      open = true;
    }
    Span& s = found.back();
    s.gaps += t - s.end;
    s.end = t + static_cast<double>(length) * byteSeconds;
    s.bytes += length;
  }
  return found;
}

int level(const std::vector<int16_t>& audio, size_t frame) {
  return std::max(std::abs(audio[2 * frame]), std::abs(audio[2 * frame + 1]));
}

TEST(Recording, EachEffectSoundsWhenTheCardPlaysItAndNothingElseDoes) {
  const RunResult run = recordAllEffects();
  ASSERT_EQ(run.reason, platform::EndReason::ProgramEnded) << run.endText;
  const std::vector<Span> played = spans(run.trace);
  ASSERT_EQ(played.size(), 6u);
  const size_t frames = run.audio.size() / 2;
  ASSERT_GE(frames, static_cast<size_t>(played.back().end * kRate));
  std::vector<bool> inside(frames, false);
  constexpr double kEdge = 0.003;  // the converter's filter rings a little either side
  for (size_t k = 0; k < played.size(); ++k) {
    const Span& s = played[k];
    const auto from = static_cast<size_t>((s.start - kEdge) * kRate);
    const auto to = std::min(frames, static_cast<size_t>((s.end + kEdge) * kRate));
    for (size_t f = from; f < to; ++f) inside[f] = true;
    size_t first = to;
    size_t last = from;
    for (size_t f = from; f < to; ++f) {
      if (level(run.audio, f) > 16) {
        first = std::min(first, f);
        last = f;
      }
    }
    // It starts when the card starts it, and lasts as long as the file plays.
    EXPECT_LT(std::fabs(first / static_cast<double>(kRate) - s.start), 0.005) << kEffects[k];
    EXPECT_GT(last / static_cast<double>(kRate), s.end - 0.06) << kEffects[k];
    const auto blocks =
        testing::expectedBlocks(testing::gameDirectory() / "sndlab" / std::string(kEffects[k]).substr(7));
    size_t bytes = 0;
    for (const auto& b : blocks) bytes += std::stoul(b.substr(9));
    EXPECT_EQ(s.bytes, bytes) << kEffects[k];
    EXPECT_LT(s.gaps, 0.001 * blocks.size()) << kEffects[k];
  }
  // Silence everywhere else.
  size_t loud = 0;
  for (size_t f = 0; f < frames; ++f) {
    if (!inside[f] && level(run.audio, f) != 0) ++loud;
  }
  EXPECT_EQ(loud, 0u);
}

TEST(Recording, TwoRunsGiveTheSameBytes) {
  const RunResult first = recordAllEffects();
  const RunResult second = recordAllEffects();
  ASSERT_FALSE(first.audio.empty());
  EXPECT_EQ(first.audio, second.audio);
  EXPECT_EQ(first.trace, second.trace);
}

TEST(Recording, OtherSettingsGiveNoDigitizedSound) {
  // Past the logo, down and up the main menu, into Help and out.
  const std::string keys = "key Enter\nkey KP2\nkey KP8\nkey KP2\nkey Enter\nwait 0.5\nkey Esc\nwait 0.5\n";
  for (const char* stat : {"1\r\n1\r\n", "0\r\n2\r\n"}) {
    testing::TempDirectory dir(true);
    dir.write("stat.dat", stat);
    RunOptions options;
    options.recordAudio = true;
    options.dataDirectory = dir.path();
    options.environment["BLASTER"] = "A220 I5 D1 T3";
    const RunResult run = testing::runScript(keys, options);
    ASSERT_FALSE(run.failed()) << run.endText;
    // The card is never reset, let alone played (FM effects may sound with 1 and 1).
    for (const auto& e : run.events) EXPECT_NE(e.rfind("sb ", 0), 0u) << stat << e;
    if (std::string(stat)[0] == '0') {
      EXPECT_GT(run.audio.size(), 2u * kRate);  // the whole walk was recorded
      EXPECT_TRUE(std::all_of(run.audio.begin(), run.audio.end(), [](int16_t v) { return v == 0; }));
    }
  }
  // The same keys with digitized effects do sound.
  testing::TempDirectory dir(true);
  dir.write("stat.dat", "1\r\n2\r\n");
  RunOptions options;
  options.recordAudio = true;
  options.dataDirectory = dir.path();
  options.environment["BLASTER"] = "A220 I5 D1 T3";
  const RunResult run = testing::runScript("key Enter\nkey KP2\nkey KP8\n", options);
  EXPECT_TRUE(std::any_of(run.audio.begin(), run.audio.end(), [](int16_t v) { return v != 0; }));
}

}  // namespace
}  // namespace vostrakane::sound
