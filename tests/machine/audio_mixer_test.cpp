#include "machine/audio_mixer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/keys.h"

namespace vostrakane {
namespace {

using machine::AudioMixer;

// A source that sounds full scale on the left from machine time `at` on, and records the
// start times it was asked for.
struct StepSource {
  int64_t at_ns = 0;
  std::vector<int64_t> starts;
  void operator()(float* stereo, size_t frames, int rate_hz, int64_t start_ns) {
    starts.push_back(start_ns);
    for (size_t i = 0; i < frames; ++i) {
      const int64_t t = start_ns + static_cast<int64_t>(i) * 1'000'000'000 / rate_hz;
      if (t >= at_ns) stereo[2 * i] += 1.0f;
    }
  }
};

TEST(AudioMixer, TheStreamRunsInMachineTimeFrameByFrame) {
  AudioMixer mixer;
  StepSource step{5'000'000, {}};  // 5 ms: frame 240 at 48 kHz
  mixer.addSource([&](float* s, size_t n, int r, int64_t t) { step(s, n, r, t); });
  mixer.setStreamTime_ns(1'000'000);
  EXPECT_EQ(mixer.framesUntil(11'000'000, 48000), 480u);
  std::vector<int16_t> out(480 * 2);
  mixer.mix(out.data(), 480, 48000);
  EXPECT_EQ(mixer.streamTime_ns(), 11'000'000);
  EXPECT_EQ(out[2 * 191], 0);
  EXPECT_EQ(out[2 * 192], 32767);  // 1 ms + 192 frames = 5 ms
  EXPECT_EQ(out[2 * 192 + 1], 0);
  // Many small mixes do not drift from one large one.
  for (int i = 0; i < 48000; ++i) mixer.mix(out.data(), 1, 48000);
  EXPECT_EQ(mixer.streamTime_ns(), 1'011'000'000);
  EXPECT_EQ(step.starts.back(), 1'011'000'000 - 1'000'000'000 / 48000 - 1);
}

TEST(AudioMixer, TheHostsGainsScaleTheMusicAndTheEffectsApart) {
  AudioMixer mixer;
  // The effects sound on the left, the music on the right, each at half scale.
  mixer.addSource([](float* s, size_t n, int, int64_t) {
    for (size_t i = 0; i < n; ++i) s[2 * i] += 0.5f;
  });
  mixer.addSource(
      [](float* s, size_t n, int, int64_t) {
        for (size_t i = 0; i < n; ++i) s[2 * i + 1] += 0.5f;
      },
      machine::SoundKind::Music);
  struct Case {
    float effects;
    float music;
    int16_t left;
    int16_t right;
  };
  const Case cases[] = {{1.0f, 1.0f, 16384, 16384},
                        {0.5f, 1.0f, 8192, 16384},
                        {1.0f, 0.0f, 16384, 0},
                        {0.0f, 0.25f, 0, 4096},
                        {2.0f, -1.0f, 16384, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.effects << " " << c.music);
    mixer.setGain(machine::SoundKind::Effects, c.effects);
    mixer.setGain(machine::SoundKind::Music, c.music);
    std::vector<int16_t> out(2 * 4);
    mixer.mix(out.data(), 4, 48000);
    EXPECT_EQ(out[0], c.left);
    EXPECT_EQ(out[1], c.right);
  }
}

TEST(AudioMixer, AHeadlessRecordingCoversTheRunAndPlacesSoundAtItsMachineTime) {
  host::headless::RunOptions options;
  options.recordAudio = true;
  options.inheritEnvironment = false;
  options.script = "wait 0.5\n";
  options.program = [] {
    for (;;) platform::waitForKey(10.0);
  };
  auto step = std::make_shared<StepSource>(StepSource{200'000'000, {}});
  options.prepare = [step](machine::Machine& m) {
    m.audio.addSource([step](float* s, size_t n, int r, int64_t t) { (*step)(s, n, r, t); });
  };
  const auto result = host::headless::runHeadless(options);
  ASSERT_EQ(result.reason, platform::EndReason::ScriptEnded) << result.endText;
  const size_t frames = result.audio.size() / 2;
  const auto expected = static_cast<size_t>(result.machineTime_ns * 48000 / 1'000'000'000);
  EXPECT_GE(result.machineTime_ns, 500'000'000);
  EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(expected), 1.0);
  const size_t onset = 200 * 48;  // 0.2 s at 48 kHz
  EXPECT_EQ(result.audio[2 * (onset - 1)], 0);
  EXPECT_EQ(result.audio[2 * onset], 32767);
  EXPECT_EQ(result.audio[2 * (frames - 1)], 32767);
}

}  // namespace
}  // namespace vostrakane
