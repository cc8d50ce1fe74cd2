#include "host/sdl/input_recorder.h"

#include <cerrno>
#include <cstring>

namespace vostrakane::host::sdl {

namespace {

constexpr uint8_t kLockFlags = machine::Keyboard::kNumLock | machine::Keyboard::kCapsLock;

const char* buttonName(uint16_t bit) {
  switch (bit) {
    case 1:
      return "left";
    case 2:
      return "right";
    default:
      return "middle";
  }
}

}  // namespace

InputRecorder::InputRecorder(machine::Machine& machine, const std::filesystem::path& file,
                             const std::vector<std::string>& header)
    : machine_(machine), file_(file) {
  out_ = std::fopen(file.c_str(), "w");
  if (out_ == nullptr) {
    error_ = "cannot write " + file.string() + ": " + std::strerror(errno);
    return;
  }
  for (const std::string& text : header) line("# " + text);
}

InputRecorder::~InputRecorder() {
  if (out_ != nullptr) std::fclose(out_);
}

void InputRecorder::line(const std::string& text) {
  if (out_ == nullptr) return;
  std::fputs(text.c_str(), out_);
  std::fputc('\n', out_);
}

void InputRecorder::stamp() {
  const int64_t now = machine_.clock.now_ns();
  if (now == stamped_ns_) return;
  stamped_ns_ = now;
  char text[48];
  std::snprintf(text, sizeof text, "at %lld.%06lld", static_cast<long long>(now / 1'000'000'000),
                static_cast<long long>(now % 1'000'000'000 / 1000));
  line(text);
}

void InputRecorder::start() {
  char text[64];
  std::snprintf(text, sizeof text, "clock %.6f", machine_.clock.timeOfDaySeconds());
  line(text);
  locks_ = static_cast<uint8_t>(~machine_.keyboard.shiftFlags() & kLockFlags);  // both written
  locks();
  x_ = machine_.mouse.x();
  y_ = machine_.mouse.y();
  buttons_ = machine_.mouse.buttons();
  line("mouse " + std::to_string(x_) + " " + std::to_string(y_));
  if (out_ != nullptr) std::fflush(out_);
}

void InputRecorder::locks() {
  const uint8_t now = machine_.keyboard.shiftFlags() & kLockFlags;
  if (now == locks_) return;
  const uint8_t changed = now ^ locks_;
  locks_ = now;
  if (changed & machine::Keyboard::kNumLock) {
    line(std::string("lock numlock ") + ((now & machine::Keyboard::kNumLock) ? "on" : "off"));
  }
  if (changed & machine::Keyboard::kCapsLock) {
    line(std::string("lock capslock ") + ((now & machine::Keyboard::kCapsLock) ? "on" : "off"));
  }
}

void InputRecorder::keyByte(uint8_t byte) {
  // The pointer and the locks as they were when the key came.
  pointer();
  const uint8_t now = machine_.keyboard.shiftFlags() & kLockFlags;
  if (now != locks_) {
    stamp();
    locks();
  }
  stamp();
  char text[16];
  std::snprintf(text, sizeof text, "scan %02X", byte);
  line(text);
}

void InputRecorder::pointer() {
  const auto& mouse = machine_.mouse;
  if (mouse.x() != x_ || mouse.y() != y_) {
    x_ = mouse.x();
    y_ = mouse.y();
    stamp();
    line("mouse " + std::to_string(x_) + " " + std::to_string(y_));
  }
  const uint16_t buttons = mouse.buttons();
  if (buttons != buttons_) {
    stamp();
    for (uint16_t bit = 1; bit <= 4; bit <<= 1) {
      if ((buttons ^ buttons_) & bit) line(std::string(buttons & bit ? "press " : "release ") + buttonName(bit));
    }
    buttons_ = buttons;
  }
}

void InputRecorder::finish(const std::string& reason) {
  pointer();
  stamp();
  line("# " + reason);
  if (out_ != nullptr && (std::fflush(out_) != 0 || std::ferror(out_))) {
    error_ = "cannot write " + file_.string() + ": " + std::strerror(errno);
  }
}

}  // namespace vostrakane::host::sdl
