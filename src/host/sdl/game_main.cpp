// The game executable's run: the window, the program, and how it ends.

#include <time.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

#include "flow/main_sequence.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/text_codes.h"
#include "platform/host.h"

namespace vostrakane::host::sdl {

namespace {

constexpr const char* kUsage =
    "Usage: vostrakane\n"
    "Runs the game in a window, with the current directory as the game directory.\n"
    "\n"
    "Keys of the window: Alt+Enter toggles fullscreen, Print Screen saves a screenshot.\n"
    "Environment:\n"
    "  VOSTRAKANE_SCALE=sharp|nearest|integer  how the picture is scaled (default sharp)\n"
    "  VOSTRAKANE_FULLSCREEN=1                 start in fullscreen\n"
    "  VOSTRAKANE_ARROWS=keypad                the arrow keys act as the number-pad arrows\n"
    "  VOSTRAKANE_SCREENSHOTS=DIR              where screenshots go (default ~/Pictures)\n"
    "  VOSTRAKANE_RENDERER=gpu                 draw through the graphics driver\n"
    "  BLASTER=A220 I5 D1 T3                   the sound card's setting (this one when unset)\n";

int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool endedByError(platform::EndReason reason) {
  return reason == platform::EndReason::FatalError || reason == platform::EndReason::Message ||
         reason == platform::EndReason::HostFailure;
}

}  // namespace

int runGame(int argc, char** argv) {
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  const auto environment = platform::processEnvironment();
  SdlOptions options = optionsFromEnvironment(environment);
  // For the start-up benchmark: the monotonic time of the first frame shown, and of the
  // first frame in a graphics mode.
  machine::Machine machine;
  const bool reportTiming = environment.count("VOSTRAKANE_REPORT_TIMING") != 0;
  if (reportTiming) std::fprintf(stderr, "timing main %lld\n", static_cast<long long>(monotonicNs()));
  bool firstFrame = true;
  bool firstPicture = true;
  if (reportTiming) {
    options.onPresent = [&] {
      if (firstFrame) {
        std::fprintf(stderr, "timing first-frame %lld\n", static_cast<long long>(monotonicNs()));
        firstFrame = false;
      }
      if (firstPicture && machine.display.mode() != machine::VideoMode::Text) {
        std::fprintf(stderr, "timing first-picture %lld\n", static_cast<long long>(monotonicNs()));
        firstPicture = false;
      }
    };
  }
  std::unique_ptr<SdlHost> host;
  try {
    host = std::make_unique<SdlHost>(machine, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vostrakane: %s\n", e.what());
    return 1;
  }
  std::error_code ec;
  platform::bind({&machine, host.get(), std::filesystem::current_path(ec), environment});
  const platform::ProgramEnd end = platform::runProgram(&flow::runProgram);

  // What the program left on the text screen stays readable in the terminal.
  for (const std::string& line : screenText(machine, platform::textShadow())) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  if (end.reason == platform::EndReason::HostFailure) std::fprintf(stderr, "vostrakane: %s\n", end.message.c_str());
  if (end.reason == platform::EndReason::FatalError || end.reason == platform::EndReason::Message) {
    host->holdUntilKeyOrClose();
  }
  platform::unbind();
  host.reset();
  return endedByError(end.reason) ? 1 : 0;
}

}  // namespace vostrakane::host::sdl
