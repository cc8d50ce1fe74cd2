// The game in a window.
#include "host/sdl/game_main.h"

int main(int argc, char** argv) { return vostrakane::host::sdl::runGame(argc, argv); }
