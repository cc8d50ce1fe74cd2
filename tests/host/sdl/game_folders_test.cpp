// Which folder the game executable takes as its game folder, and where the player's own
// folder is.

#include "host/sdl/game_folders.h"

#include <gtest/gtest.h>

#include "support/folders.h"

namespace vostrakane::testing {
namespace {

namespace fs = std::filesystem;
using host::sdl::chooseGameFolders;
using Environment = std::map<std::string, std::string>;

struct Folders {
  TempDirectory withSettings;   // holds stat.dat
  TempDirectory withUpperCase;  // holds STAT.DAT
  TempDirectory without;        // holds other files only
  TempDirectory installed;
  Folders() {
    withSettings.write("stat.dat", "1\r\n2\r\n");
    withUpperCase.write("STAT.DAT", "1\r\n2\r\n");
    without.write("logo4.gif", "");
    without.write("stat.dat.old", "");
  }
};

TEST(GameFolders, TheEnvironmentThenACurrentFolderWithSettingsThenTheInstalledFolder) {
  Folders f;
  const fs::path none;
  struct Case {
    const char* name;
    Environment environment;
    fs::path current;
    fs::path installed;
    fs::path expected;
  };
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
    EXPECT_EQ(folders.error, "") << c.name;
  }
}

TEST(GameFolders, AnEnvironmentFolderThatDoesNotExistIsAnError) {
  TempDirectory current;
  const fs::path missing = current.path() / "missing";
  const auto folders = chooseGameFolders({{"VOSTRAKANE_DATA", missing.string()}}, current.path(), current.path());
  EXPECT_EQ(folders.error, "VOSTRAKANE_DATA=" + missing.string() + " is not a folder");
}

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
    EXPECT_EQ(chooseGameFolders(c.environment, current.path(), fs::path()).player, c.expected)
        << (c.environment.empty() ? "no HOME" : c.environment.begin()->second);
  }
}

}  // namespace
}  // namespace vostrakane::testing
