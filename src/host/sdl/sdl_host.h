#pragma once
// The SDL host: the machine in a window, with the real clock, the keyboard and mouse,
// the audio device, and external programs on a terminal shown on the text screen.
//
// Time and idling: every tick moves the machine clock to the real time elapsed since the
// start. Window events are pumped at most every millisecond while the program is busy;
// when the program keeps polling for input with nothing new, the host sleeps until the
// next event, the next device deadline or the next frame due. A frame is presented only
// when the picture changed, and at most once per display refresh.

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/sdl/keymap.h"
#include "host/sdl/picture_layout.h"
#include "machine/machine.h"
#include "platform/host.h"

namespace vostrakane::host::sdl {

class ExternalTerminal;

// What the audio device's thread mixes from.
struct AudioFeed {
  machine::AudioMixer* mixer = nullptr;
  int rate_hz = 48000;
  int buffer_frames = 512;
  // The machine clock as the program thread last moved it: the stream is kept near it.
  std::atomic<int64_t> machine_now_ns{0};
};

struct SdlOptions {
  Scaling scaling = Scaling::SharpBilinear;
  bool fullscreen = false;
  // The grey arrow keys send the number-pad arrows (VOSTRAKANE_ARROWS=keypad).
  bool arrowsAsKeypad = false;
  bool audio = true;
  // Draw through the graphics driver instead of in software (VOSTRAKANE_RENDERER=gpu).
  bool gpuRenderer = false;
  // 0: a 4:3 size that suits the display.
  int windowWidth = 0;
  int windowHeight = 0;
  // Where Print Screen saves its pictures; empty: ~/Pictures when it exists, else the
  // current directory.
  std::filesystem::path screenshotDirectory;
  // Messages for the player (a saved picture, no audio device).
  std::function<void(const std::string&)> notice;
  // Called when the host starts to hold a message on the screen until a key press.
  std::function<void()> onHold;
  // Called after every presented frame.
  std::function<void()> onPresent;
};

// The options the environment asks for: VOSTRAKANE_SCALE (sharp, nearest, integer),
// VOSTRAKANE_FULLSCREEN (1), VOSTRAKANE_ARROWS (keypad), VOSTRAKANE_SCREENSHOTS (a folder),
// VOSTRAKANE_RENDERER (gpu).
SdlOptions optionsFromEnvironment(const std::map<std::string, std::string>& environment);

class SdlHost : public platform::Host {
 public:
  // Opens the window (and the audio device when asked). Throws std::runtime_error when
  // SDL or the window cannot be set up.
  SdlHost(machine::Machine& machine, SdlOptions options);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  void tick(platform::Activity activity) override;
  platform::ExternalResult runCommand(const std::vector<std::string>& argv,
                                      const std::filesystem::path& directory) override;
  void trace(std::string_view event) override;

  // After an ending by error: shows the screen until a key press or a window close.
  void holdUntilKeyOrClose();

  // Presents the current picture at once and reads it back from the renderer: the whole
  // output area, 0x00RRGGBB.
  machine::RgbFrame presentAndReadBack();
  // Where the picture lies in the renderer's output.
  PictureRect pictureRectNow() const;
  uint64_t presentCount() const { return presents_; }
  bool audioOpen() const { return audio_device_ != 0; }
  SDL_Window* window() const { return window_; }
  // Window coordinates to renderer output coordinates (they differ on high-density
  // displays).
  double outputScale() const;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;

  void openWindow();
  void openAudio();
  int64_t elapsedNs() const;
  void advanceClock();
  // Takes every pending window event. Returns true when input reached the machine.
  bool pumpEvents();
  void handleEvent(const SDL_Event& event);
  void handleKey(const SDL_KeyboardEvent& key, const char* text);
  void handleTerminalKey(const SDL_KeyboardEvent& key, const char* text);
  void syncModifiers(uint16_t sdlModifiers);
  void pressPc(PcKey key);
  void releasePc(PcKey key);
  void moveMouse(int windowX, int windowY);
  void applyButtonChanges();
  bool pictureChanged() const;
  bool windowVisible() const;
  bool presentIfDue(bool waiting);
  void present(std::vector<uint32_t>* readBack);
  // Returns true when the event that woke it reached the machine.
  bool sleepUntilSomethingHappens();
  // Shows the screen until a key press; a window close throws ProgramEnd.
  void holdForKey();
  void saveScreenshot();
  void toggleFullscreen();
  void say(const std::string& text) const;
  [[noreturn]] void windowClosed() const;

  machine::Machine& machine_;
  SdlOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;
  SDL_Texture* prescaled_ = nullptr;
  int source_w_ = 0;
  int source_h_ = 0;
  int prescaled_w_ = 0;
  int prescaled_h_ = 0;
  SDL_AudioDeviceID audio_device_ = 0;
  std::unique_ptr<AudioFeed> audio_feed_ = std::make_unique<AudioFeed>();
  bool audio_tried_ = false;
  machine::RgbFrame frame_;

  TimePoint start_;
  int64_t last_pump_ns_ = -1;
  int64_t last_present_ns_ = -1'000'000'000;
  int64_t refresh_ns_ = 16'666'667;
  int64_t dirty_since_ns_ = -1;
  int quiet_polls_ = 0;

  uint64_t shown_generation_ = 0;
  bool shown_pointer_ = false;
  int shown_pointer_x_ = -1;
  int shown_pointer_y_ = -1;
  bool force_redraw_ = true;
  uint64_t presents_ = 0;

  bool host_cursor_hidden_ = false;
  uint16_t button_state_ = 0;
  std::deque<uint16_t> button_changes_;
  uint64_t reads_at_button_change_ = 0;
  int64_t button_change_ns_ = 0;
  bool button_unread_ = false;

  std::map<SDL_Scancode, PcKey> held_;  // keys down in the machine, by the SDL key
  std::vector<SDL_Scancode> swallowed_;  // host keys whose release is not passed on
  bool delivered_ = false;

  bool holding_ = false;       // waiting for a key press in holdUntilKeyOrClose
  bool hold_key_seen_ = false;
  ExternalTerminal* terminal_ = nullptr;  // while an external program runs
  uint32_t wake_event_ = 0;
};

// The game in a window, as the executable runs it: the exit status.
int runGame(int argc, char** argv);

}  // namespace vostrakane::host::sdl
