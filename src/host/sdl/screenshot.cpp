#include "host/sdl/screenshot.h"

#include <string>

#include "host/common/screen_picture.h"

namespace vostrakane::host::sdl {

std::filesystem::path screenshotFile(const std::filesystem::path& folder, std::time_t when) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path directory = folder.empty() ? fs::current_path(ec) : folder;
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  fs::path file = directory / (std::string("vostrakane-") + stamp + ".png");
  for (int n = 2; fs::exists(file, ec); ++n) {
    file = directory / (std::string("vostrakane-") + stamp + "-" + std::to_string(n) + ".png");
  }
  return file;
}

SavedScreenshot saveScreenshot(const machine::RgbFrame& picture, const std::filesystem::path& folder,
                               std::time_t when) {
  SavedScreenshot saved;
  saved.file = screenshotFile(folder, when);
  saved.written = writePng(saved.file, picture);
  return saved;
}

}  // namespace vostrakane::host::sdl
