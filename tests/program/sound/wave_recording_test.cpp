// The effects as a recording of the mixed sound hears them: each sounds from the moment
// the card starts its first block for as long as its blocks last, nothing sounds
// elsewhere, and two runs give the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "platform/keys.h"
#include "program/sound/wave_effects.h"
#include "support/folders.h"
#include "support/headless_runs.h"
#include "support/trace_events.h"
#include "wave_fixtures.h"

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

// A block the card started, as its trace line "t=SECONDS sb block LENGTH RATE SIDES ..."
// gives it; nothing for any other line.
struct Block {
  double start = 0;
  size_t length = 0;
  int channels = 1;
  double byteSeconds = 0;  // how long one byte of it plays
};

std::optional<Block> traceBlock(const std::string& line) {
  const std::string event = line.substr(line.find(' ') + 1);
  if (event.rfind("sb block ", 0) != 0) return std::nullopt;
  std::istringstream words(event.substr(9));
  Block b;
  double perSide = 0;
  std::string sides;
  words >> b.length >> perSide >> sides;
  b.start = std::stod(line.substr(2));
  b.channels = sides == "stereo" ? 2 : 1;
  b.byteSeconds = 1.0 / (perSide * b.channels);
  return b;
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
    if (line.substr(line.find(' ') + 1) == "sb reset") open = false;
    const std::optional<Block> b = traceBlock(line);
    if (!b) continue;
    if (!open) {
      found.push_back(Span{b->start, b->start, 0, 0});
      open = true;
    }
    Span& s = found.back();
    s.gaps += b->start - s.end;
    s.end = b->start + static_cast<double>(b->length) * b->byteSeconds;
    s.bytes += b->length;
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

// A multi-block effect as the recording hears it, beside its file.
struct Joined {
  std::vector<uint8_t> samples;  // the file's data chunk
  int channels = 1;
  double byteSeconds = 0;
  std::vector<double> blockStarts;   // machine time of each block
  std::vector<size_t> blockOffsets;  // its first byte in the data chunk
  std::vector<int16_t> audio;
};

std::vector<uint8_t> dataChunk(const std::string& bytes) {
  const size_t at = bytes.find("data");
  if (at == std::string::npos || at + 8 > bytes.size()) return {};
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8), bytes.end());
}

Joined recordJoined(const std::string& name, const std::string& fixture) {
  testing::TempDirectory dir(true);
  if (!fixture.empty()) dir.write("sndlab/" + name, fixture);
  RunOptions options;
  options.recordAudio = true;
  options.dataDirectory = dir.path();
  options.environment["BLASTER"] = "A220 I5 D1 T3";
  const std::string dosName = "sndlab\\" + name;
  options.program = [dosName] {
    platform::waitForKey(0.3);
    playWaveFile(dosName);
    platform::waitForKey(0.3);
  };
  const RunResult run = testing::runScript("wait 10\n", options);
  Joined j;
  j.audio = run.audio;
  j.samples = dataChunk(dir.read("sndlab/" + name));
  size_t offset = 0;
  for (const std::string& line : run.trace) {
    const std::optional<Block> b = traceBlock(line);
    if (!b) continue;
    j.channels = b->channels;
    j.byteSeconds = b->byteSeconds;
    j.blockStarts.push_back(b->start);
    j.blockOffsets.push_back(offset);
    offset += b->length;
  }
  return j;
}

// The machine time at which byte `b` of the data chunk played.
double byteTime(const Joined& j, size_t b) {
  size_t k = 0;
  while (k + 1 < j.blockOffsets.size() && j.blockOffsets[k + 1] <= b) ++k;
  return j.blockStarts[k] + static_cast<double>(b - j.blockOffsets[k]) * j.byteSeconds;
}

// Side `c` of the file's frame `f`, as the card plays it (-128..127), 0 past the end.
int fileSample(const Joined& j, size_t f, int c) {
  const size_t b = f * static_cast<size_t>(j.channels) + static_cast<size_t>(j.channels == 2 ? c : 0);
  return b < j.samples.size() ? static_cast<int>(j.samples[b]) - 128 : 0;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= static_cast<double>(a.size());
  mb /= static_cast<double>(b.size());
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// A stereo file whose sides differ (a low tone on the left, a high one on the right),
// three blocks long, so that the second block starts on a right-hand byte.
std::string twoTones() {
  WaveSpec spec;
  spec.channels = 2;
  spec.length = 2 * 7053 + 3001;
  spec.samplesWritten = 0;
  std::string bytes = waveBytes(spec);
  for (int i = 0; i < spec.length; ++i) {
    const double t = (i / 2) / 11025.0;
    const double v = i % 2 == 0 ? 90 * std::sin(2 * M_PI * 220 * t) : 60 * std::sin(2 * M_PI * 1250 * t + 1);
    bytes.push_back(static_cast<char>(static_cast<uint8_t>(128 + std::lround(v))));
  }
  return bytes;
}

TEST(Recording, TheBlocksOfAnEffectJoinWithoutASeam) {
  const struct {
    const char* name;
    std::string fixture;  // empty: the game's own file
  } cases[] = {
      {"hit.wav", ""},
      {"sink.wav", ""},
      {"tones.wav", twoTones()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Joined j = recordJoined(c.name, c.fixture);
    ASSERT_GE(j.blockStarts.size(), 2u);
    ASSERT_FALSE(j.samples.empty());
    const size_t frames = j.samples.size() / static_cast<size_t>(j.channels);
    const auto at = [&](double t, int side) {
      const auto f = static_cast<size_t>(std::lround(t * kRate));
      return 2 * f + 1 < j.audio.size() ? j.audio[2 * f + static_cast<size_t>(side)] : int16_t{0};
    };
    const double start = j.blockStarts.front();
    const double end = byteTime(j, j.samples.size() - 1);
    for (int side = 0; side < 2; ++side) {
      // No run of zeros where the file has sound: the file's frame at each recorded
      // frame, and the silence (128) near it.
      int zeros = 0;
      for (double t = start + 0.003; t < end - 0.003; t += 1.0 / kRate) {
        zeros = at(t, side) == 0 ? zeros + 1 : 0;
        if (zeros < 4) continue;
        const auto f = static_cast<size_t>(std::lround((t - start) / j.byteSeconds / j.channels));
        bool silent = false;
        for (size_t g = f > 4 ? f - 4 : 0; g <= f + 4; ++g) silent = silent || fileSample(j, g, side) == 0;
        EXPECT_TRUE(silent) << "a run of zeros on side " << side << " at " << t;
        zeros = 0;
      }
      // At each join, no step larger than the file's own steps there.
      for (size_t k = 1; k < j.blockStarts.size(); ++k) {
        const size_t f = j.blockOffsets[k] / static_cast<size_t>(j.channels);
        int fileStep = 0;
        for (size_t g = f - 3; g < f + 3; ++g) {
          fileStep = std::max(fileStep, std::abs(fileSample(j, g + 1, side) - fileSample(j, g, side)));
        }
        int step = 0;
        const double t = j.blockStarts[k];
        for (double u = t - 0.001; u < t + 0.001; u += 1.0 / kRate) {
          step = std::max(step, std::abs(at(u + 1.0 / kRate, side) - at(u, side)));
        }
        EXPECT_LE(step, 256 * fileStep * 5 / 4 + 512) << "side " << side << " at the join before block " << k + 1;
      }
    }
    // Each side of the recording follows its own side of the file, in every block but a
    // last few bytes; the resampler's delay is found first.
    const auto between = [&](double t, int side) {
      const double x = t * kRate;
      const double w = x - std::floor(x);
      return (1 - w) * at(std::floor(x) / kRate, side) + w * at((std::floor(x) + 1) / kRate, side);
    };
    std::vector<double> recorded[2];
    std::vector<double> file[2];
    const auto collect = [&](int lag, size_t from, size_t to) {
      for (auto& v : recorded) v.clear();
      for (auto& v : file) v.clear();
      for (size_t f = from; f < to; ++f) {
        const double t = byteTime(j, f * static_cast<size_t>(j.channels));
        for (int side = 0; side < 2; ++side) {
          recorded[side].push_back(between(t + lag / static_cast<double>(kRate), side));
          file[side].push_back(fileSample(j, f, side));
        }
      }
    };
    int lag = 0;
    double best = -2;
    for (int l = -48; l <= 48; ++l) {
      collect(l, 0, frames);
      const double r = correlation(recorded[0], file[0]);
      if (r > best) best = r, lag = l;
    }
    for (size_t k = 0; k < j.blockStarts.size(); ++k) {
      const size_t from = j.blockOffsets[k] / static_cast<size_t>(j.channels) + 1;
      const size_t to =
          k + 1 < j.blockOffsets.size() ? j.blockOffsets[k + 1] / static_cast<size_t>(j.channels) : frames;
      if (to < from + 100) continue;
      collect(lag, from, to);
      for (int side = 0; side < 2; ++side) {
        const double own = correlation(recorded[side], file[side]);
        EXPECT_GT(own, 0.9) << "side " << side << " of block " << k + 1;
        if (j.channels == 2) {
          EXPECT_GT(own, correlation(recorded[side], file[1 - side]) + 0.005)
              << "side " << side << " of block " << k + 1;
        }
      }
    }
  }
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
