// The sound settings decide which device each request reaches.
#include "program/sound/sound_settings.h"

#include <gtest/gtest.h>

#include "program/sound/fm_effects.h"
#include "support/headless_runs.h"
#include "support/trace_events.h"

namespace vostrakane::sound {
namespace {

TEST(SoundRequests, EffectsFollowTheSettings) {
  struct Case {
    int16_t soundOn;
    int16_t effectsDevice;
    std::vector<std::string> events;
  };
  // With sound on, device 1 turns both effects into FM events, 2 gives a single wave event since
  // the second call names no file, and 3 leaves only the music. With sound off even endMusic sends
  // no "midi stop".
  const Case cases[] = {
      {1, 1, {"fm 2", "fm 3", "midi load sndlab\\win.mid", "midi play", "midi stop"}},
      {1, 2, {"wave sndlab\\menu1.wav", "midi load sndlab\\win.mid", "midi play", "midi stop"}},
      {1, 3, {"midi load sndlab\\win.mid", "midi play", "midi stop"}},
      {0, 1, {}},
      {0, 2, {}},
  };
  for (const Case& c : cases) {
    // A new bench for each case keeps the events of earlier cases out of the comparison.
    testing::Bench bench;
    soundOn = c.soundOn;
    effectsDevice = c.effectsDevice;
    bench.call([] {
      if (soundOn == 1 && effectsDevice == 1) loadInstrumentBank("sndlab\\vstrkane.snd");
      playEffect(2, "sndlab\\menu1.wav");
      playEffect(3, "");  // an effect without a WAV file fires only its FM half
      startMusic("sndlab\\win.mid");
      endMusic();
    });
    EXPECT_EQ(testing::withFmEffects(testing::withWaveEffects(bench.events())), c.events)
        << c.soundOn << "," << c.effectsDevice;
  }
  // Both variables outlive the bench, so the last case's values would otherwise carry over into
  // later tests in the same process.
  soundOn = 0;
  effectsDevice = 0;
}

}  // namespace
}  // namespace vostrakane::sound
