/*
 * Settles which folder the game's data comes from and which holds the player's own files, and
 * words any trouble with them for the caller to print. The choice works on the environment map and
 * paths passed in, plus a look at the disk; the places of an installed game come from the
 * functions at the end, whose results the caller hands back in. Disk queries take an error_code,
 * so a folder that cannot be read becomes a result or a message, not an exception.
 */
#include "host/sdl/game_folders.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#ifndef VOSTRAKANE_VERSION
#define VOSTRAKANE_VERSION "unknown"
#endif
// The installed game folder, relative to the installed executable's folder and absolute.
#ifndef VOSTRAKANE_DATA_FROM_EXECUTABLE
#define VOSTRAKANE_DATA_FROM_EXECUTABLE ""
#endif
#ifndef VOSTRAKANE_INSTALLED_DATA
#define VOSTRAKANE_INSTALLED_DATA ""
#endif

namespace vostrakane::host::sdl {

namespace fs = std::filesystem;

namespace {

// Unset and set to nothing both give an empty string, so callers treat them alike.
std::string valueOf(const std::map<std::string, std::string>& environment, const std::string& name) {
  const auto it = environment.find(name);
  return it == environment.end() ? std::string() : it->second;
}

// Scans the folder because the name may be in any letter case, which one lookup cannot match on a
// case-sensitive file system. A folder that cannot be opened counts as holding none.
bool holdsSettings(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (strcasecmp(it->path().filename().c_str(), "stat.dat") == 0 && it->is_regular_file(ec)) return true;
  }
  return false;
}

bool isFolder(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

}  // namespace

GameFolders chooseGameFolders(const std::map<std::string, std::string>& environment, const fs::path& current,
                              const fs::path& installed, const std::vector<fs::path>& installedPlaces) {
  GameFolders folders;
  const std::string data = valueOf(environment, "VOSTRAKANE_DATA");
  if (!data.empty()) {
    folders.game = data;
    // A set variable is final: a wrong path does not fall through to the current or installed
    // folder.
    if (!isFolder(folders.game)) folders.error = "VOSTRAKANE_DATA=" + data + " is not a folder";
  } else if (holdsSettings(current)) {
    folders.game = current;
  } else if (isFolder(installed)) {
    folders.game = installed;
  } else {
    folders.game = current;
    // Departure: the program would say no more than "File not found"; the places looked
    // in are named first.
    std::string places;
    for (const fs::path& place : installedPlaces) places += (places.empty() ? "" : ", ") + place.string();
    folders.warning = "no game folder found: VOSTRAKANE_DATA is not set, the current folder " + current.string() +
                      " holds no stat.dat, and no game is installed" +
                      (places.empty() ? std::string() : " (looked in " + places + ")");
  }

  const fs::path dataHome = valueOf(environment, "XDG_DATA_HOME");
  const std::string home = valueOf(environment, "HOME");
  // An empty path is not absolute, so this one test also covers the unset variable.
  if (dataHome.is_absolute()) {
    folders.player = dataHome / "vostrakane";
  } else if (!home.empty()) {
    folders.player = fs::path(home) / ".local" / "share" / "vostrakane";
  }
  return folders;
}

std::string playerFolderProblem(const fs::path& player) {
  std::error_code ec;
  // No error and no folder means there is nothing to complain of; a failed query leaves ec set and
  // falls through to the message.
  if (player.empty() || (!fs::exists(player, ec) && !ec)) return {};
  // The second look at ec keeps the cause of a failed is_directory from being replaced by "not a
  // directory".
  if (!ec && !fs::is_directory(player, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  if (!ec) fs::directory_iterator(player, ec);
  // Listing needs only read permission, while opening files inside needs search permission too: a
  // folder of mode 0400 passes the line above and fails here for an ordinary user.
  if (!ec && access(player.c_str(), R_OK | X_OK) != 0) ec = std::error_code(errno, std::generic_category());
  if (!ec) return {};
  return "cannot read the player's folder " + player.string() + ": " + ec.message();
}

std::vector<fs::path> installedGameFolderPlaces() {
  std::vector<fs::path> places;
  std::error_code ec;
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  const std::string fromExecutable = VOSTRAKANE_DATA_FROM_EXECUTABLE;
  // An executable /opt/v/bin/game with "../share/v" gives /opt/v/share/v.
  if (!ec && !fromExecutable.empty()) places.push_back((executable.parent_path() / fromExecutable).lexically_normal());
  const fs::path configured = VOSTRAKANE_INSTALLED_DATA;
  if (!configured.empty()) places.push_back(configured);
  return places;
}

fs::path installedGameFolder() {
  for (const fs::path& place : installedGameFolderPlaces()) {
    if (isFolder(place)) return place;
  }
  return {};
}

const char* gameVersion() { return VOSTRAKANE_VERSION; }

}  // namespace vostrakane::host::sdl
