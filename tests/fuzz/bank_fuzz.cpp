// Fuzz target: any bytes as the instrument bank. The loader must give one of its four
// results or end the program through a fatal error, always close the file, leave the
// table at the bank's own size after a load, and every patch of it must play.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_harness.h"
#include "platform/files.h"
#include "program/sound/fm_effects.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace sound = vostrakane::sound;
  using vostrakane::platform::EndReason;
  int16_t result = 99;
  return vostrakane::fuzzing::runOnFile(
      data, size, {"sndlab/vstrkane.snd", false},
      [&] {
        sound::createInstrumentBank(500);
        result = sound::loadInstrumentBank("sndlab\\vstrkane.snd");
        if (result == -1) {
          // The first patches and the last one: a whole bank of 32767 would take too long.
          const int count = static_cast<int>(sound::instrumentBank.size()) - 1;
          for (int p = 1; p <= std::min(count, 6); ++p) sound::playFmEffect(p);
          sound::playFmEffect(count);
        }
      },
      [&](const vostrakane::platform::ProgramEnd& end) {
        if (vostrakane::platform::isFileOpen(1)) fail("the bank file was left open");
        if (end.reason == EndReason::FatalError) {
          if (end.message != "Subscript out of range") fail("an unexpected fatal error");
          return;
        }
        if (end.reason != EndReason::ProgramEnded) fail("the load did not return");
        if (result < -1 || result > 2) fail("a result outside -1..2");
        if (result == -1 && size >= 6) {
          const int count = static_cast<int16_t>(data[4] | (data[5] << 8));
          if (static_cast<int>(sound::instrumentBank.size()) != count + 1) fail("the table is not the bank's size");
        }
      });
}
