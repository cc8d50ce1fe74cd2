// The MIDI driver: its requests through interrupt 0x81, the songs it plays on FluidSynth
// in machine time, and its silence without a soundfont or a song it can read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/audio_levels.h"
#include "support/sound_devices.h"

namespace vostrakane::machine {
namespace {

constexpr uint16_t kNameSegment = 0x2000;

struct Driver {
  Machine m;
  std::vector<std::string> trace;

  explicit Driver(const std::string& soundfont = MidiDriver::kDefaultSoundfont,
                  MidiDriver::Loading loading = MidiDriver::Loading::Now) {
    m.traceSink = [this](std::string_view e) { trace.emplace_back(e); };
    m.midi.setNameResolver(testing::gameDirectoryFile);
    m.audio.setStreamTime_ns(0);
    m.audio.setActive(true);
    if (!soundfont.empty()) m.midi.startSynth(soundfont, loading);
  }
  void request(uint16_t code, const std::string& name = "") {
    Registers r;
    r.bx = code;
    if (code == MidiDriver::kLoadRequest) {
      for (size_t i = 0; i <= name.size(); ++i) {
        m.memory.write((kNameSegment << 4) + 0x10 + static_cast<uint32_t>(i), i < name.size() ? name[i] : 0);
      }
      r.dx = kNameSegment;
      r.ax = 0x10;
    }
    const Registers before = r;
    m.interrupts.raise(MidiDriver::kVector, r);
    EXPECT_EQ(r.ax, before.ax);
    EXPECT_EQ(r.bx, before.bx);
    EXPECT_EQ(r.dx, before.dx);
  }
  void load(const std::string& name) { request(MidiDriver::kLoadRequest, name); }
  void play() { request(MidiDriver::kPlayRequest); }
  void stop() { request(MidiDriver::kStopRequest); }
  std::vector<int16_t> listen(double seconds) { return testing::mixFor(m, seconds); }
};

// Silence, give or take the last of a reverb's tail: no note sounds.
void expectQuiet(const std::vector<int16_t>& heard, double from_s, double to_s) {
  EXPECT_LT(testing::rmsLevel(heard, from_s, to_s), 0.0003);
  EXPECT_LT(testing::peakLevel(heard, from_s, to_s), 0.002);
}

size_t firstSound(const std::vector<int16_t>& heard) {
  size_t i = 0;
  while (i < heard.size() && heard[i] == 0) ++i;
  return i / 2;
}

TEST(MidiDriver, LoadPlaySwitchAndStop) {
  Driver d;
  ASSERT_TRUE(d.m.midi.waitUntilReady());
  d.load("sndlab\\passport.mid");
  EXPECT_EQ(d.m.midi.loadedSong(), "sndlab\\passport.mid");
  auto heard = d.listen(0.5);
  EXPECT_EQ(testing::peakLevel(heard, 0, 0.5), 0.0) << "a load alone plays nothing";

  d.play();
  heard = d.listen(2.0);
  EXPECT_GT(testing::rmsLevel(heard, 0.1, 2.0), 0.01);
  EXPECT_LT(testing::peakLevel(heard, 0, 2.0), 0.99) << "not clipped";
  EXPECT_EQ(d.m.midi.soundingSong(), "sndlab\\passport.mid");

  // A load while it plays changes nothing yet; the play switches.
  d.load("sndlab\\win.mid");
  heard = d.listen(0.5);
  EXPECT_EQ(d.m.midi.soundingSong(), "sndlab\\passport.mid");
  EXPECT_GT(testing::rmsLevel(heard, 0, 0.5), 0.01);
  d.play();
  heard = d.listen(1.0);
  EXPECT_EQ(d.m.midi.soundingSong(), "sndlab\\win.mid");
  EXPECT_EQ(d.m.midi.songsStarted(), 2u);
  EXPECT_GT(testing::rmsLevel(heard, 0.1, 1.0), 0.01);

  // A stop leaves no note hanging: after the release and the reverb, silence.
  d.stop();
  heard = d.listen(3.0);
  EXPECT_EQ(d.m.midi.soundingSong(), "");
  expectQuiet(heard, 2.5, 3.0);

  // A play after the stop starts the loaded song again.
  d.play();
  heard = d.listen(0.5);
  EXPECT_EQ(d.m.midi.soundingSong(), "sndlab\\win.mid");
  EXPECT_GT(testing::rmsLevel(heard, 0.1, 0.5), 0.01);
  EXPECT_EQ(d.trace, (std::vector<std::string>{"midi load sndlab\\passport.mid", "midi play",
                                               "midi load sndlab\\win.mid", "midi play", "midi stop", "midi play"}));
}

TEST(MidiDriver, ASongLoopsWithoutAGap) {
  Driver d;
  d.load("sndlab\\passport.mid");  // 16 bars at 116: 33.1 s
  d.play();
  const auto heard = d.listen(36.0);
  EXPECT_EQ(d.m.midi.songsStarted(), 1u);
  EXPECT_EQ(d.m.midi.soundingSong(), "sndlab\\passport.mid");
  // Every tenth of a second around the loop point sounds.
  for (double t = 32.0; t < 35.5; t += 0.1) EXPECT_GT(testing::rmsLevel(heard, t, t + 0.1), 0.005) << "at " << t;
}

TEST(MidiDriver, RequestsArrivingAtTheirMachineTime) {
  // The same requests, the second run 100 ms later in machine time: the same sound, later.
  std::vector<int16_t> runs[2];
  for (int late = 0; late < 2; ++late) {
    Driver d;
    d.load("sndlab\\rock2.mid");
    if (late == 1) d.m.clock.advanceBy(100'000'000);
    d.play();
    d.m.audio.setStreamTime_ns(0);
    runs[late] = testing::mixFor(d.m, 0.6);
  }
  // The synthesizer's own modulation runs on meanwhile, so the samples are not the same,
  // but the song begins 4800 frames later.
  const size_t early = firstSound(runs[0]);
  const size_t late = firstSound(runs[1]);
  EXPECT_LT(early, 480u);
  EXPECT_EQ(late, early + 4800);
}

TEST(MidiDriver, WithoutASoundfontEveryRequestIsHarmlessAndSaidOnce) {
  Driver d("/nonexistent/none.sf2");
  for (int i = 0; i < 3; ++i) {
    d.load("sndlab\\rock2.mid");
    d.play();
    d.stop();
  }
  EXPECT_EQ(testing::peakLevel(d.listen(0.5), 0, 0.5), 0.0);
  int silent = 0;
  for (const auto& e : d.trace) silent += e == "midi silent no soundfont at /nonexistent/none.sf2";
  EXPECT_EQ(silent, 1);
  EXPECT_EQ(d.trace.size(), 10u);
}

TEST(MidiDriver, ASongThatCannotBeReadIsSilentAndSaidOnce) {
  Driver d;
  d.load("sndlab\\rock2.mid");
  d.play();
  d.listen(0.5);
  for (const std::string& name : {std::string("sndlab\\nothing.mid"), std::string("stat.dat"), std::string("")}) {
    SCOPED_TRACE(name);
    for (int i = 0; i < 2; ++i) {
      d.load(name);
      d.play();
    }
    EXPECT_EQ(d.m.midi.loadedSong(), "");
    EXPECT_FALSE(d.m.midi.playing());
    const auto heard = d.listen(3.0);
    EXPECT_EQ(d.m.midi.soundingSong(), "");
    expectQuiet(heard, 2.5, 3.0);  // what played before has stopped
    int silent = 0;
    for (const auto& e : d.trace) silent += e == "midi silent cannot read " + name;
    EXPECT_EQ(silent, 1);
  }
}

TEST(MidiDriver, WithoutASynthesizerTheRequestsAreTracedAndNothingSounds) {
  Driver d("");
  d.load("sndlab\\rock2.mid");
  d.play();
  EXPECT_TRUE(d.m.midi.playing());
  EXPECT_EQ(testing::peakLevel(d.listen(0.5), 0, 0.5), 0.0);
  EXPECT_EQ(d.trace, (std::vector<std::string>{"midi load sndlab\\rock2.mid", "midi play"}));
}

TEST(MidiDriver, TheSoundfontLoadsInTheBackground) {
  Driver d(MidiDriver::kDefaultSoundfont, MidiDriver::Loading::Background);
  d.load("sndlab\\win.mid");
  d.play();
  ASSERT_TRUE(d.m.midi.waitUntilReady());
  // A song asked for while it loaded starts from its beginning once it is ready.
  const auto heard = d.listen(1.0);
  EXPECT_EQ(d.m.midi.soundingSong(), "sndlab\\win.mid");
  EXPECT_LT(firstSound(heard), 480u);
  EXPECT_GT(testing::rmsLevel(heard, 0.1, 1.0), 0.01);
}

TEST(MidiDriver, TheSynthesizerRendersAtTheMixersRate) {
  Driver d;
  d.load("sndlab\\passport.mid");
  d.play();
  std::vector<int16_t> out(2 * 44100);
  d.m.audio.mix(out.data(), 44100, 44100);
  EXPECT_GT(testing::rmsLevel(out, 0.1, 1.0, 44100), 0.01);
  EXPECT_LT(testing::peakLevel(out, 0, 1.0, 44100), 0.99);
}

}  // namespace
}  // namespace vostrakane::machine
