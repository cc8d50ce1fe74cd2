#pragma once
// Processes and signals for the tests of external programs and of ending a run.

#include <filesystem>
#include <memory>

namespace vostrakane::testing {

// The process number written in a file (0 when there is none yet).
int pidInFile(const std::filesystem::path& file);
// True when the process, or with a negative number the process group, is gone, not even
// left unreaped; waits a few seconds for it. What comes to the test to collect (its own
// children, or orphans when it is their reaper) is collected meanwhile.
bool processGone(int pid);

// While it lives, the test ignores SIGHUP, SIGINT and SIGTERM and blocks SIGUSR1 in its
// thread, as a host started from a shell that ignores them would.
class SignalsIgnoredAndBlocked {
 public:
  SignalsIgnoredAndBlocked();
  ~SignalsIgnoredAndBlocked();
  SignalsIgnoredAndBlocked(const SignalsIgnoredAndBlocked&) = delete;
  SignalsIgnoredAndBlocked& operator=(const SignalsIgnoredAndBlocked&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace vostrakane::testing
