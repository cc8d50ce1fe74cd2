#pragma once
// What both hosts show of the machine: the screen through the palette with the mouse
// pointer drawn over it while the program shows it, and that picture as a PNG file.

#include <filesystem>

#include "machine/machine.h"

namespace vostrakane::host {

// The screen at the mode's own resolution, the pointer drawn when shown.
void renderScreen(const machine::Machine& machine, machine::RgbFrame& frame);

// Writes a frame as a PNG file. Returns false on failure.
bool writePng(const std::filesystem::path& file, const machine::RgbFrame& frame);

}  // namespace vostrakane::host
