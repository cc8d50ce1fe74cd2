/*
 * Gives tests throwaway folders, control of processes and signals, readers for traces and sound
 * levels, and two ways to run code on a machine. runScript plays a whole script and hands back its
 * result, while a Bench keeps one machine and host bound to the platform between calls, so that a
 * test can feed input, call code and look at the state in turn. Event lists are reduced by
 * effectEvents through the wave and FM matchers. Sound from mixFor is interleaved stereo, the
 * layout rmsLevel and peakLevel expect.
 */
#include "support/test_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "host/common/screen_picture.h"

namespace vostrakane::testing {

namespace fs = std::filesystem;

fs::path gameDirectory() { return VOSTRAKANE_GAME_DIR; }
fs::path sourceDirectory() { return VOSTRAKANE_SOURCE_DIR; }

TempDirectory::TempDirectory(bool copyGameDirectory) {
  static std::atomic<int> counter{0};
  // The process number keeps test programs running at once apart, and the counter keeps folders
  // within one program apart. A folder left by an earlier process with the same number is removed
  // before use.
  path_ = fs::temp_directory_path() / ("vostrakane-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(path_);
  fs::create_directories(path_);
  if (copyGameDirectory) fs::copy(gameDirectory(), path_, fs::copy_options::recursive);
}

TempDirectory::~TempDirectory() {
  // With an error code, remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempDirectory::write(const std::string& relativePath, const std::string& bytes) const {
  const fs::path file = path_ / relativePath;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string TempDirectory::read(const std::string& relativePath) const {
  std::ifstream in(path_ / relativePath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void ageFolder(const fs::path& folder) {
  fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

int pidInFile(const fs::path& file) {
  std::ifstream in(file);
  // Stays 0 when the file is missing or does not start with a number.
  int pid = 0;
  in >> pid;
  return pid;
}

// Both waitpid and kill read a negative number as a process group. Do not pass the 0 that
// pidInFile gives for a missing number: to both calls it means the caller's own group, which is
// never gone.
bool processGone(int pid) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    // An ended child answers kill until it is collected, so collecting comes before the probe. The
    // loop matters for a group, where several may have ended.
    while (waitpid(pid, nullptr, WNOHANG) > 0) {
    }
    // Only ESRCH counts as gone; another error, such as EPERM, means that the process still
    // exists.
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// What the constructor replaced, for the destructor to put back; actions[i] belongs to
// kIgnored[i].
struct SignalsIgnoredAndBlocked::Saved {
  static constexpr int kIgnored[3] = {SIGHUP, SIGINT, SIGTERM};
  struct sigaction actions[3]{};
  sigset_t mask{};
};

SignalsIgnoredAndBlocked::SignalsIgnoredAndBlocked() : saved_(std::make_unique<Saved>()) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int i = 0; i < 3; ++i) sigaction(Saved::kIgnored[i], &ignore, &saved_->actions[i]);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  // The mask belongs to the calling thread, unlike the signal actions, which the whole process
  // shares. The object must therefore be destroyed in the thread that made it.
  pthread_sigmask(SIG_BLOCK, &blocked, &saved_->mask);
}

SignalsIgnoredAndBlocked::~SignalsIgnoredAndBlocked() {
  // A SIGUSR1 held back meanwhile can be delivered here, as soon as the old mask lets it through.
  pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr);
  for (int i = 0; i < 3; ++i) sigaction(Saved::kIgnored[i], &saved_->actions[i], nullptr);
}

std::vector<std::string> expectedBlocks(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Zeroed, so a missing file reads as 0 bytes of data and gives no blocks. The offsets below
  // expect the plain 44-byte header with the data size at 40.
  uint8_t h[44] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  const auto u16 = [&](int at) { return static_cast<uint32_t>(h[at] | h[at + 1] << 8); };
  const auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
  const int channels = static_cast<int>(u16(22));
  const double rate = u32(24);
  const uint32_t byteRate = u32(28);
  uint32_t remaining = u32(40);
  // The card's time constant is a whole number, so the rate it plays differs a little from the
  // file's. For 22050 Hz mono, 256 - 45.35 rounds to 211, and 1e6 / 45 gives 22222.
  const double constant = std::nearbyint(256.0 - 1e6 / (rate * channels));
  const long perSide = std::lround(1e6 / (256.0 - constant) / channels);
  std::vector<std::string> blocks;
  while (remaining > 0) {
    // A length of 15000 is split into 7053, 7053 and 894.
    const uint32_t length = remaining > 7053 ? 7053 : remaining;
    remaining -= length;
    blocks.push_back("sb block " + std::to_string(length) + " " + std::to_string(perSide) + " " +
                     (channels == 2 ? "stereo" : "mono") + " " + (byteRate > 22000 ? "high-speed" : "normal"));
  }
  return blocks;
}

std::vector<std::string> withWaveEffects(const std::vector<std::string>& events) {
  // Built on the first call and kept, so later changes to the WAV files are not seen.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> effects = [] {
    std::vector<std::pair<std::string, std::vector<std::string>>> list;
    for (const char* name : {"menu1.wav", "menu2.wav", "hit.wav", "sink.wav", "miss.wav", "error.wav"}) {
      list.emplace_back(std::string("sndlab\\") + name, expectedBlocks(gameDirectory() / "sndlab" / name));
    }
    return list;
  }();
  std::vector<std::string> out;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i] != "sb reset") {
      out.push_back(events[i]);
      continue;
    }
    std::vector<std::string> blocks;
    bool gaveUp = false;
    size_t j = i + 1;
    for (; j < events.size(); ++j) {
      if (events[j].rfind("sb block ", 0) == 0) blocks.push_back(events[j]);
      if (events[j].rfind("sb gave up", 0) == 0) gaveUp = true;
      // The end line belongs to the conversation, except a new reset, which starts the next one.
      if (events[j] == "sb speaker off" || gaveUp || events[j] == "sb reset") break;
    }
    std::string name = "?";
    for (const auto& [file, expected] : effects) {
      // A card that gave up may have played only the beginning of the file, so a non-empty leading
      // part is enough. Otherwise the block lists must be equal in full.
      const bool fits = gaveUp ? !blocks.empty() && blocks.size() <= expected.size() &&
                                     std::equal(blocks.begin(), blocks.end(), expected.begin())
                               : blocks == expected;
      if (fits) name = file;
    }
    out.push_back("wave " + name);
    // The loop's ++i follows: j - 1 makes it land on the new reset, while j makes it pass the end
    // line. When the events run out, j is their number and the loop ends.
    i = j < events.size() && events[j] == "sb reset" ? j - 1 : j;
  }
  return out;
}

namespace {

// Where the event of a trace line "t=SECONDS EVENT" starts; npos for another line.
size_t eventStart(const std::string& line) {
  // In "t=1.5 sb reset" the space is at 5 and the event starts at 6, so lineTime reads 6 - 3 = 3
  // characters from 2, "1.5".
  const size_t space = line.find(' ');
  return line.rfind("t=", 0) == 0 && space != std::string::npos ? space + 1 : std::string::npos;
}

// The seconds of a trace line whose event starts at `start`.
double lineTime(const std::string& line, size_t start) { return std::stod(line.substr(2, start - 3)); }

}  // namespace

double eventTime(const std::vector<std::string>& trace, const std::string& prefix, size_t n) {
  for (const std::string& line : trace) {
    const size_t start = eventStart(line);
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
    // n is counted down on matching lines alone; n = 2 passes over two matches and returns the
    // third.
    if (n-- == 0) return lineTime(line, start);
  }
  return -1;
}

std::vector<double> eventTimes(const std::vector<std::string>& trace, const std::string& event) {
  std::vector<double> times;
  for (const std::string& line : trace) {
    const size_t start = eventStart(line);
    // Compares up to the line's end, so "sb reset" does not match a longer event that begins with
    // it.
    if (start != std::string::npos && line.compare(start, std::string::npos, event) == 0) {
      times.push_back(lineTime(line, start));
    }
  }
  return times;
}

// The script argument replaces any script already in the options, which are a copy.
host::headless::RunResult runScript(const std::string& script, host::headless::RunOptions options) {
  options.script = script;
  if (options.dataDirectory.empty()) options.dataDirectory = gameDirectory();
  return host::headless::runHeadless(options);
}

std::vector<std::vector<uint8_t>> bankPatches() {
  std::ifstream in(gameDirectory() / "sndlab" / "vstrkane.snd", std::ios::binary);
  const std::vector<uint8_t> bank((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<uint8_t>> patches;
  for (size_t at = 6; at + 50 <= bank.size(); at += 50) patches.emplace_back(bank.begin() + at, bank.begin() + at + 30);
  return patches;
}

void playPatch(machine::Machine& machine, const std::vector<uint8_t>& patch) {
  for (size_t i = 0; i < 30; i += 2) {
    machine.ports.out(0x388, patch[i]);
    machine.ports.out(0x389, patch[i + 1]);
  }
}

// Does not look at the disk: the path is returned whether or not the file exists.
std::optional<fs::path> gameDirectoryFile(std::string_view dosName) {
  std::string file(dosName);
  for (char& c : file) c = c == '\\' ? '/' : c;
  return gameDirectory() / file;
}

void programDmaChannel(machine::Machine& machine, int c, uint32_t physical, uint32_t length, uint8_t mode) {
  auto& ports = machine.ports;
  // Bit 2 masks the channel, so it cannot transfer while its registers are half written; the last
  // write, without that bit, releases it.
  ports.out(0x0A, static_cast<uint8_t>(c + 4));
  // Resets the controller's byte flip-flop, so that the next address byte is taken as the low one.
  ports.out(0x0C, 0);
  ports.out(0x0B, static_cast<uint8_t>(mode + c));
  const uint16_t addressPort = static_cast<uint16_t>(2 * c);
  ports.out(addressPort, physical & 0xFF);
  ports.out(addressPort, physical >> 8 & 0xFF);
  const uint16_t pages[] = {0x87, 0x83, 0x81, 0x82};
  ports.out(pages[c], physical >> 16 & 0xFF);
  const uint16_t count = static_cast<uint16_t>(length - 1);
  ports.out(static_cast<uint16_t>(addressPort + 1), count & 0xFF);
  ports.out(static_cast<uint16_t>(addressPort + 1), count >> 8);
  ports.out(0x0A, static_cast<uint8_t>(c));
}

void startDspBlock(machine::Machine& machine, uint8_t timeConstant, uint32_t length, bool highSpeed) {
  constexpr uint16_t kCommand = 0x22C;
  auto& ports = machine.ports;
  const uint16_t count = static_cast<uint16_t>(length - 1);
  ports.out(kCommand, 0x40);
  ports.out(kCommand, timeConstant);
  ports.out(kCommand, highSpeed ? 0x48 : 0x14);
  ports.out(kCommand, count & 0xFF);
  ports.out(kCommand, count >> 8);
  // Command 0x48 only sets the block size, so 0x91 is needed to start; 0x14 takes the length and
  // starts by itself.
  if (highSpeed) ports.out(kCommand, 0x91);
}

std::vector<std::string> withFmEffects(const std::vector<std::string>& events) {
  // The bank's patches as the device traces their writes.
  std::vector<std::vector<std::string>> patches;
  for (const std::vector<uint8_t>& patch : bankPatches()) {
    std::vector<std::string> writes;
    for (size_t pair = 0; pair < 15; ++pair) {
      char line[16];
      // Has to match the device's trace text exactly, two upper-case hex digits each, or no patch
      // is ever found.
      std::snprintf(line, sizeof line, "opl %02X %02X", patch[2 * pair], patch[2 * pair + 1]);
      writes.emplace_back(line);
    }
    patches.push_back(writes);
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < events.size();) {
    bool matched = false;
    for (size_t p = 0; p < patches.size() && !matched; ++p) {
      // The first fitting patch wins, so of two equal patches the lower number is reported.
      if (i + 15 <= events.size() && std::equal(patches[p].begin(), patches[p].end(), events.begin() + i)) {
        out.push_back("fm " + std::to_string(p + 1));
        i += 15;
        matched = true;
      }
    }
    if (!matched) out.push_back(events[i++]);
  }
  return out;
}

std::vector<std::string> effectEvents(const std::vector<std::string>& events) {
  std::vector<std::string> out;
  for (const std::string& e : withFmEffects(withWaveEffects(events))) {
    if (e.rfind("fm ", 0) == 0 || e.rfind("opl ", 0) == 0 || e.rfind("wave ", 0) == 0) out.push_back(e);
  }
  return out;
}

namespace {

// Turns seconds into frame numbers, held between 0 and the end of the sound: at 48000 Hz, 0.5 s is
// frame 24000, whose left sample is at index 48000.
std::pair<size_t, size_t> frameRange(const std::vector<int16_t>& stereo, double from_s, double to_s, int rate_hz) {
  const size_t frames = stereo.size() / 2;
  const auto at = [&](double s) { return std::min(frames, static_cast<size_t>(std::max(0.0, s) * rate_hz)); };
  return {at(from_s), at(to_s)};
}

}  // namespace

double rmsLevel(const std::vector<int16_t>& stereo, double from_s, double to_s, int rate_hz) {
  const auto [first, last] = frameRange(stereo, from_s, to_s, rate_hz);
  // An empty or reversed range counts as silence; without this the mean would divide by zero.
  if (last <= first) return 0;
  double sum = 0;
  for (size_t i = 2 * first; i < 2 * last; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
  return std::sqrt(sum / static_cast<double>(2 * (last - first))) / 32768.0;
}

double peakLevel(const std::vector<int16_t>& stereo, double from_s, double to_s, int rate_hz) {
  const auto [first, last] = frameRange(stereo, from_s, to_s, rate_hz);
  int peak = 0;
  // Widened to int first, because 32768, the size of the lowest sample, does not fit 16 bits.
  for (size_t i = 2 * first; i < 2 * last; ++i) peak = std::max(peak, std::abs(static_cast<int>(stereo[i])));
  return peak / 32768.0;
}

std::vector<int16_t> mixFor(machine::Machine& machine, double seconds) {
  constexpr size_t kStep = 480;  // 10 ms
  std::vector<int16_t> out;
  // The 0.5 rounds to the nearest step: 0.29 * 100 comes out just under 29 and would otherwise
  // lose one.
  const auto steps = static_cast<size_t>(seconds * 100 + 0.5);
  for (size_t i = 0; i < steps; ++i) {
    // The clock moves by the same 10 ms that the 480 frames at 48000 Hz last; change one and the
    // other must follow.
    machine.clock.advanceBy(10'000'000);
    const size_t at = out.size();
    out.resize(at + 2 * kStep);
    machine.audio.mix(out.data() + at, kStep, 48000);
  }
  return out;
}

namespace {

std::vector<host::headless::ScriptLine> parseOrThrow(const std::string& script) {
  std::vector<host::headless::ScriptLine> lines;
  host::headless::ScriptError error;
  if (!host::headless::parseScript(script, lines, error)) {
    throw std::runtime_error("script line " + std::to_string(error.line) + ": " + error.message);
  }
  return lines;
}

}  // namespace

// The host is constructed with the machine, so the machine must stay declared first; it is then
// also destroyed last.
struct Bench::Impl {
  machine::Machine machine;
  host::headless::HeadlessHost host;
  Impl(const std::string& script) : host(machine, parseOrThrow(script)) {}
};

Bench::Bench(const std::string& script, fs::path directory) : impl_(std::make_unique<Impl>(script)) {
  platform::bind({&impl_->machine, &impl_->host, std::move(directory), {{"BLASTER", platform::kDefaultBlaster}}, {}});
}

// Runs before impl_ is destroyed, while the machine and host given to bind still exist.
Bench::~Bench() { platform::unbind(); }

machine::Machine& Bench::machine() { return impl_->machine; }

platform::ProgramEnd Bench::call(const std::function<void()>& fn) {
  platform::ProgramEnd end = platform::runProgram(fn);
  // An ordinary end carries no message, so a text left in the result means that the call ended
  // some other way.
  if (end.reason == platform::EndReason::ProgramEnded) end.message.clear();
  return end;
}

// A script that does not parse throws before the host receives any of it.
void Bench::feed(const std::string& script) { impl_->host.append(parseOrThrow(script)); }

host::headless::Snapshot Bench::snapshot() const { return impl_->host.snapshot("now"); }

const std::vector<std::string>& Bench::events() const { return impl_->host.events(); }

void Bench::savePicture(const std::string& name) const {
  const fs::path folder = fs::path(VOSTRAKANE_BINARY_DIR) / "snapshots";
  fs::create_directories(folder);
  host::writePng(folder / (name + ".png"), snapshot().frame);
}

}  // namespace vostrakane::testing
