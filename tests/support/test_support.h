#pragma once
// Shared helpers for the tests.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/headless_host.h"
#include "machine/machine.h"
#include "platform/host.h"

namespace vostrakane::testing {

// The game directory the build made, and the source tree.
std::filesystem::path gameDirectory();
std::filesystem::path sourceDirectory();

// A fresh temporary folder, removed when the object goes; optionally a copy of the
// built game directory.
class TempDirectory {
 public:
  explicit TempDirectory(bool copyGameDirectory = false);
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file (binary) below the folder, making folders as needed.
  void write(const std::string& relativePath, const std::string& bytes) const;
  std::string read(const std::string& relativePath) const;

 private:
  std::filesystem::path path_;
};

// Moves a folder's last change an hour into the past, as a game folder's lies well in the
// past.
void ageFolder(const std::filesystem::path& folder);

// The process number written in a file (0 when there is none yet).
int pidInFile(const std::filesystem::path& file);
// True when the process, or with a negative number the process group, is gone, not even
// left unreaped; waits a few seconds for it. What comes to the test to collect (its own
// children, or orphans when it is their reaper) is collected meanwhile.
bool processGone(int pid);

// While it lives, the test ignores SIGHUP, SIGINT and SIGTERM and blocks SIGUSR1 in its
// thread, as a host started from a shell that ignores them would.
class SignalsIgnoredAndBlocked {
 public:
  SignalsIgnoredAndBlocked();
  ~SignalsIgnoredAndBlocked();
  SignalsIgnoredAndBlocked(const SignalsIgnoredAndBlocked&) = delete;
  SignalsIgnoredAndBlocked& operator=(const SignalsIgnoredAndBlocked&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// The events with each conversation with the Sound Blaster (from "sb reset" to "sb speaker
// off" or "sb gave up ...") put as one line "wave FILE": the effect of sndlab whose blocks
// the card played ("wave ?" when none fits); the other events as they are.
std::vector<std::string> withWaveEffects(const std::vector<std::string>& events);
// The card's block lines ("sb block LENGTH RATE mono|stereo normal|high-speed") a WAV file
// of the game directory gives.
std::vector<std::string> expectedBlocks(const std::filesystem::path& file);
// The machine time in seconds of the n-th event (from 0) that starts with `prefix` in a
// trace; -1 when there is none.
double eventTime(const std::vector<std::string>& trace, const std::string& prefix, size_t n = 0);
// The machine times in seconds, in order, of the events in a trace that are exactly `event`.
std::vector<double> eventTimes(const std::vector<std::string>& trace, const std::string& event);

// Runs the game (or options.program) with a script on the headless host; the data
// directory defaults to the built game directory.
host::headless::RunResult runScript(const std::string& script, host::headless::RunOptions options = {});

// The patches of the built instrument bank, patch 1 first: 30 bytes each, the 15 register
// and value pairs an effect writes to the FM chip.
std::vector<std::vector<uint8_t>> bankPatches();
// Writes a patch's pairs to the FM chip's index and data ports, as an effect does.
void playPatch(machine::Machine& machine, const std::vector<uint8_t>& patch);
// The file of the built game directory a DOS name ("sndlab\\rock2.mid") names: a name
// resolver for the MIDI driver of a machine that no platform is bound to.
std::optional<std::filesystem::path> gameDirectoryFile(std::string_view dosName);

// Programs DMA channel `c` (0..3) of the first controller as the effects do: a single
// transfer of `length` bytes (1..65536) at `physical` from memory to the device; `mode`
// is the mode register's value without the channel.
void programDmaChannel(machine::Machine& machine, int c, uint32_t physical, uint32_t length, uint8_t mode = 0x48);
// Gives the Sound Blaster its time constant and starts a single 8-bit block of `length`
// bytes (1..65536), at high speed or the normal way.
void startDspBlock(machine::Machine& machine, uint8_t timeConstant, uint32_t length, bool highSpeed);

// The events with each run of 15 "opl RR VV" writes that is a patch of the built
// instrument bank shown as "fm N" (N the patch number); other events as they are.
std::vector<std::string> withFmEffects(const std::vector<std::string>& events);
// Only the sound effects among the events: "fm N" as above, and the WAV effects.
std::vector<std::string> effectEvents(const std::vector<std::string>& events);

// The RMS level (0..1) of interleaved stereo 16-bit frames between two times, in seconds.
double rmsLevel(const std::vector<int16_t>& stereo, double from_s, double to_s, int rate_hz = 48000);
// The largest sample magnitude (0..1) between two times.
double peakLevel(const std::vector<int16_t>& stereo, double from_s, double to_s, int rate_hz = 48000);
// Mixes `seconds` of a machine's sound at 48 kHz, moving its clock along in 10 ms steps.
std::vector<int16_t> mixFor(machine::Machine& machine, double seconds);

// A machine bound to the platform through a scripted headless host, for tests that call
// program or platform operations directly. The script is fed as the code under test
// waits for input; when it runs out, the next wait ends the call with ProgramEnd
// (ScriptEnded), which call() catches.
class Bench {
 public:
  explicit Bench(const std::string& script = "", std::filesystem::path directory = gameDirectory());
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  machine::Machine& machine();
  // Runs fn; returns how it ended (ProgramEnded with an empty message when fn returned).
  platform::ProgramEnd call(const std::function<void()>& fn);
  // Adds script lines, fed after those already given.
  void feed(const std::string& script);
  // The screen now, as a snap would write it.
  host::headless::Snapshot snapshot() const;
  // The events traced so far (without times).
  const std::vector<std::string>& events() const;
  // Writes the current screen to <binary dir>/snapshots/<name>.png for a person to look at.
  void savePicture(const std::string& name) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vostrakane::testing
