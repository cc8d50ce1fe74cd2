#include "host/headless/headless_host.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "flow/main_sequence.h"
#include "host/common/screen_picture.h"
#include "platform/host.h"

namespace vostrakane::host::headless {

namespace fs = std::filesystem;
using platform::Activity;
using platform::EndReason;
using platform::ProgramEnd;

int Snapshot::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return -1;
  return pixels[static_cast<size_t>(y) * width + x];
}

std::string Snapshot::textAt(int row, int column, int length) const {
  if (row < 1 || row > static_cast<int>(text.size()) || column < 1 || length <= 0) return {};
  const std::string& line = text[row - 1];
  if (column > static_cast<int>(line.size())) return {};
  return line.substr(column - 1, length);
}

std::string endText(EndReason reason, const std::string& message) {
  switch (reason) {
    case EndReason::ProgramEnded:
      return "program ended";
    case EndReason::Message:
      return message.empty() ? "program ended" : "program ended: " + message;
    case EndReason::FatalError:
      return message;
    case EndReason::WindowClosed:
      return "window closed";
    case EndReason::ScriptEnded:
      return "script ended";
    case EndReason::HostFailure:
      return "runner failed: " + message;
  }
  return message;
}

HeadlessHost::HeadlessHost(machine::Machine& machine, std::vector<ScriptLine> lines, fs::path outDirectory)
    : machine_(machine), lines_(std::move(lines)), out_(std::move(outDirectory)) {
  machine_.traceSink = [this](std::string_view event) { trace(event); };
}

void HeadlessHost::append(std::vector<ScriptLine> lines) { lines_.insert(lines_.end(), lines.begin(), lines.end()); }

void HeadlessHost::tick(Activity activity) {
  if (++ticks_ > kMaxTicks) throw ProgramEnd{EndReason::HostFailure, "the program ran on without waiting for input"};
  machine_.clock.advanceBy(kBusyStep_ns);
  if (machine_.ports.strict() && !machine_.ports.misuses().empty()) {
    throw ProgramEnd{EndReason::HostFailure, "unclaimed port access: " + machine_.ports.misuses().front()};
  }
  if (activity == Activity::Busy) return;

  // A click's button goes up at the first wait after the program could see it go down.
  if (releasePending_) {
    machine_.mouse.setButtons(machine_.mouse.buttons() & ~releaseButtons_);
    releasePending_ = false;
    return;
  }
  if (waitUntil_ns_) {
    const int64_t now = machine_.clock.now_ns();
    if (now >= *waitUntil_ns_) {
      waitUntil_ns_.reset();
      return;
    }
    int64_t target = *waitUntil_ns_;
    if (const auto deadline = machine_.clock.nextDeadline(); deadline && *deadline > now && *deadline < target) {
      target = *deadline;
    }
    machine_.clock.advanceTo(target);
    return;
  }
  if (next_ >= lines_.size()) throw ProgramEnd{EndReason::ScriptEnded, "script ended"};
  execute(lines_[next_++]);
}

void HeadlessHost::execute(const ScriptLine& line) {
  auto& m = machine_;
  switch (line.kind) {
    case ScriptLine::Kind::Keys:
      for (const uint8_t b : line.scanBytes) m.keyboard.receiveScanByte(b);
      break;
    case ScriptLine::Kind::Lock: {
      const uint8_t f = m.keyboard.shiftFlags();
      const bool num = line.numLock ? line.on : (f & machine::Keyboard::kNumLock) != 0;
      const bool caps = line.numLock ? (f & machine::Keyboard::kCapsLock) != 0 : line.on;
      m.keyboard.setLocks(num, caps);
      break;
    }
    case ScriptLine::Kind::Mouse:
      m.mouse.moveTo(line.x, line.y);
      break;
    case ScriptLine::Kind::Press:
      m.mouse.setButtons(m.mouse.buttons() | line.buttons);
      break;
    case ScriptLine::Kind::Release:
      m.mouse.setButtons(m.mouse.buttons() & ~line.buttons);
      break;
    case ScriptLine::Kind::Click:
      m.mouse.moveTo(line.x, line.y);
      m.mouse.setButtons(m.mouse.buttons() | line.buttons);
      releasePending_ = true;
      releaseButtons_ = line.buttons;
      break;
    case ScriptLine::Kind::Wait:
      if (line.seconds > 0) {
        waitUntil_ns_ = m.clock.now_ns() + static_cast<int64_t>(line.seconds * machine::Clock::kNanosPerSecond + 0.5);
      }
      break;
    case ScriptLine::Kind::Clock:
      m.clock.setTimeOfDay(line.seconds);
      break;
    case ScriptLine::Kind::Snap: {
      Snapshot snap = snapshot(line.name);
      if (!out_.empty() && !writeSnapshotFiles(out_, snap)) {
        throw ProgramEnd{EndReason::HostFailure, "cannot write " + (out_ / line.name).string()};
      }
      snaps_[line.name] = std::move(snap);
      break;
    }
  }
}

Snapshot HeadlessHost::snapshot(const std::string& name) const {
  Snapshot snap;
  snap.name = name;
  snap.time_ns = machine_.clock.now_ns();
  renderScreen(machine_, snap.frame);
  const auto& display = machine_.display;
  snap.modeName = display.geometry().name;
  const machine::ConstFrameBuffer fb = display.frameBuffer();
  if (fb.pixels != nullptr) {
    snap.width = fb.width;
    snap.height = fb.height;
    snap.pixels.assign(fb.pixels, fb.pixels + static_cast<size_t>(fb.width) * fb.height);
  }
  snap.text = platform::textShadow();
  return snap;
}

bool writeSnapshotFiles(const fs::path& folder, const Snapshot& snap) {
  if (!writePng(folder / (snap.name + ".png"), snap.frame)) return false;
  std::ofstream text(folder / (snap.name + ".txt"), std::ios::binary);
  text << snap.modeName << "\n";
  for (std::string line : snap.text) {
    for (char& c : line) {
      if (c == '\0') c = ' ';
    }
    text << line << "\n";
  }
  return static_cast<bool>(text);
}

void HeadlessHost::trace(std::string_view event) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "t=%.6f ", static_cast<double>(machine_.clock.now_ns()) / 1e9);
  trace_.push_back(stamp + std::string(event));
  events_.emplace_back(event);
}

platform::ExternalResult HeadlessHost::runCommand(const std::vector<std::string>& argv, const fs::path& directory) {
  platform::ExternalResult result;
  if (argv.empty()) return result;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    result.outOfMemory = errno == ENOMEM || errno == EMFILE || errno == ENFILE;
    return result;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    result.outOfMemory = errno == ENOMEM || errno == EAGAIN;
    close(pipeFds[0]);
    close(pipeFds[1]);
    return result;
  }
  if (pid == 0) {
    const int nullIn = open("/dev/null", O_RDONLY);
    if (nullIn >= 0) dup2(nullIn, 0);
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (chdir(directory.c_str()) != 0) _exit(127);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipeFds[1]);
  // The command's output goes into the trace, a line at a time.
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      trace("external-output " + pending.substr(0, nl));
      pending.erase(0, nl + 1);
    }
  }
  if (!pending.empty()) trace("external-output " + pending);
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.started = true;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult runHeadless(const RunOptions& options) {
  RunResult result;
  std::vector<ScriptLine> lines;
  ScriptError error;
  if (!parseScript(options.script, lines, error)) {
    result.scriptError = error;
    result.reason = EndReason::HostFailure;
    result.endText =
        endText(EndReason::HostFailure, "script line " + std::to_string(error.line) + ": " + error.message);
    return result;
  }
  if (!options.outDirectory.empty()) {
    std::error_code ec;
    fs::create_directories(options.outDirectory, ec);
    if (ec) {
      result.endText = endText(EndReason::HostFailure, "cannot make " + options.outDirectory.string());
      return result;
    }
  }

  machine::Machine machine;
  machine.ports.setStrict(options.strict);
  if (options.prepare) options.prepare(machine);
  HeadlessHost host(machine, std::move(lines), options.outDirectory);

  auto environment = options.inheritEnvironment ? platform::processEnvironment() : std::map<std::string, std::string>{};
  for (const auto& [name, value] : options.environment) {
    if (value.empty()) {
      environment.erase(name);
    } else {
      environment[name] = value;
    }
  }
  platform::bind({&machine, &host, options.dataDirectory.empty() ? fs::path(".") : options.dataDirectory, environment});
  const platform::ProgramEnd end =
      platform::runProgram(options.program ? options.program : std::function<void()>(flow::runProgram));
  result.reason = end.reason;
  result.endText = endText(end.reason, end.message);
  if (end.reason == EndReason::FatalError) host.trace("fatal " + end.message);
  host.trace("end " + result.endText);

  result.final = host.snapshot("final");
  result.snaps = host.snaps();
  result.trace = host.traceLines();
  result.events = host.events();
  result.portMisuses = machine.ports.misuses();
  result.machineTime_ns = machine.clock.now_ns();
  platform::unbind();

  if (!options.outDirectory.empty()) {
    const fs::path& out = options.outDirectory;
    std::ofstream traceFile(out / "trace.log", std::ios::binary);
    for (const auto& line : result.trace) traceFile << line << "\n";
    std::ofstream endFile(out / "end.txt", std::ios::binary);
    endFile << result.endText << "\n";
    const bool written = writeSnapshotFiles(out, result.final) && traceFile && endFile;
    if (!written) {
      result.reason = EndReason::HostFailure;
      result.endText = endText(EndReason::HostFailure, "cannot write into " + out.string());
    }
  }
  return result;
}

}  // namespace vostrakane::host::headless
