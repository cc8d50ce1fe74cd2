#include "support/processes.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

namespace vostrakane::testing {

namespace fs = std::filesystem;

int pidInFile(const fs::path& file) {
  std::ifstream in(file);
  int pid = 0;
  in >> pid;
  return pid;
}

bool processGone(int pid) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    while (waitpid(pid, nullptr, WNOHANG) > 0) {
    }
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

struct SignalsIgnoredAndBlocked::Saved {
  static constexpr int kIgnored[3] = {SIGHUP, SIGINT, SIGTERM};
  struct sigaction actions[3]{};
  sigset_t mask{};
};

SignalsIgnoredAndBlocked::SignalsIgnoredAndBlocked() : saved_(std::make_unique<Saved>()) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int i = 0; i < 3; ++i) sigaction(Saved::kIgnored[i], &ignore, &saved_->actions[i]);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &blocked, &saved_->mask);
}

SignalsIgnoredAndBlocked::~SignalsIgnoredAndBlocked() {
  pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr);
  for (int i = 0; i < 3; ++i) sigaction(Saved::kIgnored[i], &saved_->actions[i], nullptr);
}

}  // namespace vostrakane::testing
