// The farewell screen: effect, logo, the four-second wait, the squares, the final key
// and text mode.
#include "program/ui/farewell_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/screen_picture.h"
#include "platform/keys.h"
#include "program/flow/main_sequence.h"
#include "program/sound/fm_effects.h"
#include "program/sound/sound_settings.h"
#include "program/ui/picture_viewer.h"
#include "support/headless_runs.h"
#include "support/trace_events.h"

namespace vostrakane::ui {
namespace {

using host::headless::RunOptions;
using host::headless::RunResult;
using testing::Bench;
using testing::runScript;

struct Farewell {
  RunResult run;
  float nextRandom = -1;  // the generator's next number after the screen
};

// Runs the farewell screen alone on the built game directory with a script.
Farewell runFarewell(const std::string& script, int soundOn = 1, int effectsDevice = 2) {
  Farewell f;
  RunOptions options;
  options.program = [&] {
    sound::soundOn = static_cast<int16_t>(soundOn);
    sound::effectsDevice = static_cast<int16_t>(effectsDevice);
    if (soundOn == 1 && effectsDevice == 1) sound::loadInstrumentBank("sndlab\\vstrkane.snd");
    drawFarewellScreen();
    f.nextRandom = platform::randomUnit();
  };
  f.run = runScript(script, options);
  sound::soundOn = 0;
  sound::effectsDevice = 0;
  return f;
}

// The logo as the picture viewer shows it on a fresh machine.
host::headless::Snapshot logoAlone() {
  Bench bench;
  bench.call([] { showGifPicture("logo4.gif"); });
  return bench.snapshot();
}

// Where the 10000 squares land: each takes x = whole part of (randomUnit x 321), then
// y = whole part of (randomUnit x 201), from a fresh, never-seeded generator, and covers
// 20 by 20 pixels clipped at the screen's edge.
std::vector<bool> squareCover() {
  std::vector<bool> cover(320 * 200, false);
  Bench bench;
  bench.call([&] {
    for (int i = 0; i < 10000; ++i) {
      const int x = static_cast<int>(platform::randomUnit() * 321.0f);
      const int y = static_cast<int>(platform::randomUnit() * 201.0f);
      for (int dy = 0; dy < 20; ++dy)
        for (int dx = 0; dx < 20; ++dx)
          if (x + dx < 320 && y + dy < 200) cover[static_cast<size_t>((y + dy) * 320 + x + dx)] = true;
    }
  });
  return cover;
}

// Red (colour 4) where a square landed, the logo elsewhere; pixels in the lettering's
// colours 1, 9 and 11 are not looked at.
void expectSquaresOverTheLogo(const host::headless::Snapshot& screen) {
  ASSERT_EQ(screen.modeName, "VgaMode");
  static const std::vector<bool> cover = squareCover();
  static const host::headless::Snapshot logo = logoAlone();
  int wrong = 0;
  int red = 0;
  int logoShowing = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int v = screen.pixel(x, y);
      if (v == 1 || v == 9 || v == 11) continue;
      const bool covered = cover[static_cast<size_t>(y * 320 + x)];
      const int want = covered ? 4 : logo.pixel(x, y);
      red += covered;
      logoShowing += !covered;
      if (v != want && ++wrong <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << v << ", not " << want;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(red, 320 * 200 * 3 / 4);
  EXPECT_GT(logoShowing, 0);  // the top and left edges keep a little of the logo
}

TEST(FarewellScreen, LogoForFourSecondsThenSquaresThenAKeyToTextMode) {
  const Farewell f = runFarewell("wait 3.9\nsnap logo\nwait 0.2\nsnap squares\nkey Enter\n");
  ASSERT_FALSE(f.run.failed());
  EXPECT_EQ(f.run.reason, platform::EndReason::ProgramEnded) << f.run.endText;
  ASSERT_EQ(f.run.snaps.count("logo"), 1u);
  ASSERT_EQ(f.run.snaps.count("squares"), 1u);

  // Up to four seconds the logo stands untouched.
  const auto& logo = f.run.snaps.at("logo");
  EXPECT_EQ(logo.pixels, logoAlone().pixels);
  expectSquaresOverTheLogo(f.run.snaps.at("squares"));
  const std::filesystem::path pictures = std::filesystem::path(VOSTRAKANE_BINARY_DIR) / "snapshots";
  std::filesystem::create_directories(pictures);
  host::writePng(pictures / "farewell.png", f.run.snaps.at("squares").frame);

  EXPECT_EQ(f.run.final.modeName, "TextMode");
  ASSERT_FALSE(f.run.events.empty());
  EXPECT_EQ(testing::withWaveEffects(f.run.events).front(), "wave sndlab\\hit.wav");
  EXPECT_EQ(std::count(f.run.events.begin(), f.run.events.end(), "mode VgaMode"), 1);
}

TEST(FarewellScreen, AKeyEndsTheFirstWaitButNotTheLast) {
  // The key ends the logo's wait at once; it stays pending and the final wait needs a new
  // press: two seconds later the squares are still up.
  const Farewell f = runFarewell("key Space\nsnap early\nwait 2\nsnap later\nkey Enter\n");
  ASSERT_FALSE(f.run.failed());
  EXPECT_EQ(f.run.reason, platform::EndReason::ProgramEnded) << f.run.endText;
  const auto& early = f.run.snaps.at("early");
  // The effect blocks the screen while it plays; the logo's wait then ends at the key.
  const double effectEnd = testing::eventTime(f.run.trace, "sb speaker off");
  ASSERT_GT(effectEnd, 0);
  EXPECT_LT(early.time_ns, static_cast<int64_t>((effectEnd + 1.0) * 1e9));
  expectSquaresOverTheLogo(early);
  EXPECT_EQ(f.run.snaps.at("later").modeName, "VgaMode");
  EXPECT_EQ(f.run.snaps.at("later").pixels, early.pixels);
  EXPECT_EQ(f.run.final.modeName, "TextMode");
}

TEST(FarewellScreen, DrawsTheSameSquaresEveryRunFromTwoNumbersEach) {
  const Farewell first = runFarewell("key Space\nsnap squares\nkey Enter\n");
  const Farewell second = runFarewell("key Space\nsnap squares\nkey Enter\n");
  EXPECT_EQ(first.run.snaps.at("squares").pixels, second.run.snaps.at("squares").pixels);

  // 10000 squares take an x and a y each from the never-seeded generator.
  Bench bench;
  float expected = -1;
  bench.call([&] {
    for (int i = 0; i < 20000; ++i) platform::randomUnit();
    expected = platform::randomUnit();
  });
  EXPECT_EQ(first.nextRandom, expected);
}

TEST(FarewellScreen, EffectFollowsTheSettings) {
  const struct {
    int soundOn;
    int effectsDevice;
    std::vector<std::string> effects;
  } cases[] = {
      {1, 1, {"fm 5"}},
      {1, 2, {"wave sndlab\\hit.wav"}},
      {1, 3, {}},
      {0, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("soundOn " + std::to_string(c.soundOn) + ", effectsDevice " + std::to_string(c.effectsDevice));
    const Farewell f = runFarewell("key Space\nkey Enter\n", c.soundOn, c.effectsDevice);
    EXPECT_EQ(testing::effectEvents(f.run.events), c.effects);
  }
}

}  // namespace
}  // namespace vostrakane::ui
