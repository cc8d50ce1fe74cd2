#pragma once

namespace vostrakane::ui {

// Effect, logo, random squares, thank-you lettering; returns after a key press with the
// display in TextMode.
void drawFarewellScreen();

}  // namespace vostrakane::ui
