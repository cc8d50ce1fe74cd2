// Makes the digitized effects (8-bit PCM WAV files) from the parameters in
// data/effects.txt: make_effects PARAMETERS OUTPUT_FOLDER
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a text table of sound effects into WAV files. main reads the whole table first, building
// Effect records and attaching each layer line to the latest effect, and writes files only once
// every line has passed, so a bad line leaves the output folder untouched. writeEffect then sums
// an effect's layers into left and right buffers of doubles through renderLayer, scales the sum to
// the requested peak and stores it as unsigned 8-bit samples. The noise is seeded from the table,
// so the same parameters give the same sound.
constexpr double kPi = 3.14159265358979323846;

// The value given for `key`, else `fallback`.
double valueOr(const std::map<std::string, double>& values, const std::string& key, double fallback) {
  const auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

// The kind is "tone", "square" or "noise". Values hold only what the table gave; defaults are
// chosen where renderLayer reads them.
struct Layer {
  std::string kind;
  std::map<std::string, double> values;
  double get(const std::string& key, double fallback) const { return valueOr(values, key, fallback); }
};

struct Effect {
  std::string file;
  int rate = 11025;
  int channels = 1;
  double seconds = 0.1;
  double peak = 0.8;
  std::vector<Layer> layers;
};

// Reads the rest of a line as key=value words. A repeated key keeps its last value, and key names
// are not checked here: one that is not asked for has no effect.
bool parseValues(std::istringstream& words, std::map<std::string, double>& values, std::string& error) {
  std::string word;
  while (words >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) {
      error = "not key=value: " + word;
      return false;
    }
    // std::stod throws both for text that is no number, as in "level=", and for a value out of
    // range; both become an error message.
    try {
      values[word.substr(0, eq)] = std::stod(word.substr(eq + 1));
    } catch (...) {
      error = "not a number: " + word;
      return false;
    }
  }
  return true;
}

// A small deterministic generator for the noise layers.
struct Noise {
  uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat quickly, so only the upper 24 are used; dividing by
    // 2^23 maps them to -1 up to just below 1.
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

// One layer rendered into the two sides.
void renderLayer(const Effect& effect, const Layer& layer, std::vector<double>& left, std::vector<double>& right) {
  const double rate = effect.rate;
  const double start = layer.get("start", 0);
  // Without a length the layer lasts to the end of the effect.
  const double length = layer.get("length", effect.seconds - start);
  const double from = layer.get("from", 440);
  const double to = layer.get("to", from);
  // Levels matter only relative to the effect's other layers, as writeEffect rescales the sum.
  const double level = layer.get("level", 1);
  // At least one sample long, so that the division by attack below is never by zero.
  const double attack = std::max(layer.get("attack", 0.002), 1.0 / rate);
  const double decay = layer.get("decay", 0);
  const double pan = layer.get("pan", 0);
  const double wobble = layer.get("wobble", 0);
  const double wobbleHz = layer.get("wobbleHz", 0);
  constexpr double kFade = 0.004;
  Noise noise{static_cast<uint32_t>(layer.get("seed", 1)) * 2654435761u + 1};
  double phase = 0;
  double filtered = 0;
  const size_t first = static_cast<size_t>(start * rate);
  const size_t count = static_cast<size_t>(length * rate);
  // A layer that runs past the end of the effect is cut off there.
  for (size_t i = 0; i < count && first + i < left.size(); ++i) {
    const double t = i / rate;
    const double along = length > 0 ? t / length : 0;
    // Equal times give equal pitch ratios: from 440 to 880, the halfway point is 440 * 2^0.5,
    // about 622, not 660.
    const double frequency = from * std::pow(to / from, along);  // an even sweep in pitch
    double envelope = std::min(1.0, t / attack);
    // decay is the time to fall to a third: 1/3 after one decay, 1/9 after two.
    if (decay > 0) envelope *= std::exp(-t * std::log(3.0) / decay);
    // The last 4 ms of the layer's own length ramp down to zero, which avoids a click at the end.
    envelope *= std::min(1.0, (length - t) / kFade);
    // Swings the volume between 1 and 1 - wobble, starting at full: a wobble of 0.5 dips to half.
    if (wobble > 0) envelope *= 1.0 - wobble * 0.5 * (1.0 - std::cos(2 * kPi * wobbleHz * t));
    double v = 0;
    if (layer.kind == "noise") {
      // For noise the swept frequency is the cutoff of a one-pole low-pass filter, whose memory is
      // `filtered`.
      const double a = 1.0 - std::exp(-2 * kPi * frequency / rate);
      filtered += a * (noise.next() - filtered);
      v = filtered * 2.0;
    } else {
      // The phase is accumulated rather than computed from t, so the wave stays continuous while
      // the frequency sweeps.
      phase += 2 * kPi * frequency / rate;
      v = layer.kind == "square" ? (std::sin(phase) >= 0 ? 1.0 : -1.0) * 0.5 : std::sin(phase);
    }
    v *= level * envelope;
    // Panning only lowers the far side: a pan of 0.5 gives left 0.5 and right 1, and 0 leaves both
    // full.
    left[first + i] += v * std::min(1.0, 1.0 - pan);
    right[first + i] += v * std::min(1.0, 1.0 + pan);
  }
}

bool writeEffect(const Effect& effect, const std::string& folder) {
  const size_t frames = static_cast<size_t>(effect.seconds * effect.rate);
  std::vector<double> left(frames, 0.0);
  std::vector<double> right(frames, 0.0);
  for (const Layer& layer : effect.layers) renderLayer(effect, layer, left, right);
  // Starts just above zero so that a silent effect does not divide by zero.
  double loudest = 1e-9;
  for (size_t i = 0; i < frames; ++i) loudest = std::max({loudest, std::fabs(left[i]), std::fabs(right[i])});
  const double scale = effect.peak / loudest;
  std::vector<uint8_t> samples;
  for (size_t i = 0; i < frames; ++i) {
    const double sides[2] = {left[i], right[i]};
    for (int c = 0; c < effect.channels; ++c) {
      // Mono averages the sides, so a centred layer keeps its level; stereo interleaves left and
      // right.
      const double v = effect.channels == 1 ? (sides[0] + sides[1]) * 0.5 * scale : sides[c] * scale;
      // Silence is 128 in 8-bit WAV. A peak of 0.8 spans 128 ± 101.6, so 26 to 230.
      samples.push_back(static_cast<uint8_t>(std::lround(std::clamp(128.0 + v * 127.0, 1.0, 255.0))));
    }
  }
  std::ofstream out(folder + "/" + effect.file, std::ios::binary | std::ios::trunc);
  // WAV numbers are stored low byte first, whatever the byte order of the host.
  const auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  const auto put16 = [&](uint16_t v) {
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>(v >> 8));
  };
  const auto bytes = static_cast<uint32_t>(samples.size());
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36.
  put32(36 + bytes);
  out.write("WAVEfmt ", 8);
  put32(16);
  put16(1);  // PCM
  put16(static_cast<uint16_t>(effect.channels));
  put32(static_cast<uint32_t>(effect.rate));
  // Bytes a second, then bytes a frame; a sample is one byte, so no further factor is needed.
  put32(static_cast<uint32_t>(effect.rate * effect.channels));
  put16(static_cast<uint16_t>(effect.channels));
  put16(8);
  out.write("data", 4);
  put32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_effects PARAMETERS OUTPUT_FOLDER\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "make_effects: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<Effect> effects;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    std::map<std::string, double> values;
    std::string error;
    if (kind == "effect") {
      Effect effect;
      if (!(words >> effect.file) || !parseValues(words, values, error)) {
        // An empty error means parseValues never failed, so the file name was missing. The layer
        // branch below tells its two cases apart in the same way.
        std::cerr << argv[1] << ":" << number << ": " << (error.empty() ? "effect needs a file name" : error) << "\n";
        return 1;
      }
      effect.rate = static_cast<int>(valueOr(values, "rate", effect.rate));
      effect.channels = static_cast<int>(valueOr(values, "channels", effect.channels));
      effect.seconds = valueOr(values, "seconds", effect.seconds);
      effect.peak = valueOr(values, "peak", effect.peak);
      // Checked before any buffer is sized from these values: the limits allow at most 480000
      // frames.
      if (effect.rate < 1000 || effect.rate > 48000 || (effect.channels != 1 && effect.channels != 2) ||
          effect.seconds <= 0 || effect.seconds > 10 || effect.peak <= 0 || effect.peak > 1) {
        std::cerr << argv[1] << ":" << number << ": rate, channels, seconds or peak out of range\n";
        return 1;
      }
      effects.push_back(effect);
    } else if (kind == "tone" || kind == "square" || kind == "noise") {
      if (effects.empty() || !parseValues(words, values, error)) {
        std::cerr << argv[1] << ":" << number << ": " << (error.empty() ? "a layer before any effect" : error) << "\n";
        return 1;
      }
      effects.back().layers.push_back(Layer{kind, values});
    } else {
      std::cerr << argv[1] << ":" << number << ": unknown line " << kind << "\n";
      return 1;
    }
  }
  for (const Effect& effect : effects) {
    if (!writeEffect(effect, argv[2])) {
      std::cerr << "make_effects: cannot write " << effect.file << "\n";
      return 1;
    }
  }
  return 0;
}
