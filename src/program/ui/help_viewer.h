#pragma once
// The scrolling viewer of the help file "vostra.hlp".

#include <array>
#include <cstdint>
#include <string>

namespace vostrakane::ui {

extern std::array<std::string, 201> helpLines;  // entry 1 holds the first line
extern int16_t helpNext;                        // lines read + 1
extern int16_t helpLine;                        // the line in the top row of the window
extern int16_t helpTop;                         // helpLine + 4
extern int16_t helpBottom;                      // helpLine + 22
extern int16_t helpWaiting;                     // 1 while the viewer waits; helpEscape sets 2

// Shows the file, waits for Esc, returns with the screen in EgaMode.
void runHelpViewer();
void helpUp();
void helpDown();
void helpEscape();
void bumpSound();

}  // namespace vostrakane::ui
