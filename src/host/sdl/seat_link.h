#pragma once
// The second seat, as the window host serves it (vostrakane --serve ADDRESS:PORT).
//
// The window is seat 1, for player 1; a friend in a browser is seat 2, for player 2. The
// program tells who holds the screen (platform::Host::screenHolder): from the banner that
// hands the screen to player N until the next banner, the board screen is player N's
// alone. Then only seat N shows it and only seat N's input reaches the machine; the other
// seat shows a veil in the banners' look and its input is dropped. Every other screen is
// shared, and both seats' input counts there, as on one keyboard. While an external
// program runs the friend's seat is veiled and nothing of it reaches the machine: a
// remote seat never types into a program on the host's machine.
//
// The friend is sent the display adapter's indexed picture from its one record of
// changes, the pointer, and the game's own mix; the server does the network on a thread
// of its own (host/seat), so nothing here waits for the friend.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/seat/seat_server.h"
#include "machine/machine.h"

namespace vostrakane::host::sdl {

// ADDRESS:PORT (an IPv6 address in brackets: [::1]:7300). False when it is not one.
bool parseServeAddress(const std::string& text, std::string& address, uint16_t& port);

class SeatLink {
 public:
  // Starts the server. `wake` is called on the network thread when the friend's input
  // arrives or a friend is seated. Throws std::system_error when the address cannot be
  // bound.
  SeatLink(machine::Machine& machine, const std::string& address, uint16_t port, std::function<void()> wake);
  ~SeatLink();
  SeatLink(const SeatLink&) = delete;
  SeatLink& operator=(const SeatLink&) = delete;

  // The friend's URL, with its join code; and ADDRESS:PORT alone, for the window's title.
  const std::string& url() const { return url_; }
  const std::string& address() const { return address_; }

  // The screen's holder changed: 0 shared, 1 or 2.
  void setHolder(int player);
  // An external program starts or ends.
  void setExternalRunning(bool running);
  // Whether the window's own input may reach the machine now.
  bool windowInputAllowed() const { return holder_ != 2; }
  // The picture the window shows instead of the game's, while player 2 holds the screen.
  const machine::DisplayAdapter* windowVeil() const { return holder_ == 2 ? &veil_display_ : nullptr; }

  // Each tick of the program: the friend's input to the machine (true when some reached
  // it, `pressed` when a key or a button was among it) and the picture to the server, at
  // most once per `kPublishInterval_ns` while the program is busy.
  bool poll(int64_t now_ns, bool waiting, bool& pressed);
  // When a button change of the friend is handed on regardless of the program's reads.
  std::optional<int64_t> nextButtonChange_ns() const;

  // The mix as the audio device plays it (the audio thread, only).
  void heard(std::span<const int16_t> stereo_frames) { server_.publishAudio(stereo_frames); }

  // Tells the friend the game ended and stops the server.
  void stop() { server_.stop(); }

  const seat::SeatServer& server() const { return server_; }

 private:
  void applySeatState();
  void takeInput(const seat::SeatInput& input, bool& pressed);
  void releaseAll();
  void applyButtonChanges(int64_t now_ns, bool& pressed);

  machine::Machine& machine_;
  seat::SeatServer server_;
  std::string url_;
  std::string address_;
  int holder_ = 0;
  bool external_ = false;
  machine::DisplayAdapter veil_display_;

  int64_t last_publish_ns_ = -1'000'000'000;
  uint64_t published_generation_ = 0;
  std::map<uint16_t, machine::PcKey> held_;  // the friend's keys down in the machine
  uint16_t buttons_ = 0;
  std::deque<uint16_t> button_changes_;
  uint64_t reads_at_button_change_ = 0;
  int64_t button_change_ns_ = 0;
  bool button_unread_ = false;
};

}  // namespace vostrakane::host::sdl
