#include "machine/midi_driver.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "machine/machine.h"

namespace vostrakane::machine {

namespace {

// Software interrupt vectors served.
struct VectorEntry {
  uint8_t vector;
  const char* use;
};
constexpr VectorEntry kVectors[] = {
    {MidiDriver::kVector, "MIDI driver: BX 0x0500 load DX:AX, 0x0501 play, 0x0502 stop"},
};

constexpr int kSynthRate_hz = 48000;
// After this long with no voice sounding and no song, the synthesizer is not run.
constexpr int kQuietSeconds = 2;

void discardLog(int, const char*, void*) {}

}  // namespace

struct MidiDriver::Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  int rate_hz = kSynthRate_hz;
  int64_t quiet_frames = 0;
  std::vector<float> buffer;

  ~Synth() {
    if (player != nullptr) delete_fluid_player(player);
    if (synth != nullptr) delete_fluid_synth(synth);
    if (settings != nullptr) delete_fluid_settings(settings);
  }
};

MidiDriver::MidiDriver() = default;

MidiDriver::~MidiDriver() {
  if (loader_.joinable()) loader_.join();
}

void MidiDriver::attach(Machine& machine) {
  machine_ = &machine;
  for (const VectorEntry& entry : kVectors) {
    machine.interrupts.setVector(entry.vector, [this](Registers& r) { serve(r); });
  }
  machine.audio.addSource([this](float* stereo, size_t frames, int rate_hz, int64_t start_ns) {
    render(stereo, frames, rate_hz, start_ns);
  });
}

std::string MidiDriver::readName(const Registers& r) const {
  std::string name;
  const uint32_t at = FarAddress{r.dx, r.ax}.physical();
  for (uint32_t i = 0; i <= kMaxNameLength; ++i) {
    const auto c = static_cast<char>(machine_->memory.read(at + i));
    if (c == '\0') return name;
    name.push_back(c);
  }
  // Departure: the name is read no further than its longest length; without a NUL within
  // reach it is too long to be a name, and the song cannot be read.
  return name;
}

void MidiDriver::serve(Registers& r) {
  if (machine_ == nullptr) return;
  switch (r.bx) {
    case kLoadRequest: {
      const std::string name = readName(r);
      machine_->trace("midi load " + name);
      checkSynth();
      load(name);
      break;
    }
    case kPlayRequest:
      machine_->trace("midi play");
      checkSynth();
      playing_ = loaded_ != nullptr;
      request(loaded_);
      break;
    case kStopRequest:
      machine_->trace("midi stop");
      checkSynth();
      playing_ = false;
      request(nullptr);
      break;
    default:
      break;
  }
}

void MidiDriver::load(const std::string& name) {
  loaded_.reset();
  loaded_name_.clear();
  std::optional<std::filesystem::path> path;
  if (name.size() <= kMaxNameLength && !name.empty()) {
    if (resolver_) {
      path = resolver_(name);
    } else {
      std::string host = name;
      std::replace(host.begin(), host.end(), '\\', '/');
      path = host;
    }
  }
  auto song = std::make_shared<Song>();
  song->name = name;
  if (path) {
    std::ifstream in(*path, std::ios::binary);
    song->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A Standard MIDI File begins with its header chunk.
  static constexpr uint8_t kHeader[] = {'M', 'T', 'h', 'd'};
  if (song->bytes.size() < 14 || !std::equal(std::begin(kHeader), std::end(kHeader), song->bytes.begin())) {
    reportSilent("cannot read " + name);
    return;
  }
  loaded_ = std::move(song);
  loaded_name_ = name;
}

void MidiDriver::request(std::shared_ptr<const Song> song) {
  const SynthState state = synth_state_.load(std::memory_order_acquire);
  if (state == SynthState::Off || state == SynthState::Failed) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // While nobody renders, only the last request matters: no backlog builds up.
  if (!machine_->audio.active()) pending_.clear();
  pending_.push_back(Command{machine_->clock.now_ns(), std::move(song)});
}

void MidiDriver::reportSilent(const std::string& why) {
  if (!reported_.insert(why).second) return;
  machine_->trace("midi silent " + why);
  std::fprintf(stderr, "vostrakane: music is silent: %s\n", why.c_str());
}

void MidiDriver::checkSynth() {
  if (synth_state_.load(std::memory_order_acquire) == SynthState::Failed) reportSilent(synth_failure_);
}

void MidiDriver::startSynth(const std::filesystem::path& soundfont, Loading loading) {
  SynthState expected = SynthState::Off;
  if (!synth_state_.compare_exchange_strong(expected, SynthState::Loading)) return;
  if (loading == Loading::Now) {
    loadSynth(soundfont);
  } else {
    loader_ = std::thread([this, soundfont] { loadSynth(soundfont); });
  }
}

bool MidiDriver::waitUntilReady() {
  if (loader_.joinable()) loader_.join();
  return synth_state_.load(std::memory_order_acquire) == SynthState::Ready;
}

void MidiDriver::loadSynth(std::filesystem::path soundfont) {
  // FluidSynth's own messages would go to standard error; the driver says what matters.
  for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
    fluid_set_log_function(level, discardLog, nullptr);
  }
  auto synth = std::make_unique<Synth>();
  std::string failure;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(soundfont, ec)) {
    failure = "no soundfont at " + soundfont.string();
  } else {
    synth->settings = new_fluid_settings();
    fluid_settings_setnum(synth->settings, "synth.sample-rate", kSynthRate_hz);
    fluid_settings_setnum(synth->settings, "synth.gain", 0.5);
    // The chorus costs a tenth of the synthesizer's time for little the songs need; the
    // reverb stays.
    fluid_settings_setint(synth->settings, "synth.chorus.active", 0);
    fluid_settings_setint(synth->settings, "synth.cpu-cores", 1);
    fluid_settings_setint(synth->settings, "synth.threadsafe-api", 1);
    fluid_settings_setint(synth->settings, "player.reset-synth", 0);
    fluid_settings_setstr(synth->settings, "player.timing-source", "sample");
    synth->synth = new_fluid_synth(synth->settings);
    if (synth->synth == nullptr) {
      failure = "the synthesizer cannot start";
    } else if (fluid_synth_sfload(synth->synth, soundfont.c_str(), 1) == FLUID_FAILED) {
      failure = "cannot load the soundfont " + soundfont.string();
    } else {
      // Linear interpolation: the small soundfont's samples gain nothing audible from
      // the default fourth-order one, which costs more per voice.
      fluid_synth_set_interp_method(synth->synth, -1, FLUID_INTERP_LINEAR);
    }
  }
  if (failure.empty()) {
    synth_ = std::move(synth);
    synth_state_.store(SynthState::Ready, std::memory_order_release);
  } else {
    synth_failure_ = failure;
    synth_state_.store(SynthState::Failed, std::memory_order_release);
  }
}

std::string MidiDriver::soundingSong() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sounding_;
}

uint64_t MidiDriver::songsStarted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

void MidiDriver::apply(const Command& command) {
  Synth& s = *synth_;
  if (s.player != nullptr) {
    delete_fluid_player(s.player);
    s.player = nullptr;
  }
  // Whatever sounded is let go: no note is left hanging, the pedal included.
  for (int channel = 0; channel < 16; ++channel) fluid_synth_cc(s.synth, channel, 64, 0);
  fluid_synth_all_notes_off(s.synth, -1);
  std::string sounding;
  if (command.song) {
    s.player = new_fluid_player(s.synth);
    if (s.player != nullptr &&
        fluid_player_add_mem(s.player, command.song->bytes.data(), command.song->bytes.size()) == FLUID_OK) {
      fluid_player_set_loop(s.player, -1);
      fluid_player_play(s.player);
      sounding = command.song->name;
      s.quiet_frames = 0;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  sounding_ = sounding;
  if (!sounding.empty()) ++started_;
}

void MidiDriver::renderSynth(float* stereo, size_t frames) {
  Synth& s = *synth_;
  if (frames == 0) return;
  if (s.player == nullptr && fluid_synth_get_active_voice_count(s.synth) == 0) {
    if (s.quiet_frames > static_cast<int64_t>(kQuietSeconds) * s.rate_hz) return;
    s.quiet_frames += static_cast<int64_t>(frames);
  } else {
    s.quiet_frames = 0;
  }
  s.buffer.resize(frames * 2);
  fluid_synth_write_float(s.synth, static_cast<int>(frames), s.buffer.data(), 0, 2, s.buffer.data(), 1, 2);
  for (size_t i = 0; i < frames * 2; ++i) stereo[i] += s.buffer[i];
}

void MidiDriver::render(float* stereo, size_t frames, int rate_hz, int64_t start_ns) {
  if (rate_hz <= 0) return;
  const SynthState state = synth_state_.load(std::memory_order_acquire);
  if (state == SynthState::Loading) return;  // the requests wait for the soundfont
  if (state != SynthState::Ready) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
    return;
  }
  Synth& s = *synth_;
  if (s.rate_hz != rate_hz) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(s.synth, static_cast<float>(rate_hz));
#pragma GCC diagnostic pop
    s.rate_hz = rate_hz;
  }
  std::vector<Command> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    due = takeDue(pending_, streamEnd_ns(start_ns, frames, rate_hz));
  }
  renderStamped(
      due, frames, rate_hz, start_ns, [&](size_t first, size_t count) { renderSynth(stereo + 2 * first, count); },
      [&](const Command& command) { apply(command); });
}

}  // namespace vostrakane::machine
