// The game itself in the window: the menus to "Travel", the external program on the text
// screen with the window's keys, and back to the game.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "program/flow/main_sequence.h"
#include "sdl_test_support.h"
#include "support/folders.h"

namespace vostrakane::testing {
namespace {

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Runs the game in `directory` while `player` presses keys from another thread, then
// closes the window.
platform::ProgramEnd playInWindow(SdlWindow& window, const std::filesystem::path& directory,
                                  const std::function<void()>& player) {
  platform::bind({&window.machine, window.host.get(), directory, {{"BLASTER", platform::kDefaultBlaster}}});
  std::thread thread([&] {
    player();
    pushQuit();
  });
  const auto end = platform::runProgram(&flow::runProgram);
  thread.join();
  return end;
}

// Past the logo, New Game, down to Travel, Enter.
void chooseTravel() {
  pause(1500);
  tapKey(SDL_SCANCODE_SPACE, KMOD_NONE, " ");
  pause(700);
  tapKey(SDL_SCANCODE_RETURN);
  pause(700);
  tapKey(SDL_SCANCODE_KP_2);
  pause(400);
  tapKey(SDL_SCANCODE_RETURN);
  pause(700);
}

TEST(GameInWindow, TravelRunsTheProgramWithTheWindowKeysAndComesBack) {
  TempDirectory game(true);
  game.write("wendaro.exe", "#!/bin/sh\necho 'Wendaro harbour. Where to?'\nread where\necho \"$where\" > visited\n");
  chmod((game.path() / "wendaro.exe").c_str(), 0755);
  int holds = 0;
  host::sdl::SdlOptions options;
  options.onHold = [&] { ++holds; };
  SdlWindow window(options);
  const auto end = playInWindow(window, game.path(), [] {
    chooseTravel();
    tapKey(SDL_SCANCODE_N, KMOD_NONE, "n");
    tapKey(SDL_SCANCODE_O, KMOD_NONE, "o");
    tapKey(SDL_SCANCODE_R, KMOD_NONE, "r");
    tapKey(SDL_SCANCODE_RETURN);
    pause(700);
  });
  EXPECT_EQ(end.reason, platform::EndReason::WindowClosed);
  EXPECT_EQ(game.read("visited"), "nor\n");
  EXPECT_EQ(holds, 0);
  // Back in the game's menu, in EgaMode.
  EXPECT_EQ(window.machine.display.mode(), machine::VideoMode::Ega);
}

TEST(GameInWindow, ATravelThatCannotRunShowsWhyUntilAKey) {
  TempDirectory game(true);  // no wendaro.exe
  std::atomic<int> holds{0};
  host::sdl::SdlOptions options;
  options.onHold = [&] { ++holds; };
  SdlWindow window(options);
  const auto end = playInWindow(window, game.path(), [&] {
    chooseTravel();
    tapKey(SDL_SCANCODE_SPACE, KMOD_NONE, " ");
    pause(700);
  });
  EXPECT_EQ(end.reason, platform::EndReason::WindowClosed);
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(window.machine.display.mode(), machine::VideoMode::Ega);
}

}  // namespace
}  // namespace vostrakane::testing
