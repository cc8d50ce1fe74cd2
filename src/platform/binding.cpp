#include <cctype>
#include <cstdlib>
#include <exception>
#include <unistd.h>

#include "platform/host.h"
#include "platform/state.h"

extern char** environ;

namespace vostrakane::platform {

namespace detail {

State g_state;

void tick(Activity activity) {
  State& s = g_state;
  s.clockReadLast = false;
  s.lastPortRead = -1;
  if (s.machine == nullptr || s.host == nullptr) return;
  const bool polled = s.machine->takeInputPoll();
  const bool timed = s.machine->takeTimePoll();
  s.host->tick(polled ? Activity::InputWait : timed ? Activity::DeviceWait : activity);
}

void clearShadow() { g_state.shadow.fill(' '); }

bool interceptKey(uint8_t scan, bool extended, uint8_t biosFlags);

}  // namespace detail

void bind(const Binding& binding) {
  closeAllFiles();
  detail::State& s = detail::state();
  s = detail::State{};
  s.machine = binding.machine;
  s.host = binding.host;
  s.directory = binding.gameDirectory;
  s.environment = binding.environment;
  detail::clearShadow();
  if (s.machine != nullptr) {
    s.machine->keyboard.setIntercept(
        [](uint8_t scan, bool extended, uint8_t flags) { return detail::interceptKey(scan, extended, flags); });
    s.mode = s.machine->display.mode() == machine::VideoMode::Ega   ? ScreenMode::EgaMode
             : s.machine->display.mode() == machine::VideoMode::Vga ? ScreenMode::VgaMode
                                                                     : ScreenMode::TextMode;
  }
}

void unbind() {
  closeAllFiles();
  detail::State& s = detail::state();
  if (s.machine != nullptr) s.machine->keyboard.setIntercept(nullptr);
  s = detail::State{};
}

std::map<std::string, std::string> processEnvironment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    const size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string name = entry.substr(0, eq);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    env[name] = entry.substr(eq + 1);
  }
  env.try_emplace("BLASTER", kDefaultBlaster);
  return env;
}

std::vector<std::string> textShadow() {
  const detail::State& s = detail::state();
  std::vector<std::string> lines;
  for (int row = 0; row < 25; ++row) lines.emplace_back(&s.shadow[row * 80], 80);
  return lines;
}

ProgramEnd runProgram(const std::function<void()>& program) {
  ProgramEnd end;
  try {
    program();
    end = ProgramEnd{EndReason::ProgramEnded, "program ended"};
  } catch (const ProgramEnd& e) {
    end = e;
  } catch (const std::exception& e) {
    end = ProgramEnd{EndReason::HostFailure, e.what()};
  }
  closeAllFiles();
  return end;
}

}  // namespace vostrakane::platform
