#pragma once
// Loudness of the game's sound, from headless recordings (interleaved stereo 16-bit at
// 48 kHz) and their traces: the songs, the effects over the music under them, the peak of
// a whole game. Loudness is K-weighted as EBU R 128 defines it, through libebur128, in
// LUFS; differences are in LU.
//
//   - A song's loudness is its integrated loudness (gated) over the stretch it plays.
//   - An effect's loudness is its short-term loudness over its own length (every effect
//     is shorter than the 3 s window): the mean K-weighted power from its start to where
//     it falls for good 20 dB under its loudest 10 ms, or to the next effect. It is taken
//     from a recording of the same run without music, so the music does not count in it.
//   - The music under an effect is the integrated loudness of the song that plays at the
//     effect's start, over that song's stretch, in the run's music alone: the recording
//     with music less the one without (the mix is a plain sum).
//   - Effects that start within 30 ms of each other (an FM shot and its hit) are one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vostrakane::mix {

constexpr int kRate_hz = 48000;

// A recording: interleaved stereo 16-bit frames at kRate_hz.
using Frames = std::vector<int16_t>;

// Reads a recording the headless runner wrote; throws std::runtime_error.
Frames readWav(const std::filesystem::path& file);
// Reads a trace ("t=SECONDS event" lines); throws std::runtime_error.
std::vector<std::string> readTrace(const std::filesystem::path& file);

// The K-weighted power of a recording in 10 ms steps, and loudness over stretches of it.
// It keeps a reference to the frames, which must outlive it.
class Loudness {
 public:
  explicit Loudness(const Frames& frames);
  // Mean power from one time to another as loudness (no gate): -inf for silence.
  double mean(double from_s, double to_s) const;
  // The loudest 3 s window (short-term loudness) that starts in the stretch.
  double maxShortTerm(double from_s, double to_s) const;
  // Integrated loudness over a stretch (gated as EBU R 128 says).
  double integrated(double from_s, double to_s) const;
  double seconds() const { return static_cast<double>(power_.size()) * kStep_s; }

  static constexpr double kStep_s = 0.01;

 private:
  std::vector<double> power_;  // mean K-weighted power of each 10 ms, channels summed
  const Frames& frames_;
};

// The music less the effects, sample by sample.
Frames difference(const Frames& mix, const Frames& effectsAlone);

struct Peak {
  double dbfs = -1e9;  // the largest sample magnitude, relative to full scale
  size_t clipped = 0;  // samples at full scale
};
Peak peakOf(const Frames& frames);

// An effect as the trace shows it: "menu1.wav", "fm 2 Move and shot", or several of them
// joined by " + ".
struct Effect {
  std::string name;
  double start_s = 0;
  double end_s = 0;  // the end of its stretch in the trace (the card's speaker off, or the next effect)
};
// The effects of a run, named from the game folder's WAV files and instrument bank.
std::vector<Effect> findEffects(const std::vector<std::string>& trace, const std::filesystem::path& gameFolder);

// A song's stretch: from its play to its stop (or the end of the run).
struct SongSpan {
  std::string song;  // "rock2.mid"
  double start_s = 0;
  double end_s = 0;
};
std::vector<SongSpan> songSpans(const std::vector<std::string>& trace, double runEnd_s);

struct EffectOverMusic {
  Effect effect;
  double effect_lufs = 0;
  std::string song;  // empty when no song plays under the effect
  double music_lufs = 0;
  double margin_lu() const { return effect_lufs - music_lufs; }
};
// Every effect of a run over the music under it. `mix` and `effectsAlone` are two
// recordings of the same script, with the music and without.
std::vector<EffectOverMusic> effectsOverMusic(const Frames& mix, const Frames& effectsAlone,
                                              const std::vector<std::string>& trace,
                                              const std::filesystem::path& gameFolder);

}  // namespace vostrakane::mix
