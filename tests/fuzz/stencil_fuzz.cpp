// Fuzz target: any bytes as the stencil font, drawn as a banner and with every printable
// character.
#include <string>

#include "fuzz_harness.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "program/ui/stencil_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vostrakane::fuzzing::runOnFile(data, size, {"stencil.qbf"}, [] {
    using namespace vostrakane;
    platform::setScreenMode(platform::EgaMode);
    ui::showBanner("Player 1... Set up your ships.");
    std::string every;
    for (int c = 1; c < 256; ++c) every.push_back(static_cast<char>(c));
    ui::openStencilFont("STENCIL.QBF", 2);
    ui::drawStencilText(every, -200, 200, 15, 2);
    platform::closeFile(2);
  });
}
