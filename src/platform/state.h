#pragma once
// The platform's own state for one run, shared by the service files.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/dos_names.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace vostrakane::platform::detail {

// An open file keeps the bytes it has read in a window, so that reading it word by word
// or character by character costs no system call each time. The program never writes its
// files, and its length is taken once, when it is opened.
// Departure: so a file changed on disk while it is open shows the change at its next open.
struct OpenFile {
  FileMode mode = FileMode::Input;
  int descriptor = -1;  // -1: an empty file that exists only for this open
  std::filesystem::path path;
  int64_t length = 0;
  int64_t position = 0;
  std::vector<uint8_t> window;  // the file's bytes from windowStart on
  int64_t windowStart = 0;
};

struct State {
  machine::Machine* machine = nullptr;
  Host* host = nullptr;
  std::map<std::string, std::string> environment;

  ScreenMode mode = ScreenMode::TextMode;
  int foreground = 7;
  int textBackground = 0;  // TextMode cell background
  int row = 1;
  int column = 1;
  std::array<char, 80 * 25> shadow{};
  std::string lastLine;  // the last line with text printed with a line end

  std::array<KeyTrapHandler, 16> trapHandlers{};
  std::array<bool, 16> trapArmed{};
  uint8_t trap15Flags = 0;
  uint8_t trap15Scan = 0;
  std::deque<int> firedTraps;
  bool inTrapHandler = false;

  uint32_t randomSeed = 0x50000;

  std::map<int, OpenFile> files;
  FolderSearch folders;
};

// The one run's state (defined in binding.cpp); inline access keeps the services that run
// for every pixel cheap.
extern State g_state;
inline State& state() { return g_state; }

// The number at the start of a text: an optional sign, digits and an optional fraction,
// rounded to the nearest whole number, halves to even.
struct NumberPrefix {
  double rounded = 0;
  size_t length = 0;    // characters taken
  bool digits = false;  // false: no number there (rounded is 0)
};
NumberPrefix readNumberPrefix(std::string_view text);
inline machine::Machine& machine() { return *g_state.machine; }
// Gives the machine a tick through the host; a device that was polled for input turns it
// into an input wait.
void tick(Activity activity);
// Clears the text shadow.
void clearShadow();

}  // namespace vostrakane::platform::detail
