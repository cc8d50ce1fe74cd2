#pragma once

namespace vostrakane::ui {

// The title screen in EgaMode; leaves the text colour at 7 on 0.
void drawTitleScreen();
// The title and credit line on the board screen of player 1 (x = 320) or 2 (x = 10).
void drawBoardHeader(int player);

}  // namespace vostrakane::ui
