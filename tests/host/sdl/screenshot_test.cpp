// Print Screen's pictures: where they go (the options, from the environment) and the
// names they take.

#include "host/sdl/screenshot.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "host/sdl/sdl_options.h"
#include "support/folders.h"

namespace vostrakane::testing {
namespace {

TEST(Screenshots, TheFolderAndTheRendererComeFromTheEnvironment) {
  TempDirectory home;
  TempDirectory bare;
  home.write("Pictures/.keep", "");
  const std::string pictures = (home.path() / "Pictures").string();
  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    std::string folder;
    bool gpu;
  };
  const Case cases[] = {
      {"nothing asked", {}, "", false},
      {"a home with Pictures", {{"HOME", home.path().string()}}, pictures, false},
      {"a home without", {{"HOME", bare.path().string()}}, "", false},
      {"a folder named",
       {{"HOME", home.path().string()}, {"VOSTRAKANE_SCREENSHOTS", "/srv/shots"}},
       "/srv/shots",
       false},
      {"the GPU option", {{"VOSTRAKANE_RENDERER", "gpu"}}, "", true},
      {"a graphics driver by name", {{"SDL_RENDER_DRIVER", "opengl"}}, "", true},
      {"SDL's software renderer by name", {{"SDL_RENDER_DRIVER", "software"}}, "", false},
  };
  for (const Case& c : cases) {
    const host::sdl::SdlOptions options = host::sdl::optionsFromEnvironment(c.environment);
    EXPECT_EQ(options.screenshotDirectory.string(), c.folder) << c.what;
    EXPECT_EQ(options.gpuRenderer, c.gpu) << c.what;
  }
}

// Pictures taken in the same second take the next free number.
TEST(Screenshots, NamedForTheMomentAndNumberedWithinASecond) {
  TempDirectory folder;
  std::tm moment{};
  moment.tm_year = 2026 - 1900;
  moment.tm_mon = 11;
  moment.tm_mday = 24;
  moment.tm_hour = 21;
  moment.tm_min = 5;
  moment.tm_sec = 9;
  moment.tm_isdst = -1;
  const std::time_t when = std::mktime(&moment);
  const std::filesystem::path first = host::sdl::screenshotFile(folder.path(), when);
  EXPECT_EQ(first, folder.path() / "vostrakane-20261224-210509.png");
  folder.write(first.filename().string(), "x");
  const std::filesystem::path second = host::sdl::screenshotFile(folder.path(), when);
  EXPECT_EQ(second, folder.path() / "vostrakane-20261224-210509-2.png");
  folder.write(second.filename().string(), "x");
  EXPECT_EQ(host::sdl::screenshotFile(folder.path(), when), folder.path() / "vostrakane-20261224-210509-3.png");
}

}  // namespace
}  // namespace vostrakane::testing
