#pragma once

namespace vostrakane::host::sdl {

// The game in a window, as the executable runs it: the exit status.
int runGame(int argc, char** argv);

}  // namespace vostrakane::host::sdl
