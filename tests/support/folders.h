#pragma once
// Folders for the tests: the built game directory, the source tree, and temporary folders.

#include <filesystem>
#include <string>

namespace vostrakane::testing {

// The game directory the build made, and the source tree.
std::filesystem::path gameDirectory();
std::filesystem::path sourceDirectory();

// A fresh temporary folder, removed when the object goes; optionally a copy of the
// built game directory.
class TempDirectory {
 public:
  explicit TempDirectory(bool copyGameDirectory = false);
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file (binary) below the folder, making folders as needed.
  void write(const std::string& relativePath, const std::string& bytes) const;
  std::string read(const std::string& relativePath) const;

 private:
  std::filesystem::path path_;
};

// Moves a folder's last change an hour into the past, as a game folder's lies well in the
// past.
void ageFolder(const std::filesystem::path& folder);

}  // namespace vostrakane::testing
