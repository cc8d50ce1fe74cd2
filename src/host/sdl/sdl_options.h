#pragma once
// How the window host is set up: the player's settings from the environment, and the
// hooks tests and benchmarks use.

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "host/sdl/picture_layout.h"

namespace vostrakane::host::sdl {

struct SdlOptions {
  Scaling scaling = Scaling::SharpBilinear;
  bool fullscreen = false;
  // The grey arrow keys send the number-pad arrows (VOSTRAKANE_ARROWS=keypad).
  bool arrowsAsKeypad = false;
  bool audio = true;
  // Draw through the graphics driver instead of in software (VOSTRAKANE_RENDERER=gpu, or
  // SDL_RENDER_DRIVER naming a renderer other than "software").
  bool gpuRenderer = false;
  // 0: a 4:3 size that suits the display.
  int windowWidth = 0;
  int windowHeight = 0;
  // Where Print Screen saves its pictures; empty: the current directory.
  std::filesystem::path screenshotDirectory;
  // ADDRESS:PORT: also serve a second seat there, for a friend's browser (--serve). Empty:
  // no socket is opened.
  std::string serve;
  // Messages for the player (a saved picture, no audio device).
  std::function<void(const std::string&)> notice;
  // Called when the host starts to hold a message on the screen until a key press.
  std::function<void()> onHold;
  // Called after every presented frame.
  std::function<void()> onPresent;
};

// The options the environment asks for: VOSTRAKANE_SCALE (sharp, nearest, integer),
// VOSTRAKANE_FULLSCREEN (1), VOSTRAKANE_ARROWS (keypad), VOSTRAKANE_SCREENSHOTS (a folder;
// without it ~/Pictures when that exists), VOSTRAKANE_RENDERER (gpu), SDL_RENDER_DRIVER.
SdlOptions optionsFromEnvironment(const std::map<std::string, std::string>& environment);

}  // namespace vostrakane::host::sdl
