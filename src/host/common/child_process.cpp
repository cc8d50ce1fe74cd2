#include "host/common/child_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace vostrakane::host {

namespace {

// Where the kernel cannot mark every descriptor at once, those below this are closed one
// by one.
constexpr int kMostDescriptors = 65536;

// The groups running now, for a signal handler to kill: only lock-free atomics here.
std::array<std::atomic<pid_t>, 8> g_runningGroups{};

void addRunningGroup(pid_t group) {
  for (auto& slot : g_runningGroups) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, group)) return;
  }
}

void removeRunningGroup(pid_t group) {
  for (auto& slot : g_runningGroups) {
    pid_t expected = group;
    slot.compare_exchange_strong(expected, 0);
  }
}

void killRunningGroupsAndEnd(int signalNumber) {
  for (auto& slot : g_runningGroups) {
    const pid_t group = slot.load();
    if (group > 0) kill(-group, SIGKILL);
  }
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);  // delivered with the default action once the handler returns
}

// In the child, between fork and exec: only async-signal-safe calls.
void resetChildSignals() {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) sigaction(s, &byDefault, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void reportAndExit(int reportFd) {
  const int error = errno;
  (void)!write(reportFd, &error, sizeof error);
  _exit(127);
}

bool groupGone(pid_t group) { return kill(-group, 0) != 0 && errno == ESRCH; }

// The host's children now: every process whose parent is the host, as /proc tells.
std::set<pid_t> hostChildren() {
  std::set<pid_t> found;
  const pid_t self = getpid();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // "PID (NAME) STATE PPID ...": the name may hold anything, the last ')' ends it.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    long parent = 0;
    if (rest >> state >> parent && parent == self) found.insert(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

bool isRunningGroup(pid_t pid) {
  for (const auto& slot : g_runningGroups) {
    if (slot.load() == pid) return true;
  }
  return false;
}

}  // namespace

ChildProcess::~ChildProcess() { endGroup(); }

int ChildProcess::start(const ChildLaunch& launch) {
  if (launch.argv.empty() || pid_ >= 0) return EINVAL;
  // Everything the child needs is made before the fork: after it only exec-safe calls.
  std::vector<std::string> args = launch.argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  std::vector<std::string> environment;
  std::vector<char*> envp;
  if (launch.environment) {
    environment = *launch.environment;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  char** const envArray = launch.environment ? envp.data() : environ;
  const std::string dir = launch.directory.string();
  const bool hasSlash = args[0].find('/') != std::string::npos;

  // The group's orphans come to the host, which collects them in endGroup, and so do
  // those of the sessions its members start.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  known_children_ = hostChildren();

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  pid_t pid = -1;
  int master = -1;
  if (launch.terminalRows > 0) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(launch.terminalRows);
    size.ws_col = static_cast<unsigned short>(launch.terminalColumns);
    pid = forkpty(&master, nullptr, nullptr, &size);  // the child is in a new session already
  } else {
    pid = fork();
  }
  if (pid < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return error;
  }
  if (pid == 0) {
    close(report[0]);
    if (launch.terminalRows <= 0 && setsid() < 0) reportAndExit(report[1]);
    resetChildSignals();
    if (launch.terminalRows <= 0) {
      if (launch.input >= 0 && dup2(launch.input, 0) < 0) reportAndExit(report[1]);
      if (launch.output >= 0 && (dup2(launch.output, 1) < 0 || dup2(launch.output, 2) < 0)) reportAndExit(report[1]);
    }
    // Departure: the program gets the standard descriptors and nothing else of the host
    // (its files, its pipes, the audio device); the rest are closed at the exec, so that
    // the report of a failed exec still reaches the host.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      for (int fd = 3; fd < kMostDescriptors; ++fd) {
        if (fd != report[1]) close(fd);
      }
    }
    if (!dir.empty() && chdir(dir.c_str()) != 0) reportAndExit(report[1]);
    if (hasSlash) {
      execve(argp[0], argp.data(), envArray);
    } else {
      execvpe(argp[0], argp.data(), envArray);
    }
    reportAndExit(report[1]);
  }
  close(report[1]);
  pid_ = pid;
  master_ = master;
  addRunningGroup(pid);
  int error = 0;
  ssize_t got = 0;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    // The program could not be run at all.
    endGroup();
    if (master_ >= 0) close(master_);
    master_ = -1;
    return error;
  }
  if (master_ >= 0) fcntl(master_, F_SETFD, FD_CLOEXEC);
  return 0;
}

void ChildProcess::record(int status) {
  collected_ = true;
  if (WIFEXITED(status)) {
    exit_status_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit_status_ = 128 + WTERMSIG(status);
  }
}

bool ChildProcess::poll() {
  if (pid_ < 0) return true;
  if (collected_) return true;
  int status = 0;
  pid_t r = 0;
  do {
    r = waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    record(status);
  } else if (r < 0) {
    collected_ = true;
    exit_status_ = 127;
  }
  return collected_;
}

// Collects every member of the group that has ended and is the host's child (the program
// and the orphans it left). True when none of the group is left.
bool ChildProcess::collectGroup() {
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(-pid_, &status, WNOHANG);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    if (r == pid_) record(status);
  }
  return groupGone(pid_);
}

void ChildProcess::endGroup(std::chrono::milliseconds grace) {
  if (pid_ < 0 || ended_) return;
  using Clock = std::chrono::steady_clock;
  if (!collectGroup()) {
    kill(-pid_, SIGHUP);
    kill(-pid_, SIGTERM);
    kill(-pid_, SIGCONT);  // a stopped member takes them now
    const auto until = Clock::now() + grace;
    bool gone = false;
    while (!(gone = collectGroup()) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!gone) {
      kill(-pid_, SIGKILL);
      // A member that is not the host's child is collected by its own parent; that may
      // take a moment, and a member the host cannot kill would never go.
      const auto limit = Clock::now() + std::chrono::seconds(5);
      while (!collectGroup() && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (!collected_) {
    int status = 0;
    pid_t r = 0;
    do {
      r = waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
      record(status);
    } else {
      collected_ = true;
      exit_status_ = 127;
    }
  }
  removeRunningGroup(pid_);
  endStrays();
  ended_ = true;
}

void ChildProcess::endStrays() {
  // Departure: a member that started a session of its own is out of the group's reach;
  // once the group is gone, it has come to the host (or will, when its own parent ends).
  // Every child the host did not have before the start is such a stray, and is killed and
  // collected, until none comes any more.
  using Clock = std::chrono::steady_clock;
  const auto limit = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::set<pid_t> strays;
    for (const pid_t child : hostChildren()) {
      if (known_children_.count(child) == 0 && !isRunningGroup(child)) strays.insert(child);
    }
    if (strays.empty() || Clock::now() >= limit) break;
    for (const pid_t stray : strays) kill(stray, SIGKILL);
    for (const pid_t stray : strays) {
      int status = 0;
      while (waitpid(stray, &status, WNOHANG) == 0 && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
}

void endChildrenOnSignals(std::initializer_list<int> signals) {
  for (const int s : signals) {
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction handler {};
    handler.sa_handler = &killRunningGroupsAndEnd;
    sigemptyset(&handler.sa_mask);
    sigaction(s, &handler, nullptr);
  }
}

}  // namespace vostrakane::host
