// Fuzz target: any bytes as a WAV effect. The header reader and the effect must return or
// end the program through their own paths (the card's messages, a fatal error), never read
// or write outside their buffers, never hang, and always close the file. Files that ask
// for more samples than they hold play what they hold.
#include <cstdint>

#include "fuzz_harness.h"
#include "program/sound/wave_effects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vostrakane::fuzzing::runOnFile(data, size, {"sndlab/fuzz.wav", false},
                                        [] { vostrakane::sound::playWaveFile("sndlab\\fuzz.wav"); });
}
