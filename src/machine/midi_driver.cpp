#include "machine/midi_driver.h"

#include <fluidsynth.h>
#include <omp.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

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

// The synthesizer is run at most this many frames at a time, so that the end of a song is
// seen within about 10 ms; in smaller steps (its own block of 64) it costs half as much
// again.
constexpr size_t kSliceFrames = 512;

// The songs play on two banks of 16 channels, in turn: each song that starts takes the bank
// the one before it did not. The other bank then holds only what is left of the song
// before, the last of its release, which the synthesizer goes on rendering for as long as
// ten seconds after it can no longer be heard. A second after the new song starts, when
// it lies 50 dB or more under full scale (the held chords of the slow songs) and under the
// new song, it fades out over about 75 ms (the bank's expression halved at each slice of
// the synthesizer's run) and ends.
constexpr int kChannelsPerBank = 16;
constexpr int kBanks = 2;
constexpr int kLeftoverFade_ms = 1000;
constexpr int kExpression = 11;  // the controller the songs leave at its default, full
constexpr int kFullExpression = 127;
constexpr int kDrumChannel = 9;

// Where a song's channel events go: the channels of the bank its player plays on.
struct Route {
  fluid_synth_t* synth = nullptr;
  int first_channel = 0;
};

int otherBank(int first_channel) { return (first_channel + kChannelsPerBank) % (kBanks * kChannelsPerBank); }

// Gives each bank after the first its drums where a song's channel 10 is, unless they are
// there already: at the start, and after a system exclusive message of a song, since a
// reset (to General MIDI, for one) gives the synthesizer's first channel 10 alone drums.
void keepBankDrums(fluid_synth_t* synth) {
  constexpr int kDrumBank = 128;  // where a soundfont keeps its drum kits
  for (int bank = 1; bank < kBanks; ++bank) {
    const int drums = bank * kChannelsPerBank + kDrumChannel;
    int font = 0;
    int bank_number = 0;
    int program = 0;
    if (fluid_synth_get_program(synth, drums, &font, &bank_number, &program) == FLUID_OK && bank_number == kDrumBank) {
      continue;
    }
    fluid_synth_set_channel_type(synth, drums, CHANNEL_TYPE_DRUM);
    fluid_synth_program_change(synth, drums, 0);
  }
}

int playOnBank(void* data, fluid_midi_event_t* event) {
  const Route& route = *static_cast<const Route*>(data);
  const int type = fluid_midi_event_get_type(event);
  if (type < 0x80 || type >= 0xF0) {
    const int result = fluid_synth_handle_midi_event(route.synth, event);
    if (type == 0xF0) keepBankDrums(route.synth);
    return result;
  }
  // The player's own copy of the event is put back as it was.
  const int channel = fluid_midi_event_get_channel(event);
  fluid_midi_event_set_channel(event, route.first_channel + channel);
  const int result = fluid_synth_handle_midi_event(route.synth, event);
  fluid_midi_event_set_channel(event, channel);
  return result;
}

void discardLog(int, const char*, void*) {}

// A Standard MIDI File read through, as far as the synthesizer's player relies on it.
class SongCheck {
 public:
  explicit SongCheck(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  // True when the file is whole and has at least one channel event: a header chunk of 6
  // bytes (format 0 with one track or format 1, counted in ticks per quarter), then as
  // many track chunks as it says, each within the file (other chunks between them are
  // passed over), each made of whole events within its chunk, ended by its end-of-track
  // event.
  bool wellFormed() {
    static constexpr uint8_t kHeader[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    if (bytes_.size() < 14 || !std::equal(std::begin(kHeader), std::end(kHeader), bytes_.begin())) return false;
    const unsigned format = word(8);
    const unsigned tracks = word(10);
    const unsigned division = word(12);
    if (format > 1 || tracks == 0 || (format == 0 && tracks != 1)) return false;
    if (division == 0 || (division & 0x8000) != 0) return false;
    size_t at = 14;
    for (unsigned found = 0; found < tracks;) {
      if (bytes_.size() - at < 8) return false;
      const size_t length = (size_t{word(at + 4)} << 16) | word(at + 6);
      const size_t start = at + 8;
      if (bytes_.size() - start < length) return false;
      const bool track = std::equal(kTrack, kTrack + 4, bytes_.begin() + static_cast<std::ptrdiff_t>(at));
      if (track) {
        if (!trackWellFormed(start, start + length)) return false;
        ++found;
      }
      at = start + length;
    }
    return channelEvents_ > 0;
  }

 private:
  static constexpr uint8_t kTrack[] = {'M', 'T', 'r', 'k'};
  static constexpr uint8_t kEndOfTrack = 0x2F;
  static constexpr uint8_t kTempo = 0x51;

  unsigned word(size_t at) const { return (unsigned{bytes_[at]} << 8) | bytes_[at + 1]; }

  // A variable-length number of at most four bytes, within [at, end); false when not.
  bool number(size_t& at, size_t end, uint32_t& value) const {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at >= end) return false;
      const uint8_t b = bytes_[at++];
      value = (value << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }

  bool trackWellFormed(size_t at, size_t end) {
    uint8_t running = 0;  // the status a data byte first continues; 0: none yet
    uint64_t ticks = 0;
    while (at < end) {
      uint32_t delta = 0;
      if (!number(at, end, delta) || at >= end) return false;
      ticks += delta;
      if (ticks > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
      uint8_t status = bytes_[at];
      if (status & 0x80) {
        ++at;
      } else {
        status = running;
        if (status == 0) return false;
      }
      if (status == 0xFF) {
        if (at >= end) return false;
        const uint8_t type = bytes_[at++];
        uint32_t length = 0;
        if (!number(at, end, length) || end - at < length) return false;
        if (type == kTempo && (length != 3 || (bytes_[at] | bytes_[at + 1] | bytes_[at + 2]) == 0)) return false;
        at += length;
        if (type == kEndOfTrack) return length == 0 && at == end;
        running = 0;
      } else if (status == 0xF0 || status == 0xF7) {
        uint32_t length = 0;
        if (!number(at, end, length) || end - at < length) return false;
        at += length;
        running = 0;
      } else if (status >= 0xF0) {
        return false;  // no other system message belongs in a file
      } else {
        const size_t data = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (end - at < data) return false;
        for (size_t i = 0; i < data; ++i) {
          if (bytes_[at++] & 0x80) return false;
        }
        running = status;
        ++channelEvents_;
      }
    }
    return false;  // the track ended without its end-of-track event
  }

  const std::vector<uint8_t>& bytes_;
  uint64_t channelEvents_ = 0;
};

}  // namespace

struct MidiDriver::Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  std::shared_ptr<const Song> song;  // the song that plays, when one does
  int64_t pass_frames = 0;           // rendered since the song last started
  int rate_hz = kSynthRate_hz;
  // Frames rendered since the last voice ended; a synthesizer just set up has none
  // sounding and is not run until a song starts.
  int64_t quiet_frames = std::numeric_limits<int64_t>::max() / 2;
  int64_t total_ticks = 0;                 // of the song that plays, once the player knows it
  Route route{nullptr, kChannelsPerBank};  // the bank of the song that plays or played last
  int64_t frames = 0;                      // rendered since the synthesizer started
  int64_t fade_from = -1;                  // when what is left on the other bank fades, while that is to come
  int fade_level = 0;                      // its expression as it fades
  // The period rendered ahead: its frames, how many of them the mixer has taken, and
  // whether it is silence (the synthesizer was not run for it).
  std::vector<float> period;
  size_t period_frames = 0;
  size_t period_taken = 0;
  bool period_silent = true;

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
  machine.audio.addSource([this](float* stereo, size_t frames, int rate_hz,
                                 int64_t start_ns) { render(stereo, frames, rate_hz, start_ns); },
                          SoundKind::Music, [this] { return quiet(); });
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
      if (first_song_soundfont_) {
        const std::filesystem::path soundfont = *first_song_soundfont_;
        first_song_soundfont_.reset();
        startSynth(soundfont, first_song_loading_);
      }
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
  std::optional<std::vector<uint8_t>> bytes;
  if (name.size() <= kMaxNameLength && !name.empty() && reader_) bytes = reader_(name);
  // Departure: a song is read only when it is a whole Standard MIDI File of a size no
  // song comes near, so that no file can hold the game or the synthesizer; every other
  // one is a song that cannot be read.
  if (!bytes || bytes->size() > kMaxSongBytes || !SongCheck(*bytes).wellFormed()) {
    reportSilent("cannot read " + name);
    return;
  }
  auto song = std::make_shared<Song>();
  song->name = name;
  song->bytes = std::move(*bytes);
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
  machine_->audio.noteActivity();
}

bool MidiDriver::quiet() const {
  const SynthState state = synth_state_.load(std::memory_order_acquire);
  std::lock_guard<std::mutex> lock(mutex_);
  if (state == SynthState::Loading || state == SynthState::Failed) return pending_.empty();
  if (state == SynthState::Off) return true;
  // Ready: nothing asked for, and the last period was silence (the synthesizer had been
  // quiet for a while and was not run).
  return pending_.empty() && synth_->period_silent;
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

void MidiDriver::startSynthAtFirstSong(const std::filesystem::path& soundfont, Loading loading) {
  if (synthStarted()) return;
  first_song_soundfont_ = soundfont;
  first_song_loading_ = loading;
}

bool MidiDriver::waitUntilReady() {
  if (loader_.joinable()) loader_.join();
  return synth_state_.load(std::memory_order_acquire) == SynthState::Ready;
}

namespace {

// Sets up a synthesizer with the soundfont as the driver plays it; the reason when it
// cannot.
template <typename Synth>
std::string openSynth(Synth& synth, const std::filesystem::path& soundfont) {
  // FluidSynth's OpenMP sections get one thread on this thread and on the audio side's:
  // a team of several would keep its idle threads spinning while the soundfont loads.
  omp_set_num_threads(1);
  // FluidSynth's own messages would go to standard error; the driver says what matters.
  for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
    fluid_set_log_function(level, discardLog, nullptr);
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(soundfont, ec)) return "no soundfont at " + soundfont.string();
  synth.settings = new_fluid_settings();
  fluid_settings_setnum(synth.settings, "synth.sample-rate", kSynthRate_hz);
  fluid_settings_setnum(synth.settings, "synth.gain", 0.5);
  // The chorus costs a tenth of the synthesizer's time for little the songs need; the
  // reverb stays.
  fluid_settings_setint(synth.settings, "synth.chorus.active", 0);
  fluid_settings_setint(synth.settings, "synth.cpu-cores", 1);
  fluid_settings_setint(synth.settings, "synth.midi-channels", kBanks * kChannelsPerBank);
  fluid_settings_setint(synth.settings, "synth.threadsafe-api", 1);
  fluid_settings_setint(synth.settings, "player.reset-synth", 0);
  fluid_settings_setstr(synth.settings, "player.timing-source", "sample");
  synth.synth = new_fluid_synth(synth.settings);
  if (synth.synth == nullptr) return "the synthesizer cannot start";
  synth.route.synth = synth.synth;
  if (fluid_synth_sfload(synth.synth, soundfont.c_str(), 1) == FLUID_FAILED) {
    return "cannot load the soundfont " + soundfont.string();
  }
  // Linear interpolation: the small soundfont's samples gain nothing audible from the
  // default fourth-order one, which costs more per voice.
  fluid_synth_set_interp_method(synth.synth, -1, FLUID_INTERP_LINEAR);
  keepBankDrums(synth.synth);
  return {};
}

// A player of the synthesizer playing the song once from its start, or none when it
// cannot.
fluid_player_t* playOnce(fluid_synth_t* synth, const std::vector<uint8_t>& song) {
  fluid_player_t* player = new_fluid_player(synth);
  if (player != nullptr &&
      (fluid_player_add_mem(player, song.data(), song.size()) != FLUID_OK || fluid_player_play(player) != FLUID_OK)) {
    delete_fluid_player(player);
    player = nullptr;
  }
  return player;
}

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

void MidiDriver::loadSynth(std::filesystem::path soundfont) {
  auto synth = std::make_unique<Synth>();
  const std::string failure = openSynth(*synth, soundfont);
  if (failure.empty()) {
    synth_ = std::move(synth);
    synth_state_.store(SynthState::Ready, std::memory_order_release);
  } else {
    synth_failure_ = failure;
    synth_state_.store(SynthState::Failed, std::memory_order_release);
  }
  // Requests made while the soundfont loaded are carried out now.
  if (machine_ != nullptr) machine_->audio.noteActivity();
}

double MidiDriver::synthAloneCpuSeconds(const std::vector<uint8_t>& song, const std::filesystem::path& soundfont,
                                        double from_seconds, double seconds, int parts,
                                        const std::function<void(int)>& before_part) {
  Synth s;
  if (!openSynth(s, soundfont).empty()) return -1;
  restartPlayer(s, song);
  if (s.player == nullptr || parts < 1) return -1;
  constexpr int64_t kBlock = 4096;
  std::vector<float> buffer(2 * kBlock);
  int64_t done = 0;
  // Renders on to frame `to`; false when the song cannot be played again.
  auto renderTo = [&](int64_t to) {
    while (done < to) {
      const int64_t count = std::min(kBlock, to - done);
      fluid_synth_write_float(s.synth, static_cast<int>(count), buffer.data(), 0, 2, buffer.data(), 1, 2);
      done += count;
      s.pass_frames += count;
      // The song comes round again as the driver brings it round.
      if (passIsOver(s)) {
        restartPlayer(s, song);
        if (s.player == nullptr) return false;
      }
    }
    return true;
  };
  const auto start = static_cast<int64_t>(from_seconds * kSynthRate_hz);
  const auto length = static_cast<int64_t>(seconds * kSynthRate_hz);
  if (!renderTo(start)) return -1;
  double cpu = 0;
  for (int part = 0; part < parts; ++part) {
    if (before_part) before_part(part);
    const double started = threadCpuSeconds();
    if (!renderTo(start + length * (part + 1) / parts)) return -1;
    cpu += threadCpuSeconds() - started;
  }
  return cpu;
}

std::string MidiDriver::soundingSong() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sounding_;
}

uint64_t MidiDriver::songsStarted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

void MidiDriver::restartPlayer(Synth& s, const std::vector<uint8_t>& song) {
  if (s.player != nullptr) delete_fluid_player(s.player);
  s.pass_frames = 0;
  s.total_ticks = 0;
  s.player = playOnce(s.synth, song);
}

bool MidiDriver::passIsOver(Synth& s) {
  // The player is past its last tick (it would go on for a while to let the notes die
  // away before it says it is done), and the pass has lasted its shortest since it
  // started. The player counts a song's ticks by walking its tracks, so the count is
  // asked once a pass.
  if (s.player == nullptr || s.pass_frames < static_cast<int64_t>(kShortestPass_ms) * s.rate_hz / 1000) return false;
  if (s.total_ticks <= 0) s.total_ticks = fluid_player_get_total_ticks(s.player);
  return fluid_player_get_status(s.player) != FLUID_PLAYER_PLAYING ||
         fluid_player_get_current_tick(s.player) >= s.total_ticks;
}

void MidiDriver::startPass() {
  Synth& s = *synth_;
  // Departure: the player plays the song once and the driver starts it again when the
  // player is done; asked to loop by itself, the player restarts a song that takes no
  // time, or one it cannot parse, without end inside a single block.
  restartPlayer(s, s.song->bytes);
  if (s.player != nullptr) fluid_player_set_playback_callback(s.player, playOnBank, &s.route);
}

void MidiDriver::changeBank() {
  Synth& s = *synth_;
  s.route.first_channel = otherBank(s.route.first_channel);
  // What still sounds there is from two songs ago, started less than a second before the
  // song that came between: it ends at once.
  endBank(s.route.first_channel);
  setBankExpression(s.route.first_channel, kFullExpression);
  s.fade_from = s.frames + static_cast<int64_t>(kLeftoverFade_ms) * s.rate_hz / 1000;
  s.fade_level = kFullExpression;
}

void MidiDriver::fadeLeftovers() {
  Synth& s = *synth_;
  const int first = otherBank(s.route.first_channel);
  s.fade_level /= 2;
  if (s.fade_level == 0) {
    endBank(first);
    s.fade_from = -1;
    return;
  }
  setBankExpression(first, s.fade_level);
}

void MidiDriver::setBankExpression(int first_channel, int level) {
  Synth& s = *synth_;
  for (int channel = first_channel; channel < first_channel + kChannelsPerBank; ++channel) {
    fluid_synth_cc(s.synth, channel, kExpression, level);
  }
}

void MidiDriver::endBank(int first_channel) {
  Synth& s = *synth_;
  for (int channel = first_channel; channel < first_channel + kChannelsPerBank; ++channel) {
    fluid_synth_all_sounds_off(s.synth, channel);
  }
}

void MidiDriver::apply(const Command& command) {
  Synth& s = *synth_;
  if (s.player != nullptr) {
    delete_fluid_player(s.player);
    s.player = nullptr;
  }
  // Whatever sounded is let go: no note is left hanging, the pedal included.
  for (int channel = 0; channel < kBanks * kChannelsPerBank; ++channel) fluid_synth_cc(s.synth, channel, 64, 0);
  fluid_synth_all_notes_off(s.synth, -1);
  s.song = command.song;
  std::string sounding;
  if (s.song) {
    song_frames_.store(0, std::memory_order_relaxed);
    changeBank();
    startPass();
    if (s.player != nullptr) {
      sounding = s.song->name;
      s.quiet_frames = 0;
    } else {
      s.song.reset();
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  sounding_ = sounding;
  if (!sounding.empty()) ++started_;
}

bool MidiDriver::renderSynth(float* stereo, size_t frames) {
  Synth& s = *synth_;
  if (frames == 0) return false;
  // With no song, the synthesizer is quiet once no voice sounds or none can be heard
  // any more (the last of a long release lies far under the output's last bit), and it
  // is not run once it has been quiet for a while.
  const bool songless = s.player == nullptr;
  if (songless && s.quiet_frames > static_cast<int64_t>(kQuietSeconds) * s.rate_hz) return false;
  if (!songless) s.quiet_frames = 0;
  for (size_t done = 0; done < frames;) {
    if (s.fade_from >= 0 && s.frames >= s.fade_from) fadeLeftovers();
    const size_t count = std::min(kSliceFrames, frames - done);
    float* out = stereo + 2 * done;
    fluid_synth_write_float(s.synth, static_cast<int>(count), out, 0, 2, out, 1, 2);
    done += count;
    s.frames += static_cast<int64_t>(count);
    if (s.song) song_frames_.fetch_add(static_cast<int64_t>(count), std::memory_order_relaxed);
    s.pass_frames += static_cast<int64_t>(count);
    if (s.song && passIsOver(s)) startPass();
  }
  if (songless) {
    constexpr float kUnheard = 1.0f / 65536.0f;  // half the output's last bit
    const bool heard = fluid_synth_get_active_voice_count(s.synth) > 0 &&
                       std::any_of(stereo, stereo + 2 * frames, [](float v) { return std::abs(v) >= kUnheard; });
    s.quiet_frames = heard ? 0 : s.quiet_frames + static_cast<int64_t>(frames);
  }
  return true;
}

void MidiDriver::renderPeriod(int rate_hz, int64_t start_ns) {
  Synth& s = *synth_;
  std::vector<Command> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    due = takeDue(pending_, start_ns + 1);
  }
  for (const Command& command : due) apply(command);
  s.period_frames = static_cast<size_t>(rate_hz) * kPeriod_ms / 1000;
  s.period_taken = 0;
  s.period.assign(2 * s.period_frames, 0.0f);
  s.period_silent = !renderSynth(s.period.data(), s.period_frames);
}

void MidiDriver::render(float* stereo, size_t frames, int rate_hz, int64_t start_ns) {
  if (rate_hz <= 0) return;
  omp_set_num_threads(1);  // for the thread that renders, whichever it is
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
    s.period_frames = s.period_taken = 0;  // the rest of a period at the old rate is dropped
  }
  for (size_t done = 0; done < frames;) {
    if (s.period_taken == s.period_frames) renderPeriod(rate_hz, streamEnd_ns(start_ns, done, rate_hz));
    const size_t count = std::min(frames - done, s.period_frames - s.period_taken);
    if (!s.period_silent) {
      const float* from = s.period.data() + 2 * s.period_taken;
      float* to = stereo + 2 * done;
      for (size_t i = 0; i < 2 * count; ++i) to[i] += from[i];
    }
    s.period_taken += count;
    done += count;
  }
}

}  // namespace vostrakane::machine
