#pragma once
// The program's main sequence: start-up, the title sequence and its paths.

#include <cstdint>

namespace vostrakane::flow {

// Settings, read once from stat.dat.
extern int16_t soundOn;        // 1: music and effects on
extern int16_t effectsDevice;  // 1: FM effects, 2: digitized effects, other: none
// 1 = carry on, 2 = a player clicked the EXIT box during placement or firing.
extern int16_t exitState;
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
