// The sound settings decide which device each request reaches.
#include "sound/sound_settings.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vostrakane::sound {
namespace {

TEST(SoundRequests, EffectsFollowTheSettings) {
  struct Case {
    int16_t soundOn;
    int16_t effectsDevice;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {1, 1, {"fm-effect 2", "fm-effect 3", "song-load x.mid", "song-play", "song-stop"}},
      {1, 2, {"wave-effect sndlab\\menu1.wav", "song-load x.mid", "song-play", "song-stop"}},
      {1, 3, {"song-load x.mid", "song-play", "song-stop"}},
      {0, 1, {}},
      {0, 2, {}},
  };
  for (const Case& c : cases) {
    testing::Bench bench;
    soundOn = c.soundOn;
    effectsDevice = c.effectsDevice;
    playEffect(2, "sndlab\\menu1.wav");
    playEffect(3, "");  // an effect without a WAV file fires only its FM half
    startMusic("x.mid");
    endMusic();
    EXPECT_EQ(bench.events(), c.events) << c.soundOn << "," << c.effectsDevice;
  }
  soundOn = 0;
  effectsDevice = 0;
}

}  // namespace
}  // namespace vostrakane::sound
