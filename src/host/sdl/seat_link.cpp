#include "host/sdl/seat_link.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>

#include "host/common/veil_picture.h"
#include "host/sdl/keymap.h"
#include "host/seat/display_picture.h"

namespace vostrakane::host::sdl {

namespace {

// While the program draws, the friend gets a picture at most this often; a program that
// waits for input has its picture sent at once.
constexpr int64_t kPublishInterval_ns = 16'000'000;
// A button change of the friend waits this long at most for the program to read the one
// before it (as the window's own do).
constexpr int64_t kButtonPatience_ns = 50'000'000;

// The mouse driver's screen, which the friend's picture pixels are scaled to.
constexpr int kMouseWidth = machine::kEgaGeometry.width;
constexpr int kMouseHeight = machine::kEgaGeometry.height;

}  // namespace

bool parseServeAddress(const std::string& text, std::string& address, uint16_t& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  std::string host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    return false;  // an IPv6 address goes in brackets
  }
  const std::string digits = text.substr(colon + 1);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value > 65535) return false;
  address = host;
  port = static_cast<uint16_t>(value);
  return true;
}

SeatLink::SeatLink(machine::Machine& machine, const std::string& address, uint16_t port, std::function<void()> wake)
    : machine_(machine), server_([&wake] {
        seat::SeatServerOptions options;
        options.onActivity = std::move(wake);
        return options;
      }()) {
  url_ = server_.start(address, port);
  const bool v6 = address.find(':') != std::string::npos;
  address_ = (v6 ? "[" + address + "]" : address) + ":" + std::to_string(server_.port());
  // The window's veil: the banners' look, drawn once into a display of its own.
  veil_display_.setMode(machine::VideoMode::Ega);
  const VeilPicture veil = veilPicture(veilTitle(2), "The board is player 2's until the next banner");
  {
    const auto drawing = veil_display_.draw();
    std::copy(veil.pixels.begin(), veil.pixels.end(), drawing.frame().pixels);
  }
  applySeatState();
}

SeatLink::~SeatLink() { server_.stop(); }

void SeatLink::setHolder(int player) {
  holder_ = player;
  applySeatState();
}

void SeatLink::setExternalRunning(bool running) {
  external_ = running;
  applySeatState();
}

void SeatLink::applySeatState() {
  using seat::SeatState;
  if (external_) {
    server_.setSeatState(SeatState::Veiled, "A program runs on the host");
  } else if (holder_ == 1) {
    server_.setSeatState(SeatState::Veiled, veilTitle(1));
  } else if (holder_ == 2) {
    server_.setSeatState(SeatState::Yours);
  } else {
    server_.setSeatState(SeatState::Shared);
  }
  if (external_ || holder_ == 1) releaseAll();
}

void SeatLink::releaseAll() {
  for (const auto& [usage, key] : held_) machine_.keyboard.release(key);
  held_.clear();
  button_changes_.clear();
  if (buttons_ != 0) {
    buttons_ = 0;
    machine_.mouse.setButtons(0);
  }
}

bool SeatLink::poll(int64_t now_ns, bool waiting, bool& pressed) {
  bool delivered = false;
  const bool allowed = !external_ && holder_ != 1;
  while (const auto input = server_.pollInput()) {
    // Dropped while the seat is veiled (the server drops them too, but one may have been
    // queued just before the hand-over).
    if (!allowed) continue;
    takeInput(*input, pressed);
    delivered = true;
  }
  if (allowed) applyButtonChanges(now_ns, pressed);
  if (waiting || now_ns - last_publish_ns_ >= kPublishInterval_ns) {
    const auto& display = machine_.display;
    const auto& mouse = machine_.mouse;
    const machine::ModeGeometry& g = display.geometry();
    seat::PointerState pointer;
    pointer.visible = mouse.pointerShown() && display.mode() != machine::VideoMode::Text;
    pointer.x = mouse.x() * g.width / kMouseWidth;
    pointer.y = mouse.y() * g.height / kMouseHeight;
    server_.publish(seat::DisplayPicture(display), pointer);
    last_publish_ns_ = now_ns;
  }
  return delivered || pressed;
}

void SeatLink::takeInput(const seat::SeatInput& input, bool& pressed) {
  auto& keyboard = machine_.keyboard;
  if (input.kind == seat::SeatInput::Kind::Key) {
    if (input.down) {
      const auto pc = pcKeyFor(static_cast<SDL_Scancode>(input.usage));
      if (!pc || held_.count(input.usage) != 0) {
        // A key held down repeats as the window's do.
        if (pc) keyboard.press(*pc);
        pressed = pressed || pc.has_value();
        return;
      }
      keyboard.setLocks(input.numLock, input.capsLock);
      keyboard.press(*pc);
      held_[input.usage] = *pc;
      pressed = true;
    } else {
      const auto it = held_.find(input.usage);
      if (it == held_.end()) return;
      keyboard.release(it->second);
      held_.erase(it);
    }
    return;
  }
  // The pointer, in the picture pixels of the mode the friend sees.
  const machine::ModeGeometry& g = machine_.display.geometry();
  const int x = std::clamp(static_cast<int>(input.x) * kMouseWidth / std::max(1, g.width), 0, kMouseWidth - 1);
  const int y = std::clamp(static_cast<int>(input.y) * kMouseHeight / std::max(1, g.height), 0, kMouseHeight - 1);
  if (x != machine_.mouse.x() || y != machine_.mouse.y()) machine_.mouse.moveTo(x, y);
  const uint16_t buttons = input.buttons & 0x3;
  const uint16_t last = button_changes_.empty() ? buttons_ : button_changes_.back();
  if (buttons != last) button_changes_.push_back(buttons);
}

void SeatLink::applyButtonChanges(int64_t now_ns, bool& pressed) {
  auto& mouse = machine_.mouse;
  while (!button_changes_.empty()) {
    // Each change stays until the program has read it, so that a click it polls for is
    // never lost between two reads.
    if (button_unread_ && mouse.readCount() == reads_at_button_change_ &&
        now_ns - button_change_ns_ < kButtonPatience_ns) {
      return;
    }
    buttons_ = button_changes_.front();
    button_changes_.pop_front();
    mouse.setButtons(buttons_);
    reads_at_button_change_ = mouse.readCount();
    button_change_ns_ = now_ns;
    button_unread_ = true;
    pressed = true;
  }
}

std::optional<int64_t> SeatLink::nextButtonChange_ns() const {
  if (button_changes_.empty()) return std::nullopt;
  return button_change_ns_ + kButtonPatience_ns;
}

}  // namespace vostrakane::host::sdl
