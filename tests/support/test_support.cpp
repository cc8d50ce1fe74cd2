#include "support/test_support.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/common/screen_picture.h"

namespace vostrakane::testing {

namespace fs = std::filesystem;

fs::path gameDirectory() { return VOSTRAKANE_GAME_DIR; }
fs::path sourceDirectory() { return VOSTRAKANE_SOURCE_DIR; }

TempDirectory::TempDirectory(bool copyGameDirectory) {
  static std::atomic<int> counter{0};
  path_ = fs::temp_directory_path() / ("vostrakane-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(path_);
  fs::create_directories(path_);
  if (copyGameDirectory) fs::copy(gameDirectory(), path_, fs::copy_options::recursive);
}

TempDirectory::~TempDirectory() {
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

std::string TempDirectory::read(const std::string& relativePath) const {
  std::ifstream in(path_ / relativePath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

host::headless::RunResult runScript(const std::string& script, host::headless::RunOptions options) {
  options.script = script;
  if (options.dataDirectory.empty()) options.dataDirectory = gameDirectory();
  return host::headless::runHeadless(options);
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

struct Bench::Impl {
  machine::Machine machine;
  host::headless::HeadlessHost host;
  Impl(const std::string& script) : host(machine, parseOrThrow(script)) {}
};

Bench::Bench(const std::string& script, fs::path directory) : impl_(std::make_unique<Impl>(script)) {
  platform::bind({&impl_->machine, &impl_->host, std::move(directory), {}});
}

Bench::~Bench() { platform::unbind(); }

machine::Machine& Bench::machine() { return impl_->machine; }

platform::ProgramEnd Bench::call(const std::function<void()>& fn) {
  platform::ProgramEnd end = platform::runProgram(fn);
  if (end.reason == platform::EndReason::ProgramEnded) end.message.clear();
  return end;
}

void Bench::feed(const std::string& script) { impl_->host.append(parseOrThrow(script)); }

host::headless::Snapshot Bench::snapshot() const { return impl_->host.snapshot("now"); }

const std::vector<std::string>& Bench::events() const { return impl_->host.events(); }

void Bench::savePicture(const std::string& name) const {
  const fs::path folder = fs::path(VOSTRAKANE_BINARY_DIR) / "snapshots";
  fs::create_directories(folder);
  host::writePng(folder / (name + ".png"), snapshot().frame);
}

}  // namespace vostrakane::testing
