// Fuzz target: any bytes as a WAV effect. The header reader and the effect must return or
// end the program through their own paths (the card's messages, a fatal error), never read
// or write outside their buffers, never hang, and always close the file. Files that ask
// for more than a megabyte of samples only have their header read: they would play zeros
// for minutes.
#include <cstdint>

#include "fuzz_harness.h"
#include "program/sound/wave_effects.h"
#include "program/sound/wave_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace sound = vostrakane::sound;
  return vostrakane::fuzzing::runOnFile(data, size, {"sndlab/fuzz.wav", false}, [] {
    const auto info = sound::readWaveHeader("sndlab\\fuzz.wav");
    if (info.dataLength <= (1 << 20)) sound::playWaveFile("sndlab\\fuzz.wav");
  });
}
