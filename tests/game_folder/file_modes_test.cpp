// The game folder the build makes can be used by anyone: every file readable by all, every
// folder readable and searchable by all.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/folders.h"

namespace vostrakane::testing {
namespace {

namespace fs = std::filesystem;

TEST(GameFolder, EveryFileIsReadableByAll) {
  using fs::perms;
  const perms readable = perms::owner_read | perms::group_read | perms::others_read;
  const perms searchable = perms::owner_exec | perms::group_exec | perms::others_exec;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(gameDirectory())) {
    const perms mode = entry.status().permissions();
    const perms wanted = entry.is_directory() ? readable | searchable : readable;
    EXPECT_EQ(mode & wanted, wanted) << entry.path() << " has mode " << std::oct << static_cast<int>(mode);
    files += entry.is_regular_file() ? 1 : 0;
  }
  // The settings, two fonts, the help file and the logo at least.
  EXPECT_GE(files, 5);
}

}  // namespace
}  // namespace vostrakane::testing
