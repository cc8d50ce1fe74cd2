#pragma once
// The main menu and the game menu, driven by key traps.

#include <cstdint>

namespace vostrakane::ui {

extern int16_t menuCursor;   // 1..3: the entry under the cursor
extern int16_t menuWaiting;  // 1 while the menu waits; menuEnter sets 2
extern int16_t menuChoice;   // the entry chosen; 0 after "Back"

// Both return after Enter with menuChoice 1, 2 or 3.
void runMainMenu();
void runGameMenu();

// The shared key handlers.
void menuUp();
void menuDown();
void menuEnter();

}  // namespace vostrakane::ui
