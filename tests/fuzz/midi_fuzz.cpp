// Fuzz target: any bytes as a song. The MIDI driver loads it, plays it for half a second
// of sound and stops: it must never read outside the file or hand the synthesizer
// anything that makes it run without end (the fuzzer's timeout).
#include <cstdint>

#include "fuzz_harness.h"
#include "program/sound/midi_requests.h"
#include "support/audio_levels.h"

namespace {

vostrakane::machine::Machine* machine = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace sound = vostrakane::sound;
  using vostrakane::machine::MidiDriver;
  vostrakane::fuzzing::Target target{"sndlab/fuzz.mid", false};
  target.prepare = [](vostrakane::machine::Machine& m) {
    machine = &m;
    m.audio.setStreamTime_ns(0);
    m.audio.setActive(true);
    m.midi.startSynth(MidiDriver::kDefaultSoundfont, MidiDriver::Loading::Now);
  };
  return vostrakane::fuzzing::runOnFile(data, size, target, [] {
    sound::loadSong("sndlab\\fuzz.mid");
    sound::playSong();
    vostrakane::testing::mixFor(*machine, 0.5);
    sound::stopSong();
    vostrakane::testing::mixFor(*machine, 0.1);
  });
}
