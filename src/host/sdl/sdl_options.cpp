#include "host/sdl/sdl_options.h"

#include <cctype>

namespace vostrakane::host::sdl {

namespace {

bool truthy(const std::string& value) {
  std::string v;
  for (char c : value) v.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return v == "1" || v == "yes" || v == "on" || v == "true";
}

std::string lookup(const std::map<std::string, std::string>& environment, const std::string& name) {
  const auto it = environment.find(name);
  return it == environment.end() ? std::string() : it->second;
}

}  // namespace

SdlOptions optionsFromEnvironment(const std::map<std::string, std::string>& environment) {
  SdlOptions options;
  options.scaling = scalingFromName(lookup(environment, "VOSTRAKANE_SCALE"));
  options.fullscreen = truthy(lookup(environment, "VOSTRAKANE_FULLSCREEN"));
  const std::string arrows = lookup(environment, "VOSTRAKANE_ARROWS");
  options.arrowsAsKeypad = arrows == "keypad" || arrows == "numpad" || truthy(arrows);
  options.screenshotDirectory = lookup(environment, "VOSTRAKANE_SCREENSHOTS");
  const std::string home = lookup(environment, "HOME");
  std::error_code ec;
  if (options.screenshotDirectory.empty() && !home.empty() &&
      std::filesystem::is_directory(std::filesystem::path(home) / "Pictures", ec)) {
    options.screenshotDirectory = std::filesystem::path(home) / "Pictures";
  }
  // A renderer asked for by name that is not SDL's software one is a graphics driver's.
  const std::string named = lookup(environment, "SDL_RENDER_DRIVER");
  options.gpuRenderer = lookup(environment, "VOSTRAKANE_RENDERER") == "gpu" || (!named.empty() && named != "software");
  return options;
}

}  // namespace vostrakane::host::sdl
