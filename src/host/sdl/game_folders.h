#pragma once
// Where the game executable finds its data and where the player's own files go.
//
// The game folder, first that applies:
//   1. VOSTRAKANE_DATA, when set and not empty (a folder that does not exist is an error);
//   2. the current folder, when it holds stat.dat (any letter case): a game folder run in
//      place, as in the build tree;
//   3. the installed game folder, found from the executable's own place;
//   4. the current folder, where the program then reports what it misses.
// The player's folder: $XDG_DATA_HOME/vostrakane, or ~/.local/share/vostrakane when
// XDG_DATA_HOME is unset, empty or not an absolute path; none without a HOME either.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vostrakane::host::sdl {

struct GameFolders {
  std::filesystem::path game;
  std::filesystem::path player;  // empty: none
  std::string error;             // not empty: the folders cannot be used, and why
  std::string warning;           // not empty: said once, and the game goes on
};

// `installed`: the installed game folder, or empty when there is none; `installedPlaces`:
// where it was looked for, named when no game folder is found.
GameFolders chooseGameFolders(const std::map<std::string, std::string>& environment,
                              const std::filesystem::path& current, const std::filesystem::path& installed,
                              const std::vector<std::filesystem::path>& installedPlaces = {});

// Why the player's folder, which exists, cannot serve (it is not a folder, or cannot be
// read), with its path and the cause; empty when it can, or when there is none.
std::string playerFolderProblem(const std::filesystem::path& player);

// The installed game folder: beside the running executable at the place the install
// gives it, else at the configured prefix; empty when neither exists.
std::filesystem::path installedGameFolder();
// The places installedGameFolder() looks in, in its order.
std::vector<std::filesystem::path> installedGameFolderPlaces();

// The version, as the build defines it.
const char* gameVersion();

}  // namespace vostrakane::host::sdl
