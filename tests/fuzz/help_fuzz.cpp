// Fuzz target: any bytes as the help file, read, scrolled down 40 lines and back a few.
#include <string>

#include "fuzz_harness.h"
#include "platform/screen.h"
#include "program/ui/help_viewer.h"

namespace {

const char* script() {
  static const std::string text = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "key KP2\n";
    for (int i = 0; i < 5; ++i) s += "key KP8\n";
    return s + "key Esc\n";
  }();
  return text.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vostrakane::fuzzing::runOnFile(data, size, {"vostra.hlp", false, script()}, [] {
    vostrakane::platform::setScreenMode(vostrakane::platform::EgaMode);
    vostrakane::ui::runHelpViewer();
  });
}
