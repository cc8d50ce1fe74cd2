#pragma once
// Print Screen's pictures: the picture the window shows, at the mode's own resolution,
// as a PNG file named for the moment it was taken in the folder the options name.

#include <ctime>
#include <filesystem>

#include "machine/machine.h"

namespace vostrakane::host::sdl {

// The file for a picture taken at `when` in `folder` (the current directory when empty):
// vostrakane-YYYYmmdd-HHMMSS.png in local time, with -2, -3 ... before the ending while
// such a file is there.
std::filesystem::path screenshotFile(const std::filesystem::path& folder, std::time_t when);

// Saves `picture` in `folder` under the name for `when`: the file, and whether it was
// written.
struct SavedScreenshot {
  std::filesystem::path file;
  bool written = false;
};
SavedScreenshot saveScreenshot(const machine::RgbFrame& picture, const std::filesystem::path& folder, std::time_t when);

}  // namespace vostrakane::host::sdl
