// The game in a window.
#include "host/sdl/sdl_host.h"

int main(int argc, char** argv) { return vostrakane::host::sdl::runGame(argc, argv); }
