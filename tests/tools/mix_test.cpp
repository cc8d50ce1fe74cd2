// The balance of the game's sound, measured as the loudness table measures it: every
// effect 4 to 10 LU over the music under it, and a whole game that peaks at -1 dBFS or
// below without a clipped sample; and the measure itself on tones of known loudness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "machine/midi_driver.h"
#include "mix_measure.h"
#include "support/folders.h"
#include "support/headless_runs.h"

namespace vostrakane::mix {
namespace {

using testing::TempDirectory;

// Stereo frames: `seconds` of silence with a sine of `level_dbfs` (peak) on both
// channels from `from_s` to `to_s`.
Frames tone(double seconds, double from_s, double to_s, double level_dbfs, double hz = 997) {
  Frames frames(static_cast<size_t>(seconds * kRate_hz) * 2);
  const double amplitude = 32767 * std::pow(10.0, level_dbfs / 20);
  for (size_t i = 0; i < frames.size() / 2; ++i) {
    const double t = static_cast<double>(i) / kRate_hz;
    if (t < from_s || t >= to_s) continue;
    const auto v = static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * M_PI * hz * t)));
    frames[2 * i] = v;
    frames[2 * i + 1] = v;
  }
  return frames;
}

TEST(MixMeasure, TonesOfKnownLoudness) {
  // A 997 Hz sine on both channels at -20 dBFS is -20 LUFS (the K-weighting is flat
  // there, and two channels of half the power each make up the sine's peak level).
  const Frames steady = tone(5, 0, 5, -20);
  const Loudness s(steady);
  EXPECT_NEAR(s.mean(1, 4), -20, 0.1);
  EXPECT_NEAR(s.integrated(0, 5), -20, 0.1);
  EXPECT_NEAR(s.maxShortTerm(0, 5), -20, 0.1);
  // A burst of 0.1 s: its own loudness over its length, a thirtieth of its power over the
  // short-term window, and nothing in the silence around it.
  const Frames burst = tone(5, 2, 2.1, -20);
  const Loudness b(burst);
  EXPECT_NEAR(b.mean(2, 2.1), -20, 0.2);
  EXPECT_NEAR(b.maxShortTerm(0, 5), -20 - 10 * std::log10(30.0), 0.2);
  EXPECT_TRUE(std::isinf(b.mean(0, 1.9)));
  // The music less the effects is the music again, and a full-scale sample is a clip.
  const Frames music = tone(1, 0, 1, -6);
  const Frames effect = tone(1, 0.5, 1, -12, 440);
  Frames sum(music.size());
  for (size_t i = 0; i < sum.size(); ++i) sum[i] = static_cast<int16_t>(music[i] + effect[i]);
  EXPECT_EQ(difference(sum, effect), music);
  EXPECT_NEAR(peakOf(music).dbfs, -6, 0.01);
  EXPECT_EQ(peakOf(music).clipped, 0u);
  const Peak clipped = peakOf(Frames{0, 32767, -32768, 100, 32766, -32767});
  EXPECT_EQ(clipped.clipped, 3u);
  EXPECT_NEAR(clipped.dbfs, 0, 0.001);
}

std::string wholeGameScript() {
  std::ifstream in(testing::sourceDirectory() / "tools" / "mix" / "whole_game.vks");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

host::headless::RunResult record(const TempDirectory& dir, const std::string& script, bool music) {
  host::headless::RunOptions options;
  options.dataDirectory = dir.path();
  options.recordAudio = true;
  if (music) options.soundfont = machine::MidiDriver::kDefaultSoundfont;
  return testing::runScript(script, options);
}

// The whole game of the loudness table, with its music and without.
void checkBalance(const std::string& stat, const std::set<std::string>& effectsHeard) {
  TempDirectory dir(true);
  dir.write("stat.dat", stat);
  const std::string script = wholeGameScript();
  ASSERT_GT(script.size(), 1000u);
  const auto mix = record(dir, script, true);
  const auto alone = record(dir, script, false);
  ASSERT_EQ(mix.endText, "program ended");
  ASSERT_EQ(alone.endText, "program ended");

  std::set<std::string> heard;
  for (const EffectOverMusic& row : effectsOverMusic(mix.audio, alone.audio, mix.trace, dir.path())) {
    SCOPED_TRACE(row.effect.name + " at " + std::to_string(row.effect.start_s) + " s");
    std::stringstream parts(row.effect.name);
    for (std::string part; std::getline(parts, part, '+');) heard.insert(part.substr(part.find_first_not_of(' ')));
    ASSERT_FALSE(row.song.empty()) << "every effect of this game plays over a song";
    EXPECT_GE(row.margin_lu(), 4) << row.song;
    EXPECT_LE(row.margin_lu(), 10) << row.song;
  }
  for (const std::string& effect : effectsHeard) {
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [&](const std::string& h) { return h.rfind(effect, 0) == 0; }))
        << effect << " was not heard";
  }
  const Peak peak = peakOf(mix.audio);
  EXPECT_LE(peak.dbfs, -1.0);
  EXPECT_EQ(peak.clipped, 0u);
}

TEST(MixBalance, AWholeGameWithFmEffects) { checkBalance("1\r\n1\r\n", {"fm 1", "fm 2", "fm 3", "fm 4", "fm 5"}); }

TEST(MixBalance, AWholeGameWithDigitizedEffects) {
  checkBalance("1\r\n2\r\n", {"menu1.wav", "menu2.wav", "hit.wav", "sink.wav", "miss.wav", "error.wav"});
}

}  // namespace
}  // namespace vostrakane::mix
