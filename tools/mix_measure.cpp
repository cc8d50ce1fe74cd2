/*
 * Turns recordings and traces into loudness figures. The trace says when things happened, so
 * findEffects and songSpans build timed stretches from its lines, and Loudness measures those
 * stretches in the recorded samples. effectsOverMusic joins the two: it subtracts the effects
 * recording from the mix to get the music, then rates each effect against the song playing at its
 * start. The times in a trace index straight into the samples, so a trace and its recordings must
 * come from the same script and start together. Silence is carried as minus infinity in LUFS and
 * as 0 in power.
 */
#include "mix_measure.h"

#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>

namespace vostrakane::mix {
namespace {

constexpr double kNegInf = -std::numeric_limits<double>::infinity();
// 480 frames, which is 10 ms at 48 kHz and must stay equal to Loudness::kStep_s, since power_ is
// indexed by time divided by that step.
constexpr size_t kStepFrames = kRate_hz / 100;
constexpr double kShortTerm_s = 3.0;
constexpr double kJoin_s = 0.03;       // effects that start this close together are one
// A ratio of powers, not of amplitudes, so 0.01 is 20 dB.
constexpr double kEffectFloor = 0.01;  // 20 dB under an effect's loudest 10 ms

using State = std::unique_ptr<ebur128_state, void (*)(ebur128_state*)>;

// The state is owned by the returned pointer. ebur128_destroy wants the address of a pointer, so
// the deleter hands it the address of its own copy.
State newState(int mode) {
  State state(ebur128_init(2, kRate_hz, mode), [](ebur128_state* s) { ebur128_destroy(&s); });
  if (!state) throw std::runtime_error("libebur128 cannot start");
  return state;
}

// The two functions are inverses, with -0.691 as the offset of the loudness formula: a power of
// 0.01 is -20.691 LUFS and comes back as 0.01. Zero power and minus infinity map to each other,
// which lets silent steps enter a sum as plain zeros.
double toLoudness(double power) { return power > 0 ? -0.691 + 10 * std::log10(power) : kNegInf; }
double toPower(double lufs) { return std::isfinite(lufs) ? std::pow(10.0, (lufs + 0.691) / 10) : 0; }

// "t=12.345678 event" as its time and its event.
bool splitLine(const std::string& line, double& time_s, std::string& event) {
  // Lines of another shape return false and leave both outputs untouched; the callers skip them.
  if (line.rfind("t=", 0) != 0) return false;
  const size_t space = line.find(' ');
  if (space == std::string::npos) return false;
  time_s = std::stod(line.substr(2, space - 2));
  event = line.substr(space + 1);
  return true;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

struct WaveFile {
  std::string name;
  long bytes = 0;
  int channels = 0;
};

// Lists the WAV files with the size findEffects matches on. A folder that cannot be opened gives
// an empty list through ec instead of an exception, and files libsndfile cannot open are passed
// over.
std::vector<WaveFile> waveFiles(const std::filesystem::path& sndlab) {
  std::vector<WaveFile> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(sndlab, ec)) {
    if (entry.path().extension() != ".wav") continue;
    SF_INFO info{};
    SNDFILE* f = sf_open(entry.path().c_str(), SFM_READ, &info);
    if (f == nullptr) continue;
    // Counts one byte per sample whatever the file's own format, to compare with the block sizes
    // in the trace: 1000 stereo frames count as 2000.
    files.push_back({entry.path().filename().string(), static_cast<long>(info.frames) * info.channels, info.channels});
    sf_close(f);
  }
  return files;
}

struct Patch {
  std::string name;
  std::vector<std::string> writes;  // as the trace shows them: "opl 20 01"
};

// Cuts the bank into 50-byte records after 6 leading bytes: 15 register and value pairs, then a
// 20-byte label. The second record starts at byte 56 and becomes "fm 2" plus its label. A partial
// record at the end is ignored, and an unreadable file yields no patches.
std::vector<Patch> bankPatches(const std::filesystem::path& bankFile) {
  std::ifstream in(bankFile, std::ios::binary);
  const std::vector<unsigned char> bank((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Patch> patches;
  for (size_t at = 6; at + 50 <= bank.size(); at += 50) {
    Patch patch;
    patch.name = "fm " + std::to_string(patches.size() + 1);
    std::string label(bank.begin() + static_cast<std::ptrdiff_t>(at + 30),
                      bank.begin() + static_cast<std::ptrdiff_t>(at + 50));
    // The label ends at its first NUL or fills all 20 bytes; trailing spaces are padding.
    label.erase(std::find(label.begin(), label.end(), '\0'), label.end());
    while (!label.empty() && label.back() == ' ') label.pop_back();
    if (!label.empty()) patch.name += " " + label;
    for (size_t pair = 0; pair < 15; ++pair) {
      char write[16];
      // The text must match the trace's spelling exactly, two upper-case hex digits per byte,
      // because findEffects compares whole strings.
      std::snprintf(write, sizeof write, "opl %02X %02X", bank[at + 2 * pair], bank[at + 2 * pair + 1]);
      patch.writes.emplace_back(write);
    }
    patches.push_back(patch);
  }
  return patches;
}

}  // namespace

Frames readWav(const std::filesystem::path& file) {
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  if (f == nullptr) throw std::runtime_error("cannot read " + file.string());
  if (info.channels != 2 || info.samplerate != kRate_hz) {
    sf_close(f);
    throw std::runtime_error(file.string() + " is not stereo at 48000 Hz");
  }
  Frames frames(static_cast<size_t>(info.frames) * 2);
  const sf_count_t got = sf_readf_short(f, frames.data(), info.frames);
  sf_close(f);
  // Keeps just the frames that were really read, so a short read leaves no false silence at the
  // end.
  frames.resize(static_cast<size_t>(got) * 2);
  return frames;
}

std::vector<std::string> readTrace(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One state is fed the whole recording in order, because the K-weighting filter carries its
// history from step to step. After each step the loudness of the latest 10 ms is read back and
// stored as power. A tail shorter than a step is dropped: 1000 frames give 2 steps and leave 40
// frames out.
Loudness::Loudness(const Frames& frames) : frames_(frames) {
  State state = newState(EBUR128_MODE_M);
  const size_t count = frames.size() / 2;
  for (size_t at = 0; at + kStepFrames <= count; at += kStepFrames) {
    ebur128_add_frames_short(state.get(), frames.data() + 2 * at, kStepFrames);
    double lufs = kNegInf;
    ebur128_loudness_window(state.get(), 10, &lufs);
    power_.push_back(toPower(lufs));
  }
}

// Averages powers, since LUFS values are logarithms and cannot be averaged directly. Times are
// rounded to the nearest step, so 0.10 to 0.13 s covers steps 10, 11 and 12 even if the division
// lands slightly off. Times outside the recording are clamped, and the divisor counts just the
// steps that remain; an empty stretch gives minus infinity.
double Loudness::mean(double from_s, double to_s) const {
  const auto at = [this](double s) {
    return std::clamp<size_t>(static_cast<size_t>(std::max(0.0, std::round(s / kStep_s))), 0, power_.size());
  };
  const size_t first = at(from_s);
  const size_t last = at(to_s);
  if (last <= first) return kNegInf;
  double sum = 0;
  for (size_t i = first; i < last; ++i) sum += power_[i];
  return toLoudness(sum / static_cast<double>(last - first));
}

// Windows advance by 0.1 s and must fit whole in the stretch: 4 s hold 11 of them, and less than 3
// s gives minus infinity. The 1e-9 keeps the last window when the repeated additions drift a
// little.
double Loudness::maxShortTerm(double from_s, double to_s) const {
  double best = kNegInf;
  for (double t = from_s; t + kShortTerm_s <= to_s + 1e-9; t += 0.1) best = std::max(best, mean(t, t + kShortTerm_s));
  return best;
}

// Works from the samples rather than power_, because gating is done by libebur128 on its own
// longer blocks. The fresh state keeps sound before from_s out of the result.
double Loudness::integrated(double from_s, double to_s) const {
  const size_t count = frames_.size() / 2;
  const size_t first = std::min(count, static_cast<size_t>(std::max(0.0, from_s) * kRate_hz));
  const size_t last = std::min(count, static_cast<size_t>(std::max(0.0, to_s) * kRate_hz));
  if (last <= first) return kNegInf;
  State state = newState(EBUR128_MODE_I);
  ebur128_add_frames_short(state.get(), frames_.data() + 2 * first, last - first);
  double lufs = kNegInf;
  ebur128_loudness_global(state.get(), &lufs);
  return lufs;
}

Frames difference(const Frames& mix, const Frames& effectsAlone) {
  Frames out(mix.size());
  // Past the end of the effects recording the mix passes through unchanged. The subtraction is
  // done in int and clamped, as 30000 less -10000 would not fit in 16 bits.
  for (size_t i = 0; i < mix.size(); ++i) {
    const int e = i < effectsAlone.size() ? effectsAlone[i] : 0;
    out[i] = static_cast<int16_t>(std::clamp(mix[i] - e, -32768, 32767));
  }
  return out;
}

Peak peakOf(const Frames& frames) {
  Peak peak;
  int largest = 0;
  for (const int16_t s : frames) {
    // Widened first because the magnitude of -32768 does not fit in int16_t. Both 32767 and -32768
    // count as clipped.
    const int magnitude = std::abs(static_cast<int>(s));
    largest = std::max(largest, magnitude);
    if (magnitude >= 32767) ++peak.clipped;
  }
  peak.dbfs = largest > 0 ? 20 * std::log10(largest / 32768.0) : kNegInf;
  return peak;
}

// Makes two passes over the trace. The first finds single sounds: wave playback between "sb reset"
// and its end, and FM patches as 15 writes in a row. The second merges sounds that start close
// together. times and events run in parallel, so an index into one is valid in the other.
std::vector<Effect> findEffects(const std::vector<std::string>& trace, const std::filesystem::path& gameFolder) {
  const std::vector<WaveFile> waves = waveFiles(gameFolder / "sndlab");
  const std::vector<Patch> patches = bankPatches(gameFolder / "sndlab" / "vstrkane.snd");
  std::vector<double> times;
  std::vector<std::string> events;
  for (const std::string& line : trace) {
    double t = 0;
    std::string event;
    if (splitLine(line, t, event)) {
      times.push_back(t);
      events.push_back(event);
    }
  }
  std::vector<Effect> found;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i] == "sb reset") {
      long bytes = 0;
      int channels = 1;
      double start = -1;
      size_t j = i + 1;
      for (; j < events.size() && events[j] != "sb reset"; ++j) {
        if (startsWith(events[j], "sb block ")) {
          bytes += std::stol(events[j].substr(9));
          channels = events[j].find(" stereo ") != std::string::npos ? 2 : 1;
          // The effect starts at its first block, not at the reset; a reset followed by no block
          // stays at -1 and is no effect.
          if (start < 0) start = times[j];
        }
        if (events[j] == "sb speaker off" || startsWith(events[j], "sb gave up")) break;
      }
      if (start >= 0) {
        std::string name = "wave ?";
        // The trace does not name the file, so total bytes and channel count identify it. Without
        // a match the name stays "wave ?"; if several files match, the last one listed wins.
        for (const WaveFile& w : waves) {
          if (w.bytes == bytes && w.channels == channels) name = w.name;
        }
        found.push_back({name, start, j < events.size() ? times[j] : times.back()});
      }
      // The loop's own ++i follows. Stepping back to j - 1 makes it land on the next "sb reset",
      // which opens another effect; after another ending it moves past the closing event.
      i = j < events.size() && events[j] == "sb reset" ? j - 1 : j;
      continue;
    }
    for (const Patch& patch : patches) {
      if (i + 15 <= events.size() &&
          std::equal(patch.writes.begin(), patch.writes.end(), events.begin() + static_cast<std::ptrdiff_t>(i))) {
        // An FM effect is dated by its last register write and has no length yet. Skipping 14
        // events, plus the loop's ++i, passes the whole patch.
        found.push_back({patch.name, times[i + 14], times[i + 14]});
        i += 14;
        break;
      }
    }
  }
  // Effects that follow each other within kJoin_s are one (a shot and its result, the
  // squares of a ship); a name repeated at once is counted ("fm 3 Choose x17").
  std::vector<Effect> effects;
  std::vector<std::pair<std::string, int>> parts;
  double lastStart = -1;
  const auto name = [&parts] {
    std::string text;
    for (const auto& [part, count] : parts) {
      text += (text.empty() ? "" : " + ") + part + (count > 1 ? " x" + std::to_string(count) : "");
    }
    return text;
  };
  for (const Effect& e : found) {
    // Compares with the previous sound, not the first of the group, so starts at 0.00, 0.02 and
    // 0.04 s all join.
    if (!effects.empty() && e.start_s - lastStart < kJoin_s) {
      // Only neighbours are counted together: A, A, B, A reads "A x2 + B + A".
      if (parts.back().first == e.name) {
        ++parts.back().second;
      } else {
        parts.emplace_back(e.name, 1);
      }
      effects.back().end_s = std::max(effects.back().end_s, e.end_s);
    } else {
      effects.push_back(e);
      parts = {{e.name, 1}};
    }
    effects.back().name = name();
    lastStart = e.start_s;
  }
  return effects;
}

// A play while a song is playing closes the old span and opens a new one at the same time. A new
// span gets runEnd_s as its end, which stands if no stop follows. The loaded name persists, so
// playing again needs no new load.
std::vector<SongSpan> songSpans(const std::vector<std::string>& trace, double runEnd_s) {
  std::vector<SongSpan> spans;
  std::string loaded;
  bool playing = false;
  for (const std::string& line : trace) {
    double t = 0;
    std::string event;
    if (!splitLine(line, t, event)) continue;
    if (startsWith(event, "midi load ")) {
      loaded = event.substr(10);
      const size_t slash = loaded.find_last_of("\\/");
      if (slash != std::string::npos) loaded.erase(0, slash + 1);
    } else if (event == "midi play" || event == "midi stop") {
      if (playing) spans.back().end_s = t;
      playing = event == "midi play";
      if (playing) spans.push_back({loaded, t, runEnd_s});
    }
  }
  return spans;
}

std::vector<EffectOverMusic> effectsOverMusic(const Frames& mix, const Frames& effectsAlone,
                                              const std::vector<std::string>& trace,
                                              const std::filesystem::path& gameFolder) {
  const Frames musicAlone = difference(mix, effectsAlone);
  const Loudness effects(effectsAlone);
  const Loudness music(musicAlone);
  const std::vector<Effect> found = findEffects(trace, gameFolder);
  const std::vector<SongSpan> spans = songSpans(trace, effects.seconds());
  std::vector<EffectOverMusic> rows;
  for (size_t k = 0; k < found.size(); ++k) {
    EffectOverMusic row;
    row.effect = found[k];
    // The effect's stretch: up to the next effect and at most the short-term window, cut
    // where it has fallen for good 20 dB under its loudest 10 ms.
    const double start = found[k].start_s;
    double limit = std::min(start + kShortTerm_s, effects.seconds());
    if (k + 1 < found.size()) limit = std::min(limit, found[k + 1].start_s);
    // Whole 10 ms steps from the one the effect starts in to the last before the limit.
    const auto step = [](double s) { return static_cast<size_t>(s / Loudness::kStep_s); };
    const auto stepPower = [&](size_t i) {
      return toPower(
          effects.mean(static_cast<double>(i) * Loudness::kStep_s, static_cast<double>(i + 1) * Loudness::kStep_s));
    };
    double loudest = 0;
    // Finds the loudest step first, since the floor depends on it. A start of 1.234 s falls in
    // step 123.
    for (size_t i = step(start); i < step(limit); ++i) loudest = std::max(loudest, stepPower(i));
    size_t last = step(start);
    // The scan runs on to the limit, so a quiet gap inside an effect does not end it. If the limit
    // is in the starting step, that one step is still measured.
    for (size_t i = step(start); i < step(limit); ++i) {
      if (stepPower(i) >= loudest * kEffectFloor) last = i;
    }
    const double end = static_cast<double>(last + 1) * Loudness::kStep_s;
    row.effect.end_s = end;
    row.effect_lufs = effects.mean(static_cast<double>(step(start)) * Loudness::kStep_s, end);
    for (const SongSpan& span : spans) {
      // Start inclusive, end exclusive: an effect exactly at a song change belongs to the new
      // song.
      if (span.start_s <= start && start < span.end_s) {
        row.song = span.song;
        row.music_lufs = music.integrated(span.start_s, span.end_s);
      }
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace vostrakane::mix
