#include "machine/audio_mixer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "host/headless/headless_host.h"
#include "machine/machine.h"
#include "platform/keys.h"
#include "support/sound_devices.h"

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

// A host that plays each kind on a device of its own mixes each part at its own pace: a
// part renders its kind alone, from its own stream time, and is quiet when its sources are.
TEST(AudioMixer, EachKindMixesApartFromItsOwnStreamTime) {
  AudioMixer mixer;
  StepSource effects{0, {}};
  StepSource music{0, {}};
  bool musicQuiet = false;
  mixer.addSource([&](float* s, size_t n, int r, int64_t t) { effects(s, n, r, t); }, machine::SoundKind::Effects,
                  [] { return true; });
  mixer.addSource([&](float* s, size_t n, int r, int64_t t) { music(s, n, r, t); }, machine::SoundKind::Music,
                  [&] { return musicQuiet; });
  mixer.setStreamTime_ns(1'000'000, machine::MixPart::Effects);
  mixer.setStreamTime_ns(50'000'000, machine::MixPart::Music);
  std::vector<int16_t> out(2 * 480);
  EXPECT_TRUE(mixer.mix(out.data(), 480, 48000, machine::MixPart::Effects));
  EXPECT_EQ(out[0], 32767);
  EXPECT_FALSE(mixer.mix(out.data(), 480, 48000, machine::MixPart::Music));
  EXPECT_EQ(out[0], 32767);
  musicQuiet = true;
  EXPECT_TRUE(mixer.mix(out.data(), 480, 48000, machine::MixPart::Music));
  EXPECT_EQ(effects.starts, (std::vector<int64_t>{1'000'000}));
  EXPECT_EQ(music.starts, (std::vector<int64_t>{50'000'000, 60'000'000}));
  EXPECT_EQ(mixer.streamTime_ns(machine::MixPart::Effects), 11'000'000);
  EXPECT_EQ(mixer.streamTime_ns(machine::MixPart::Music), 70'000'000);
  // A whole mix renders both, each from its own time, and moves both; setting the whole's
  // time sets both.
  mixer.mix(out.data(), 480, 48000);
  EXPECT_EQ(out[0], 32767);  // both on the left, clipped
  EXPECT_EQ(effects.starts.back(), 11'000'000);
  EXPECT_EQ(music.starts.back(), 70'000'000);
  mixer.setStreamTime_ns(5'000'000);
  EXPECT_EQ(mixer.streamTime_ns(machine::MixPart::Effects), 5'000'000);
  EXPECT_EQ(mixer.streamTime_ns(machine::MixPart::Music), 5'000'000);
}

TEST(AudioMixer, AWaitForActivityEndsAtTheNextActivityAtStopOrAtItsLongest) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    std::function<void(AudioMixer&)> wake;  // from another thread, after a while
  };
  const Case cases[] = {
      {"an activity", [](AudioMixer& m) { m.noteActivity(); }},
      {"a stop", [](AudioMixer& m) { m.stopWaiting(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudioMixer mixer;
    const uint64_t seen = mixer.activity();
    std::thread waker([&] {
      std::this_thread::sleep_for(50ms);
      c.wake(mixer);
    });
    const auto start = std::chrono::steady_clock::now();
    mixer.waitForActivity(seen, 60'000'000'000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "woken, not timed out";
    waker.join();
  }
  AudioMixer mixer;
  const uint64_t seen = mixer.activity();
  mixer.noteActivity();
  mixer.waitForActivity(seen, 60'000'000'000);  // an activity before the wait: no wait at all
  const auto start = std::chrono::steady_clock::now();
  mixer.waitForActivity(mixer.activity(), 20'000'000);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms) << "nothing woke it: its longest";
}

// Each sound device of the machine: quiet at rest, an activity for the mixer when the
// program gives it something to sound, sounding until that is done, then quiet again.
TEST(AudioMixer, EveryDeviceSaysWhenItIsQuietAndWakesTheMixer) {
  struct Case {
    const char* what;
    std::function<void(machine::Machine&)> start;
    std::function<void(machine::Machine&)> stop;
    double quiet_within_s;  // after the stop
  };
  // How long each takes to end: the FM note's release (about 1 s), the block's 0.2 s and
  // the card's hold, the song's last voices and reverb, then two seconds of silence.
  const Case cases[] = {
      {"an FM note", [](machine::Machine& m) { testing::playPatch(m, testing::bankPatches().at(0)); }, {}, 3.0},
      {"a block of samples",
       [](machine::Machine& m) {
         m.ports.out(0x22C, 0xD1);  // speaker on
         testing::programDmaChannel(m, 1, 0x20000, 4800);
         testing::startDspBlock(m, 211, 4800, false);
       },
       {},
       1.0},
      {"a song",
       [](machine::Machine& m) {
         m.midi.setSongReader(testing::songReader());
         const std::string name = "sndlab\\rock2.mid";
         for (size_t i = 0; i <= name.size(); ++i) m.memory.write(0x20000 + i, i < name.size() ? name[i] : 0);
         machine::Registers r;
         r.bx = machine::MidiDriver::kLoadRequest;
         r.dx = 0x2000;
         m.interrupts.raise(machine::MidiDriver::kVector, r);
         r = machine::Registers{};
         r.bx = machine::MidiDriver::kPlayRequest;
         m.interrupts.raise(machine::MidiDriver::kVector, r);
       },
       [](machine::Machine& m) {
         machine::Registers r;
         r.bx = machine::MidiDriver::kStopRequest;
         m.interrupts.raise(machine::MidiDriver::kVector, r);
       },
       9.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine::Machine m;
    m.audio.setStreamTime_ns(0);
    m.audio.setActive(true);
    m.midi.startSynth(machine::MidiDriver::kDefaultSoundfont, machine::MidiDriver::Loading::Now);
    std::vector<int16_t> out(2 * 480);
    auto mixFor = [&](double seconds) {
      bool quiet = false;
      for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
        m.clock.advanceBy(10'000'000);
        quiet = m.audio.mix(out.data(), 480, 48000);
      }
      return quiet;
    };
    EXPECT_TRUE(mixFor(0.1)) << "at rest";
    const uint64_t before = m.audio.activity();
    c.start(m);
    EXPECT_GT(m.audio.activity(), before);
    EXPECT_FALSE(mixFor(0.1)) << "while it sounds";
    if (c.stop) c.stop(m);
    EXPECT_TRUE(mixFor(c.quiet_within_s)) << "once it is done";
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
