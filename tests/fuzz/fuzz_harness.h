#pragma once
// What every fuzz target shares: the input written as one file of a folder, the code under
// test run on a fresh machine and platform, and the checks that hold for every file the
// program reads. A target is then a few lines:
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
//     return vostrakane::fuzzing::runOnFile(data, size, {"vostra.hlp", false, "key Esc\n"},
//                                           [] { vostrakane::ui::runHelpViewer(); });
//   }
//
// Nothing of one input stays for the next: the machine, the host with its trace and the
// platform's state are made afresh for each (only the folder stays, with the input file
// written over).

#include <cstddef>
#include <cstdint>
#include <functional>

#include "machine/machine.h"
#include "platform/host.h"

namespace vostrakane::fuzzing {

struct Target {
  const char* fileName = "";  // the name the input is written under, in the folder
  bool gameFiles = false;     // the folder holds a copy of the game's files besides
  const char* script = "";    // fed as the code under test waits for input
  // Called on the fresh machine before `body` runs (to start a device, say).
  std::function<void(machine::Machine&)> prepare;
};

// Runs `body` with the input as the target's file (written below the folder, its folders
// made as needed). The code under test must return or end the program through its own
// paths (a message, a fatal error, the end of the script), never read or write outside its
// tables or the frame buffer, never hang, and close every file it opened unless a fatal
// error ended it (the run's end closes those). Aborts when a file is left open. Then
// `checkEnd`, when given, sees how the run ended, with the machine and the platform still
// as the run left them; it aborts on what the target does not allow. Returns 0, as
// libFuzzer asks.
int runOnFile(const uint8_t* data, size_t size, const Target& target, const std::function<void()>& body,
              const std::function<void(const platform::ProgramEnd&)>& checkEnd = {});

}  // namespace vostrakane::fuzzing
