#pragma once
// The platform's own state for one run, shared by the service files.

#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <string>

#include "machine/machine.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace vostrakane::platform::detail {

struct OpenFile {
  FileMode mode = FileMode::Input;
  std::FILE* stream = nullptr;
  std::filesystem::path path;
};

struct State {
  machine::Machine* machine = nullptr;
  Host* host = nullptr;
  std::filesystem::path directory = ".";
  std::map<std::string, std::string> environment;

  ScreenMode mode = ScreenMode::TextMode;
  int foreground = 7;
  int textBackground = 0;  // TextMode cell background
  int row = 1;
  int column = 1;
  std::array<char, 80 * 25> shadow{};
  std::string lastLine;  // the text of the last line printed with a line end

  std::array<KeyTrapHandler, 16> trapHandlers{};
  std::array<bool, 16> trapArmed{};
  uint8_t trap15Flags = 0;
  uint8_t trap15Scan = 0;
  std::deque<int> firedTraps;
  bool inTrapHandler = false;

  uint32_t randomSeed = 0x50000;
  int64_t clockTick_ns = -1;   // the machine time of the next timer tick, once the clock was read
  bool clockReadLast = false;  // the last tick was a clock read
  int lastPortRead = -1;       // the port of the last read, while nothing but clock reads follow
  uint8_t lastPortValue = 0;

  std::map<int, OpenFile> files;
};

// The one run's state (defined in binding.cpp); inline access keeps the services that run
// for every pixel cheap.
extern State g_state;
inline State& state() { return g_state; }

// A DOS name resolved in the game directory.
struct ResolvedName {
  enum class Status { Found, Missing, NoFolder, BadName };
  Status status = Status::BadName;
  std::filesystem::path path;  // the file found, or where a missing one would be made
};
ResolvedName resolveDosName(std::string_view dosName);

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
