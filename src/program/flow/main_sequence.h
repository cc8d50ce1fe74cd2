#pragma once
// The program's main sequence: start-up, the title sequence and its paths.

#include <cstdint>

namespace vostrakane::flow {

// The settings (sound::soundOn, sound::effectsDevice) are read here once from stat.dat;
// exitState is one of the game's tables (game/boards.h).
// Result of loading the instrument bank at start-up (-1 loaded, 0 missing or empty,
// 1 not "SL", 2 not "10"); 0 when no bank is loaded.
extern int16_t bankStatus;

// The program entry: start-up, then the title sequence until Exit.
void runProgram();
// Creates every shared table afresh (numbers 0, texts empty) and sets the initial values.
void createSharedTables();
void titleSequence();
// TextMode, the external program, back to EgaMode.
void runTravel();

}  // namespace vostrakane::flow
