#pragma once
// Inside the platform: what it is bound to for one run, and the small operations each
// service file offers the others. Every service file keeps its own state to itself.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "platform/host.h"
#include "platform/internal/dos_names.h"
#include "platform/screen.h"

namespace vostrakane::platform::detail {

// --- binding.cpp: the machine, host and environment of the run.
struct Run {
  machine::Machine* machine = nullptr;
  Host* host = nullptr;
  std::map<std::string, std::string> environment;  // names upper case
  int screenHolder = 0;                            // see handScreenTo: 0 shared, 1 or 2
};
// Inline access keeps the services that run for every pixel cheap.
extern Run g_run;
inline const Run& run() { return g_run; }
inline machine::Machine& machine() { return *g_run.machine; }
// What the program polled last, to tell a wait for time from work: a read of a status
// that only time changes, repeated with the same answer (clock reads between aside), or
// the clock read again and again. Reset by every tick.
struct Polls {
  int64_t clockTick_ns = -1;   // the machine time of the next timer tick, once the clock was read
  bool clockReadLast = false;  // the last tick was a clock read
  int lastPortRead = -1;       // the port of the last read, while nothing but clock reads follow
  uint8_t lastPortValue = 0;
};
extern Polls g_polls;
inline Polls& polls() { return g_polls; }
// Gives the machine a tick through the host; a device that was polled for input turns it
// into an input wait.
void tick(Activity activity);

// --- screen.cpp
// Forgets the run's screen: cursor at 1,1, the mode's text colours, an empty shadow.
void resetScreen(ScreenMode mode);
// Moves the cursor back one cell, to the end of the row above from column 1.
void stepCursorBack();
// The text of the last line printed with a line end, trailing blanks taken off.
const std::string& lastPrintedLine();

// --- keys.cpp
// Disarms every trap, forgets their handlers and starts the random sequence again.
void resetKeys();
// Sees every key press before the BIOS; a press of an armed key is taken by its trap.
bool interceptKey(uint8_t scan, bool extended, uint8_t biosFlags);

// --- dos_names.cpp: DOS names resolved in the run's folders (dos_names.h).
// Forgets what is known of the folders and takes the run's game and player folders.
void resetFolders(const std::filesystem::path& gameDirectory, const std::filesystem::path& playerDirectory);

// --- files.cpp
// The whole of a regular file, opened without waiting; nothing when it is anything else,
// cannot be read or holds more than maxBytes.
std::optional<std::vector<uint8_t>> readRegularFile(const std::filesystem::path& path, size_t maxBytes);

// --- numbers.cpp: the number at the start of a text: an optional sign, digits and an
// optional fraction, rounded to the nearest whole number, halves to even.
struct NumberPrefix {
  double rounded = 0;
  size_t length = 0;    // characters taken
  bool digits = false;  // false: no number there (rounded is 0)
};
NumberPrefix readNumberPrefix(std::string_view text);

}  // namespace vostrakane::platform::detail
