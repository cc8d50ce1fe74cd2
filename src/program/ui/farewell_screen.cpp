// The farewell screen: an effect, the logo, a shower of red squares and the thank-you
// lettering, then back to text mode.
#include "program/ui/farewell_screen.h"

#include "platform/files.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "program/sound/sound_settings.h"
#include "program/ui/picture_viewer.h"
#include "program/ui/stencil_font.h"

namespace vostrakane::ui {

namespace {

using namespace vostrakane::platform;

constexpr int kSquareCount = 10000;
constexpr int kSquareSide = 20;
constexpr int kFirstFont = 200;
constexpr int kSecondFont = 220;

// The whole part of randomUnit times n, in single precision.
int randomBelow(int n) { return static_cast<int>(randomUnit() * static_cast<float>(n)); }

}  // namespace

void drawFarewellScreen() {
  sound::playEffect(5, "sndlab\\hit.wav");
  showGifPicture("logo4.gif");
  waitForKey(4);

  // Squares land anywhere from (0, 0) to (320, 200) and are clipped at the edges. The
  // generator is never seeded, so every run shows the same shower.
  for (int i = 0; i < kSquareCount; ++i) {
    const int x = randomBelow(321);
    const int y = randomBelow(201);
    fillBox(x, y, x + kSquareSide - 1, y + kSquareSide - 1, 4);
  }

  openStencilFont("stencil.qbf", kFirstFont);
  drawStencilText("Thanks for", 1, 1, 11, kFirstFont);
  drawStencilText("Playing", 1, 40, 11, kFirstFont);
  drawStencilText("Vostrakane", 1, 80, 9, kFirstFont);
  drawStencilText("QM", 180, 110, 1, kFirstFont);
  closeFile(kFirstFont);

  openStencilFont("stencil2.qbf", kSecondFont);
  drawStencilText("And Associates", 100, 150, 1, kSecondFont);
  closeFile(kSecondFont);

  waitForKey(0);
  setScreenMode(TextMode);
}

}  // namespace vostrakane::ui
