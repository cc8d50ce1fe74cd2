#pragma once
// A program run by a host, in a session of its own.
//
// The program starts in a new session, and so in a process group of its own, with every
// signal at its default action and none blocked, whatever the host ignores or blocks.
// Ending it ends the whole group, whatever the program left running in the background
// too, and waits until none of the group is left. The host becomes the reaper of the
// group's orphans, so that it can collect each of them; what a member left running in a
// session of its own comes to the host too, and is killed and collected after the group.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vostrakane::host {

struct ChildLaunch {
  std::vector<std::string> argv;                        // argv[0] looked up on PATH without a slash
  std::filesystem::path directory;                      // empty: the host's current directory
  std::optional<std::vector<std::string>> environment;  // "NAME=value"; none: the host's own
  // Standard input, and standard output and error together; -1 keeps the host's own.
  int input = -1;
  int output = -1;
  // A pseudo-terminal of rows x columns for all three instead (rows 0: none).
  int terminalRows = 0;
  int terminalColumns = 0;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // ends the group
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program once. Returns 0, or the errno of what failed: the terminal, the
  // fork, the change of directory or the exec (all of them before this returns).
  int start(const ChildLaunch& launch);

  pid_t pid() const { return pid_; }
  // The master side of the pseudo-terminal, -1 without one. The caller closes it.
  int terminalMaster() const { return master_; }

  // True once the program itself has ended and its status is collected. Never waits.
  bool poll();
  // The program's exit status; 128 + n when signal n ended it.
  int exitStatus() const { return exit_status_; }

  // Ends the whole group: a hang-up and a terminate signal, a kill after `grace`; then
  // waits until none of the group is left. Also collects the program's status.
  void endGroup(std::chrono::milliseconds grace = std::chrono::milliseconds(200));

 private:
  bool collectGroup();
  void endStrays();
  void record(int status);

  std::set<pid_t> known_children_;  // the host's children before the start
  pid_t pid_ = -1;
  int master_ = -1;
  bool collected_ = false;
  bool ended_ = false;
  int exit_status_ = 0;
};

// From now on each of `signals` that still has its default action first kills every
// running child group, then ends the host as it would have. For hosts that a signal may
// end while a program runs (the headless runner, a game whose terminal hangs up).
void endChildrenOnSignals(std::initializer_list<int> signals);

}  // namespace vostrakane::host
