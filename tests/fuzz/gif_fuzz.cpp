// Fuzz target: any bytes as the picture file, shown by the picture viewer.
#include "fuzz_harness.h"
#include "platform/screen.h"
#include "program/ui/picture_viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vostrakane::fuzzing::runOnFile(data, size, {"fuzz.gif"}, [] {
    vostrakane::platform::setScreenMode(vostrakane::platform::TextMode);
    vostrakane::ui::showGifPicture("fuzz.gif");
  });
}
