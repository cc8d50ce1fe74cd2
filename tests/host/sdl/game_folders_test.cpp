// Which folder the game executable takes as its game folder, and where the player's own
// folder is.

#include "host/sdl/game_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/folders.h"

namespace vostrakane::testing {
namespace {

namespace fs = std::filesystem;
using host::sdl::chooseGameFolders;
using Environment = std::map<std::string, std::string>;

// Four fresh folders told apart only by the names of the files in them. `installed` stays empty,
// so the cases that pick it show that an installed folder needs to exist but not to hold a
// settings file.
struct Folders {
  TempDirectory withSettings;   // holds stat.dat
  TempDirectory withUpperCase;  // holds STAT.DAT
  TempDirectory without;        // holds other files only
  TempDirectory installed;
  Folders() {
    withSettings.write("stat.dat", "1\r\n2\r\n");
    withUpperCase.write("STAT.DAT", "1\r\n2\r\n");
    without.write("logo4.gif", "");
    // A near miss: a name that merely begins with stat.dat must not make a folder count as one
    // with settings.
    without.write("stat.dat.old", "");
  }
};

// Each row sets up the three sources at once and names the one that has to win, so a change in
// their order fails under the row's own name.
TEST(GameFolders, TheEnvironmentThenACurrentFolderWithSettingsThenTheInstalledFolder) {
  Folders f;
  // An empty path stands for a build or machine without an installed folder.
  const fs::path none;
  struct Case {
    const char* name;
    Environment environment;
    fs::path current;
    fs::path installed;
    fs::path expected;
  };
  // The second row, traced: the environment is empty, the current folder holds stat.dat, so it is
  // taken and `installed` is not used although it exists. In the fourth row the current folder has
  // only stat.dat.old and logo4.gif, and the choice moves on to `installed`.
  const std::vector<Case> cases = {
      {"the environment wins over a current folder with settings",
       {{"VOSTRAKANE_DATA", f.without.path().string()}},
       f.withSettings.path(),
       f.installed.path(),
       f.without.path()},
      {"a current folder with settings wins over the installed folder",
       {},
       f.withSettings.path(),
       f.installed.path(),
       f.withSettings.path()},
      {"the settings file's name in any letter case",
       {},
       f.withUpperCase.path(),
       f.installed.path(),
       f.withUpperCase.path()},
      {"a current folder without settings gives way to the installed folder",
       {},
       f.without.path(),
       f.installed.path(),
       f.installed.path()},
      {"an empty VOSTRAKANE_DATA counts as unset",
       {{"VOSTRAKANE_DATA", ""}},
       f.without.path(),
       f.installed.path(),
       f.installed.path()},
      {"without an installed folder, the current folder", {}, f.without.path(), none, f.without.path()},
      {"an installed folder that does not exist is passed over",
       {},
       f.without.path(),
       f.installed.path() / "missing",
       f.without.path()},
  };
  for (const Case& c : cases) {
    const host::sdl::GameFolders folders = chooseGameFolders(c.environment, c.current, c.installed);
    EXPECT_EQ(folders.game, c.expected) << c.name;
    // Falling back is not an error, not even in the last rows, where the folder taken has no
    // settings file.
    EXPECT_EQ(folders.error, "") << c.name;
  }
}

// The current folder is also given as the installed one, so two usable folders are at hand. The
// error shows that a wrong VOSTRAKANE_DATA is reported and not passed over for either of them.
TEST(GameFolders, AnEnvironmentFolderThatDoesNotExistIsAnError) {
  TempDirectory current;
  const fs::path missing = current.path() / "missing";
  const auto folders = chooseGameFolders({{"VOSTRAKANE_DATA", missing.string()}}, current.path(), current.path());
  EXPECT_EQ(folders.error, "VOSTRAKANE_DATA=" + missing.string() + " is not a folder");
}

// Only `player` is checked here. An XDG_DATA_HOME that is empty or relative counts as unset, and
// with neither variable the result is an empty path, which callers must expect.
TEST(GameFolders, ThePlayersFolderFollowsXdgDataHomeElseHome) {
  const struct {
    Environment environment;
    fs::path expected;
  } cases[] = {
      {{{"XDG_DATA_HOME", "/data/home"}, {"HOME", "/home/p"}}, "/data/home/vostrakane"},
      {{{"HOME", "/home/p"}}, "/home/p/.local/share/vostrakane"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/p"}}, "/home/p/.local/share/vostrakane"},
      // The base directory rules: a relative path is to be ignored.
      {{{"XDG_DATA_HOME", "relative/data"}, {"HOME", "/home/p"}}, "/home/p/.local/share/vostrakane"},
      {{{"XDG_DATA_HOME", "/data/home"}}, "/data/home/vostrakane"},
      {{}, fs::path()},
  };
  TempDirectory current;
  for (const auto& c : cases) {
    // The map is sorted by name, so the value shown on failure is that of HOME where the row has
    // one, else that of XDG_DATA_HOME.
    EXPECT_EQ(chooseGameFolders(c.environment, current.path(), fs::path()).player, c.expected)
        << (c.environment.empty() ? "no HOME" : c.environment.begin()->second);
  }
}

// The fourth argument lists the places searched for an installed game. They appear in the warning,
// joined by a comma, while the current folder is still returned and `error` stays empty.
TEST(GameFolders, WithNoGameFolderThePlacesLookedInAreNamed) {
  Folders f;
  const auto folders = chooseGameFolders({}, f.without.path(), fs::path(), {"/opt/game", "/usr/share/game"});
  EXPECT_EQ(folders.game, f.without.path());
  EXPECT_EQ(folders.error, "");
  EXPECT_EQ(folders.warning, "no game folder found: VOSTRAKANE_DATA is not set, the current folder " +
                                 f.without.path().string() +
                                 " holds no stat.dat, and no game is installed (looked in /opt/game, /usr/share/game)");
  // A current folder with stat.dat needs no installed game, so there is nothing to warn of.
  EXPECT_EQ(chooseGameFolders({}, f.withSettings.path(), fs::path(), {"/opt/game"}).warning, "");
}

// An empty answer means no problem. That covers a folder not yet made and an empty path as well as
// a readable folder; a plain file in the folder's place is a problem.
TEST(GameFolders, APlayersFolderThatCannotBeReadIsNamedWithItsCause) {
  TempDirectory home;
  home.write("file/x", "");
  home.write("folder/stat.dat", "1\r\n1\r\n");
  fs::create_directories(home.path() / "locked");
  // Without the read bit the folder can be entered but not listed, which is the failure wanted
  // below.
  fs::permissions(home.path() / "locked", fs::perms::owner_write | fs::perms::owner_exec);  // mode 0300
  const struct {
    fs::path player;
    std::string problem;
  } cases[] = {
      {home.path() / "folder", ""},
      {home.path() / "missing", ""},
      {fs::path(), ""},
      {home.path() / "file" / "x",
       "cannot read the player's folder " + (home.path() / "file" / "x").string() + ": Not a directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::sdl::playerFolderProblem(c.player), c.problem) << c.player;
  // Whoever may read every folder reads this one too.
  if (geteuid() != 0) {
    EXPECT_EQ(host::sdl::playerFolderProblem(home.path() / "locked"),
              "cannot read the player's folder " + (home.path() / "locked").string() + ": Permission denied");
  }
  // The read bit is given back while `home` still exists, because removing a tree has to list the
  // folders in it.
  fs::permissions(home.path() / "locked", fs::perms::owner_all);
}

}  // namespace
}  // namespace vostrakane::testing
