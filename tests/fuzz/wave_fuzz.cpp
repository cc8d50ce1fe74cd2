// Fuzz target: any bytes as a WAV effect. The header reader and the effect must return or
// end the program through their own paths (the card's messages, a fatal error), never read
// or write outside their buffers, never hang, and always close the file. Files that ask
// for more than a megabyte of samples only have their header read: they would play zeros
// for minutes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/host.h"
#include "sound/wave_effects.h"
#include "sound/wave_header.h"
#include "support/test_support.h"

namespace {

using vostrakane::testing::Bench;
using vostrakane::testing::TempDirectory;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TempDirectory dir;
  dir.write("sndlab/fuzz.wav", std::string(reinterpret_cast<const char*>(data), size));
  bool openAfter = false;
  // A fresh bench for every input: nothing one input leaves (the trace of the card's
  // events) piles up for the next.
  Bench bench("", dir.path());
  bench.call([&] {
    const auto info = vostrakane::sound::readWaveHeader("sndlab\\fuzz.wav");
    if (info.dataLength <= (1 << 20)) vostrakane::sound::playWaveFile("sndlab\\fuzz.wav");
    openAfter = vostrakane::platform::isFileOpen(10);
  });
  if (openAfter) {
    std::fprintf(stderr, "the effect file was left open\n");
    std::abort();
  }
  return 0;
}
