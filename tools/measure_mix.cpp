// measure_mix: the loudness table of the game's sound, from headless recordings (see
// mix_measure.h for what is measured, and scripts/measure_mix.sh for the runs).
//
//   measure_mix effects GAME MIX.wav MIX.trace ALONE.wav ALONE.trace
//       every effect of a run over the music under it, and the run's peak; MIX and ALONE
//       are the same script recorded with the music and without it
//   measure_mix songs GAME SONGS.wav SONGS.trace
//       each song's integrated and loudest short-term loudness over its first loop, and
//       the deepest dip of its level at a bar line
//   measure_mix parts GAME SONG A.wav A.trace B.wav B.trace
//       the integrated loudness of the first loop of SONG in each recording, and A over B
//       (a song's parts recorded apart: its lead alone and its band alone)
//
// GAME is the game folder the runs used (its effects and bank name the effects).

#include <glib.h>  // before smf.h, which includes it inside extern "C"
#include <smf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "mix_measure.h"

namespace {

using namespace vostrakane::mix;

struct SongTiming {
  double loop_s = 0;
  double bar_s = 0;
};

SongTiming songTiming(const std::filesystem::path& midi) {
  smf_t* smf = smf_load(midi.c_str());
  if (smf == nullptr) throw std::runtime_error("cannot read " + midi.string());
  SongTiming timing;
  timing.loop_s = smf_get_length_seconds(smf);
  smf_tempo_t* tempo = smf_get_tempo_by_number(smf, 0);
  if (tempo != nullptr) timing.bar_s = tempo->numerator * tempo->microseconds_per_quarter_note / 1e6;
  smf_delete(smf);
  return timing;
}

// The deepest fall of the level at a bar line: the level from 0.3 bar to 0.15 bar
// before it over the quietest 50 ms from there to 0.05 bar after it.
double deepestDip(const Loudness& level, double start_s, double end_s, double bar_s) {
  double deepest = 0;
  for (double bar = start_s + bar_s; bar + 0.05 * bar_s < end_s; bar += bar_s) {
    const double held = level.mean(bar - 0.3 * bar_s, bar - 0.15 * bar_s);
    double quietest = held;
    for (double t = bar - 0.15 * bar_s; t < bar + 0.05 * bar_s; t += Loudness::kStep_s) {
      quietest = std::min(quietest, level.mean(t, t + 0.05));
    }
    if (std::isfinite(held)) deepest = std::max(deepest, held - quietest);
  }
  return deepest;
}

int effectsTable(const std::filesystem::path& game, const Frames& mix, const std::vector<std::string>& mixTrace,
                 const Frames& alone, const std::vector<std::string>& aloneTrace) {
  const auto a = findEffects(mixTrace, game);
  const auto b = findEffects(aloneTrace, game);
  bool same = a.size() == b.size();
  for (size_t i = 0; same && i < a.size(); ++i) same = a[i].name == b[i].name && a[i].start_s == b[i].start_s;
  if (!same) throw std::runtime_error("the two runs did not play the same effects at the same times");
  struct Range {
    double low = 1e9, high = -1e9, music = 0, effect = -1e9;
    int count = 0;
  };
  std::map<std::pair<std::string, std::string>, Range> rows;
  for (const EffectOverMusic& row : effectsOverMusic(mix, alone, mixTrace, game)) {
    Range& r = rows[{row.effect.name, row.song.empty() ? "(none)" : row.song}];
    r.low = std::min(r.low, row.margin_lu());
    r.high = std::max(r.high, row.margin_lu());
    r.effect = std::max(r.effect, row.effect_lufs);
    r.music = row.music_lufs;
    ++r.count;
  }
  std::printf("| effect | times | under | effect, LUFS | music, LUFS | effect over music, LU |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const auto& [key, r] : rows) {
    if (key.second == "(none)") {
      std::printf("| %s | %d | (no music) | %.1f | | |\n", key.first.c_str(), r.count, r.effect);
    } else if (r.high - r.low < 0.05) {
      std::printf("| %s | %d | %s | %.1f | %.1f | %.1f |\n", key.first.c_str(), r.count, key.second.c_str(), r.effect,
                  r.music, r.low);
    } else {
      std::printf("| %s | %d | %s | %.1f | %.1f | %.1f to %.1f |\n", key.first.c_str(), r.count, key.second.c_str(),
                  r.effect, r.music, r.low, r.high);
    }
  }
  const Peak peak = peakOf(mix);
  std::printf("\nwhole run: peak %.2f dBFS, %zu clipped samples\n", peak.dbfs, peak.clipped);
  return 0;
}

int songsTable(const std::filesystem::path& game, const Frames& frames, const std::vector<std::string>& trace) {
  const Loudness level(frames);
  std::printf(
      "| song | loop, s | integrated, LUFS | loudest short-term, LUFS | peak, dBFS | deepest dip at a bar line, dB "
      "|\n");
  std::printf("|---|---|---|---|---|---|\n");
  std::map<std::string, bool> done;
  for (const SongSpan& span : songSpans(trace, level.seconds())) {
    if (done[span.song]) continue;
    done[span.song] = true;
    const SongTiming timing = songTiming(game / "sndlab" / span.song);
    const double end = std::min(span.end_s, span.start_s + timing.loop_s);
    if (end - span.start_s < timing.loop_s - 0.05) {
      std::fprintf(stderr, "measure_mix: %s played %.1f s of its %.1f s loop\n", span.song.c_str(), end - span.start_s,
                   timing.loop_s);
    }
    const size_t first = static_cast<size_t>(span.start_s * kRate_hz) * 2;
    const size_t last = std::min(frames.size(), static_cast<size_t>(end * kRate_hz) * 2);
    const Peak peak = peakOf(Frames(frames.begin() + static_cast<std::ptrdiff_t>(first),
                                    frames.begin() + static_cast<std::ptrdiff_t>(last)));
    std::printf("| %s | %.1f | %.1f | %.1f | %.1f | %.1f |\n", span.song.c_str(), timing.loop_s,
                level.integrated(span.start_s, end), level.maxShortTerm(span.start_s, end), peak.dbfs,
                deepestDip(level, span.start_s, end, timing.bar_s));
  }
  return 0;
}

// The first loop of one song in each of two recordings.
int partsLine(const std::filesystem::path& game, const std::string& song, const Frames& a,
              const std::vector<std::string>& aTrace, const Frames& b, const std::vector<std::string>& bTrace) {
  const double loop_s = songTiming(game / "sndlab" / song).loop_s;
  const auto firstLoop = [&](const Frames& frames, const std::vector<std::string>& trace) {
    const Loudness level(frames);
    for (const SongSpan& span : songSpans(trace, level.seconds())) {
      if (span.song == song) return level.integrated(span.start_s, std::min(span.end_s, span.start_s + loop_s));
    }
    throw std::runtime_error("a recording without " + song);
  };
  const double ia = firstLoop(a, aTrace);
  const double ib = firstLoop(b, bTrace);
  std::printf("%s: %.1f LUFS over %.1f LUFS: %+.1f LU\n", song.c_str(), ia, ib, ia - ib);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "effects" && argc == 7) {
      return effectsTable(argv[2], readWav(argv[3]), readTrace(argv[4]), readWav(argv[5]), readTrace(argv[6]));
    }
    if (mode == "songs" && argc == 5) return songsTable(argv[2], readWav(argv[3]), readTrace(argv[4]));
    if (mode == "parts" && argc == 8) {
      return partsLine(argv[2], argv[3], readWav(argv[4]), readTrace(argv[5]), readWav(argv[6]), readTrace(argv[7]));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "measure_mix: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: measure_mix effects GAME MIX.wav MIX.trace ALONE.wav ALONE.trace\n"
               "       measure_mix songs GAME SONGS.wav SONGS.trace\n"
               "       measure_mix parts GAME SONG A.wav A.trace B.wav B.trace\n");
  return 2;
}
