#include "host/sdl/game_folders.h"

#include <strings.h>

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

std::string valueOf(const std::map<std::string, std::string>& environment, const std::string& name) {
  const auto it = environment.find(name);
  return it == environment.end() ? std::string() : it->second;
}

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
                              const fs::path& installed) {
  GameFolders folders;
  const std::string data = valueOf(environment, "VOSTRAKANE_DATA");
  if (!data.empty()) {
    folders.game = data;
    if (!isFolder(folders.game)) folders.error = "VOSTRAKANE_DATA=" + data + " is not a folder";
  } else if (holdsSettings(current)) {
    folders.game = current;
  } else if (isFolder(installed)) {
    folders.game = installed;
  } else {
    folders.game = current;
  }

  const fs::path dataHome = valueOf(environment, "XDG_DATA_HOME");
  const std::string home = valueOf(environment, "HOME");
  if (dataHome.is_absolute()) {
    folders.player = dataHome / "vostrakane";
  } else if (!home.empty()) {
    folders.player = fs::path(home) / ".local" / "share" / "vostrakane";
  }
  return folders;
}

fs::path installedGameFolder() {
  std::error_code ec;
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  const std::string fromExecutable = VOSTRAKANE_DATA_FROM_EXECUTABLE;
  if (!ec && !fromExecutable.empty()) {
    const fs::path beside = (executable.parent_path() / fromExecutable).lexically_normal();
    if (isFolder(beside)) return beside;
  }
  const fs::path configured = VOSTRAKANE_INSTALLED_DATA;
  return isFolder(configured) ? configured : fs::path();
}

const char* gameVersion() { return VOSTRAKANE_VERSION; }

}  // namespace vostrakane::host::sdl
