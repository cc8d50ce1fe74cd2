// Fuzz target: any bytes as stat.dat, read by the program's start-up (with the game's own
// files beside it) up to the logo's wait for a key.
#include "fuzz_harness.h"
#include "program/flow/main_sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vostrakane::fuzzing::runOnFile(data, size, {"stat.dat", true}, [] { vostrakane::flow::runProgram(); });
}
