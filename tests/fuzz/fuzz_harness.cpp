/*
 * Runs one fuzz input through the code under test and aborts the process if a file number is still
 * open afterwards. The input overwrites the target's file in a folder kept between calls, while a
 * new Bench is built around each run. Open files are looked for inside the bench's call, before
 * the run's end can close them, and the number found is carried out in leftOpen.
 */
#include "fuzz_harness.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/host.h"
#include "support/folders.h"
#include "support/headless_runs.h"

namespace vostrakane::fuzzing {

namespace {

using testing::Bench;
using testing::TempDirectory;

// The BASIC file numbers a program may use.
constexpr int kFirstFileNumber = 1;
constexpr int kLastFileNumber = 255;

int openFileNumber() {
  for (int n = kFirstFileNumber; n <= kLastFileNumber; ++n) {
    if (platform::isFileOpen(n)) return n;
  }
  return 0;
}

TempDirectory& folder(bool gameFiles) {
  static TempDirectory withGame(true);
  static TempDirectory empty(false);
  return gameFiles ? withGame : empty;
}

}  // namespace

int runOnFile(const uint8_t* data, size_t size, const Target& target, const std::function<void()>& body,
              const std::function<void(const platform::ProgramEnd&)>& checkEnd) {
  const TempDirectory& dir = folder(target.gameFiles);
  dir.write(target.fileName, std::string(reinterpret_cast<const char*>(data), size));
  int leftOpen = 0;
  {
    Bench bench(target.script, dir.path());
    if (target.prepare) target.prepare(bench.machine());
    const platform::ProgramEnd end = bench.call([&] {
      try {
        body();
      } catch (const platform::ProgramEnd& end) {
        // After a fatal error leftOpen stays 0, so checkEnd still runs.
        if (end.reason != platform::EndReason::FatalError) leftOpen = openFileNumber();
        throw;
      }
      leftOpen = openFileNumber();
    });
    if (leftOpen == 0 && checkEnd) checkEnd(end);
  }
  // Reached once the Bench is destroyed.
  if (leftOpen != 0) {
    std::fprintf(stderr, "file number %d was left open\n", leftOpen);
    std::abort();
  }
  return 0;
}

}  // namespace vostrakane::fuzzing
