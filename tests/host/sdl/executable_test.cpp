// The game executable from the outside: what it leaves on standard output and its exit
// status, under the offscreen video driver.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/folders.h"

namespace vostrakane::testing {
namespace {

struct GameRun {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs the game in `directory`; once standard output (or, with an empty `waitFor`,
// standard error) has shown `waitFor`, or after `seconds`, asks it to end as a window
// close does (SDL turns SIGTERM into one).
GameRun runGame(const std::filesystem::path& directory, const std::string& waitFor, double seconds,
                const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  const std::string executable = std::string(VOSTRAKANE_BINARY_DIR) + "/src/vostrakane";
  TempDirectory player;  // the player's own folder, away from the real one
  int out[2];
  int err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    if (chdir(directory.c_str()) != 0) _exit(126);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_DATA_HOME", player.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (player.path() / "config").c_str(), 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  GameRun run;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool asked = false;
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    if (!asked && ((!waitFor.empty() && run.out.find(waitFor) != std::string::npos) ||
                   std::chrono::steady_clock::now() >= until)) {
      kill(pid, SIGTERM);
      asked = true;
    }
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    poll(fds, 2, 20);
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
      } else {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TEST(Executable, AnErrorEndingLeavesItsTextAndStatusOne) {
  TempDirectory empty;  // no stat.dat: the start-up stops at once
  const GameRun run = runGame(empty.path(), "File not found", 20);
  EXPECT_NE(run.out.find("File not found"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("File not found"), std::string::npos) << run.err;
  EXPECT_EQ(run.status, 1);
}

TEST(Executable, AWindowCloseEndsTheGameWithStatusZeroAndPrintsNothing) {
  const GameRun run = runGame(gameDirectory(), "", 1.5);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

TEST(Executable, NoSoundCardSaysSoOnceWithoutTheLibrarysLines) {
  // ALSA asked for a card that is not there, as on a machine without one.
  const GameRun run = runGame(gameDirectory(), "", 1.5, {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CARD", "NoSuchCard97"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("ALSA lib"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("vostrakane: no audio device"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(Executable, ArgumentsAreRefused) {
  const std::string executable = std::string(VOSTRAKANE_BINARY_DIR) + "/src/vostrakane";
  EXPECT_EQ(WEXITSTATUS(std::system((executable + " --help >/dev/null").c_str())), 0);
  EXPECT_EQ(WEXITSTATUS(std::system((executable + " --version >/dev/null").c_str())), 0);
  EXPECT_EQ(WEXITSTATUS(std::system((executable + " --version extra 2>/dev/null").c_str())), 2);
  EXPECT_EQ(WEXITSTATUS(std::system((executable + " extra 2>/dev/null").c_str())), 2);
  // An unknown option names itself on standard error.
  FILE* said = popen((executable + " --fullscren 2>&1 >/dev/null").c_str(), "r");
  ASSERT_NE(said, nullptr);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, said) != nullptr) text += buffer;
  EXPECT_EQ(WEXITSTATUS(pclose(said)), 2);
  EXPECT_EQ(text.rfind("vostrakane: unknown option --fullscren\n", 0), 0u) << text;
}

}  // namespace
}  // namespace vostrakane::testing
