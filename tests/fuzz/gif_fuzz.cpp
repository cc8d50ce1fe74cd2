// Fuzz target: any bytes as the picture file. The viewer must return or end the program
// through its own paths (a message, a fatal error), never read or write outside its
// tables or the frame buffer, never hang, and always close the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/host.h"
#include "platform/screen.h"
#include "support/test_support.h"
#include "ui/picture_viewer.h"

namespace {

using vostrakane::testing::Bench;
using vostrakane::testing::TempDirectory;

struct Harness {
  TempDirectory dir;
  std::unique_ptr<Bench> bench;
  Harness() : bench(std::make_unique<Bench>("", dir.path())) {}
};

Harness& harness() {
  static Harness h;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = harness();
  {
    std::ofstream out(h.dir.path() / "fuzz.gif", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  bool openAfter = false;
  h.bench->call([&] {
    vostrakane::platform::setScreenMode(vostrakane::platform::TextMode);
    try {
      vostrakane::ui::showGifPicture("fuzz.gif");
    } catch (const vostrakane::platform::ProgramEnd&) {
      openAfter = vostrakane::platform::isFileOpen(1);
      throw;
    }
    openAfter = vostrakane::platform::isFileOpen(1);
  });
  if (openAfter) {
    std::fprintf(stderr, "the picture file was left open\n");
    std::abort();
  }
  return 0;
}
