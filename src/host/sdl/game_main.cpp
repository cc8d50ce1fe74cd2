// The game executable's run: the window, the program, and how it ends.

#include "host/sdl/game_main.h"

#include <time.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

#include "host/common/child_process.h"
#include "host/sdl/game_folders.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/text_codes.h"
#include "host/sdl/window_icon.h"
#include "platform/host.h"
#include "program/flow/main_sequence.h"

namespace vostrakane::host::sdl {

namespace {

constexpr const char* kUsage =
    "Usage: vostrakane [--help | --version | --serve ADDRESS:PORT]\n"
    "Runs the game in a window. The game folder is VOSTRAKANE_DATA when set, else the\n"
    "current folder when it holds stat.dat, else the installed game folder. Files are\n"
    "looked up first in the player's folder, $XDG_DATA_HOME/vostrakane (default\n"
    "~/.local/share/vostrakane), and files the game creates go there.\n"
    "\n"
    "Keys of the window: Alt+Enter toggles fullscreen, Print Screen saves a screenshot.\n"
    "Environment:\n"
    "  VOSTRAKANE_DATA=DIR                     the game folder\n"
    "  VOSTRAKANE_SCALE=sharp|nearest|integer  how the picture is scaled (default sharp)\n"
    "  VOSTRAKANE_FULLSCREEN=1                 start in fullscreen\n"
    "  VOSTRAKANE_ARROWS=keypad                the arrow keys act as the number-pad arrows\n"
    "  VOSTRAKANE_SCREENSHOTS=DIR              where screenshots go (default ~/Pictures)\n"
    "  VOSTRAKANE_RENDERER=gpu                 draw through the graphics driver\n"
    "  BLASTER=A220 I5 D1 T3                   the sound card's setting (this one when unset)\n"
    "  VOSTRAKANE_SOUNDFONT=FILE               the soundfont of the music\n"
    "                                          (default /usr/share/sounds/sf2/default-GM.sf2)\n";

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
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("vostrakane %s\n", gameVersion());
    return 0;
  }
  std::string serve;
  if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) {
    serve = argv[2];
    argc = 1;
  }
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  // The machine's DOS environment: BLASTER names the emulated card unless the process
  // sets it.
  auto environment = platform::processEnvironment();
  std::error_code ec;
  GameFolders folders = chooseGameFolders(environment, std::filesystem::current_path(ec), installedGameFolder(),
                                          installedGameFolderPlaces());
  if (!folders.error.empty()) {
    std::fprintf(stderr, "vostrakane: %s\n", folders.error.c_str());
    return 1;
  }
  if (!folders.warning.empty()) std::fprintf(stderr, "vostrakane: %s\n", folders.warning.c_str());
  // Where the files the program creates go; when it cannot be made, lookups there find
  // nothing and the game folder serves alone.
  if (!folders.player.empty()) std::filesystem::create_directories(folders.player, ec);
  // Departure: a player's folder that cannot be read is said, with its path and cause, and
  // the game plays from the game folder alone, as it would with none (the program would
  // stop on "Permission denied").
  const std::string playerProblem = playerFolderProblem(folders.player);
  if (!playerProblem.empty()) {
    std::fprintf(stderr, "vostrakane: %s; the game plays from the game folder alone\n", playerProblem.c_str());
    folders.player.clear();
  }
  SdlOptions options = optionsFromEnvironment(environment);
  options.serve = serve;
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
  // The window's class (X11) and app id (Wayland) are the desktop entry's id, so that a
  // desktop shows the window under the entry's name and icon.
  setenv("SDL_VIDEO_X11_WMCLASS", VOSTRAKANE_APP_ID, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", VOSTRAKANE_APP_ID, 0);
  std::unique_ptr<SdlHost> host;
  try {
    host = std::make_unique<SdlHost>(machine, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vostrakane: %s\n", e.what());
    return 1;
  }
  setWindowIcon(host->window());
  if (const std::string url = host->seatUrl(); !url.empty()) {
    std::printf("join: %s\n", url.c_str());
    std::fflush(stdout);
  }
  if (machine.audio.active()) {
    // The soundfont loads on a thread of its own, off the way to the first frame, once the
    // program asks for its first song: with the sound off it is never loaded.
    const auto soundfont = environment.find("VOSTRAKANE_SOUNDFONT");
    machine.midi.startSynthAtFirstSong(soundfont != environment.end() && !soundfont->second.empty()
                                           ? std::filesystem::path(soundfont->second)
                                           : std::filesystem::path(machine::MidiDriver::kDefaultSoundfont),
                                       machine::MidiDriver::Loading::Background);
  }
  // A signal that would end the game (a hang-up of its terminal; SDL turns Ctrl+C into a
  // window close) takes a program started from "Travel" with it.
  endChildrenOnSignals({SIGHUP, SIGINT, SIGTERM});
  platform::bind({&machine, host.get(), folders.game, environment, folders.player});
  const platform::ProgramEnd end = platform::runProgram(&flow::runProgram);
  host->endSeat();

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
