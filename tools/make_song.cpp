// make_song SCORE MIDI
//
// Makes a Standard MIDI File (format 1, 480 pulses a quarter note) from a score in the
// project's text form, with libsmf. The score:
//
//   # a comment (a # that starts a word)
//   tempo 116                       quarter notes a minute
//   meter 4                         quarter notes a bar (bar lines are checked)
//   part Trumpet program 56 channel 1 volume 100 pan 64
//   | G4:8. G4:16 C5:4 E5:4 G5:4 | ...
//
// A part's notes follow its "part" line, over as many lines as it needs. A note is a
// pitch (C4 is middle C, with # or b: F#3, Bb2; or a MIDI key number, for the drums on
// channel 10), several pitches joined by + for a chord, or r for a rest, then :LENGTH
// (1 whole, 2, 4, 8, 16, 32; t for a triplet, . for dotted). A note without a length takes
// the one before. vNN sets the velocity of the notes that follow; [ ... ]N repeats what
// it encloses N times. Programs are General MIDI numbers counted from 0. Every part must
// last as long as the others; each track ends exactly there, so the song loops cleanly.

#include <glib.h>  // before smf.h, which includes it inside extern "C"
#include <smf.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPpqn = 480;

struct Token {
  std::string text;
  int line = 0;
};

struct Part {
  std::string name;
  int program = 0;
  int channel = 1;
  int volume = 100;
  int pan = 64;
  std::vector<Token> tokens;
};

struct Event {
  int tick = 0;
  int order = 0;  // note-offs before note-ons at the same tick
  int status = 0;
  int data1 = 0;
  int data2 = 0;
};

struct ScoreError {
  int line = 0;
  std::string message;
};

int pitchOf(const std::string& text, int line) {
  if (text.empty()) throw ScoreError{line, "empty pitch"};
  if (std::isdigit(static_cast<unsigned char>(text[0]))) {
    const int key = std::stoi(text);
    if (key < 0 || key > 127) throw ScoreError{line, "key number outside 0..127: " + text};
    return key;
  }
  static const std::map<char, int> kSteps = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
  const auto step = kSteps.find(text[0]);
  if (step == kSteps.end()) throw ScoreError{line, "not a pitch: " + text};
  size_t at = 1;
  int semitone = step->second;
  if (at < text.size() && text[at] == '#') {
    ++semitone;
    ++at;
  } else if (at < text.size() && text[at] == 'b') {
    --semitone;
    ++at;
  }
  if (at >= text.size()) throw ScoreError{line, "a pitch needs its octave: " + text};
  const int octave = std::stoi(text.substr(at));
  const int key = 12 * (octave + 1) + semitone;
  if (key < 0 || key > 127) throw ScoreError{line, "pitch out of range: " + text};
  return key;
}

int lengthOf(const std::string& text, int line) {
  size_t end = 0;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  if (end == 0) throw ScoreError{line, "not a length: " + text};
  const int value = std::stoi(text.substr(0, end));
  if (value != 1 && value != 2 && value != 4 && value != 8 && value != 16 && value != 32) {
    throw ScoreError{line, "a length is 1, 2, 4, 8, 16 or 32: " + text};
  }
  int pulses = 4 * kPpqn / value;
  for (size_t i = end; i < text.size(); ++i) {
    if (text[i] == 't') {
      pulses = pulses * 2 / 3;
    } else if (text[i] == '.') {
      pulses = pulses * 3 / 2;
    } else {
      throw ScoreError{line, "not a length: " + text};
    }
  }
  return pulses;
}

// Expands a part's tokens into note events; returns the part's length in pulses.
class PartReader {
 public:
  PartReader(const Part& part, int barPulses) : part_(part), bar_(barPulses) {}

  int read(std::vector<Event>& events) {
    size_t at = 0;
    readGroup(at, events, false);
    if (sinceBar_ != 0 && sawBar_) throw ScoreError{lastLine_, part_.name + ": the last bar is not whole"};
    return tick_;
  }

 private:
  void readGroup(size_t& at, std::vector<Event>& events, bool inGroup) {
    while (at < part_.tokens.size()) {
      const Token& token = part_.tokens[at];
      lastLine_ = token.line;
      if (token.text[0] == ']') {
        if (!inGroup) throw ScoreError{token.line, "] without ["};
        return;
      }
      if (token.text == "[") {
        const size_t start = ++at;
        int times = 1;
        for (int pass = 0; pass < times; ++pass) {
          at = start;
          readGroup(at, events, true);
          if (at >= part_.tokens.size()) throw ScoreError{token.line, "[ without ]"};
          const std::string& close = part_.tokens[at].text;
          times = close.size() > 1 ? std::stoi(close.substr(1)) : 2;
          if (times < 1) throw ScoreError{part_.tokens[at].line, "a repeat needs a count of at least 1"};
        }
        ++at;
        continue;
      }
      ++at;
      if (token.text == "|") {
        if (sinceBar_ != bar_ && sinceBar_ != 0) {  // a line may open with a bar line
          throw ScoreError{token.line, part_.name + ": a bar of " + std::to_string(sinceBar_) + " pulses, not " +
                                           std::to_string(bar_)};
        }
        sinceBar_ = 0;
        sawBar_ = true;
        continue;
      }
      if (token.text[0] == 'v' && token.text.size() > 1 && std::isdigit(static_cast<unsigned char>(token.text[1]))) {
        velocity_ = std::clamp(std::stoi(token.text.substr(1)), 1, 127);
        continue;
      }
      note(token, events);
    }
    if (inGroup) return;
  }

  void note(const Token& token, std::vector<Event>& events) {
    const size_t colon = token.text.find(':');
    const std::string pitches = token.text.substr(0, colon);
    if (colon != std::string::npos) length_ = lengthOf(token.text.substr(colon + 1), token.line);
    if (length_ == 0) throw ScoreError{token.line, "the first note needs a length"};
    const bool drums = part_.channel == 10;
    const int sounding = drums ? std::min(length_, kPpqn / 4) : length_ * 9 / 10;
    const int channel = part_.channel - 1;
    if (pitches != "r") {
      std::stringstream keys(pitches);
      for (std::string key; std::getline(keys, key, '+');) {
        const int k = pitchOf(key, token.line);
        events.push_back(Event{tick_, 1, 0x90 | channel, k, velocity_});
        events.push_back(Event{tick_ + sounding, 0, 0x80 | channel, k, 0});
      }
    }
    tick_ += length_;
    sinceBar_ += length_;
  }

  const Part& part_;
  int bar_;
  int tick_ = 0;
  int sinceBar_ = 0;
  bool sawBar_ = false;
  int length_ = 0;
  int velocity_ = 96;
  int lastLine_ = 0;
};

void addEvent(smf_track_t* track, const Event& e) {
  smf_event_t* event = (e.status & 0xF0) == 0xC0 ? smf_event_new_from_bytes(e.status, e.data1, -1)
                                                 : smf_event_new_from_bytes(e.status, e.data1, e.data2);
  smf_track_add_event_pulses(track, event, e.tick);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_song SCORE MIDI\n");
    return 2;
  }
  const std::string scoreFile = argv[1];
  std::ifstream in(scoreFile);
  if (!in) {
    std::fprintf(stderr, "make_song: cannot read %s\n", scoreFile.c_str());
    return 1;
  }
  int tempo = 120;
  int meter = 4;
  std::vector<Part> parts;
  try {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      // A comment starts with a # at the start of a word (F#3 is a pitch).
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
          line.erase(i);
          break;
        }
      }
      std::istringstream words(line);
      std::string first;
      if (!(words >> first)) continue;
      if (first == "tempo") {
        words >> tempo;
        if (tempo < 20 || tempo > 300) throw ScoreError{number, "a tempo of 20 to 300"};
      } else if (first == "meter") {
        words >> meter;
        if (meter < 1 || meter > 12) throw ScoreError{number, "a meter of 1 to 12 quarter notes"};
      } else if (first == "part") {
        Part part;
        words >> part.name;
        for (std::string key; words >> key;) {
          int value = 0;
          if (!(words >> value)) throw ScoreError{number, "\"" + key + "\" needs a number"};
          if (key == "program" && value >= 0 && value <= 127) {
            part.program = value;
          } else if (key == "channel" && value >= 1 && value <= 16) {
            part.channel = value;
          } else if (key == "volume" && value >= 0 && value <= 127) {
            part.volume = value;
          } else if (key == "pan" && value >= 0 && value <= 127) {
            part.pan = value;
          } else {
            throw ScoreError{number, "bad part setting: " + key};
          }
        }
        parts.push_back(part);
      } else {
        if (parts.empty()) throw ScoreError{number, "notes before the first part"};
        words.clear();
        words.str(line);
        for (std::string token; words >> token;) parts.back().tokens.push_back(Token{token, number});
      }
    }
    if (parts.empty()) throw ScoreError{number, "no parts"};

    smf_t* smf = smf_new();
    if (smf_set_ppqn(smf, kPpqn) != 0) throw ScoreError{0, "libsmf refused the resolution"};
    smf_track_t* conductor = smf_track_new();
    smf_add_track(smf, conductor);
    const int usPerQuarter = 60'000'000 / tempo;
    unsigned char tempoEvent[] = {0xFF,
                                  0x51,
                                  0x03,
                                  static_cast<unsigned char>(usPerQuarter >> 16),
                                  static_cast<unsigned char>(usPerQuarter >> 8),
                                  static_cast<unsigned char>(usPerQuarter)};
    smf_track_add_event_pulses(conductor, smf_event_new_from_pointer(tempoEvent, sizeof tempoEvent), 0);
    unsigned char meterEvent[] = {0xFF, 0x58, 0x04, static_cast<unsigned char>(meter), 2, 24, 8};
    smf_track_add_event_pulses(conductor, smf_event_new_from_pointer(meterEvent, sizeof meterEvent), 0);

    int songLength = -1;
    std::vector<smf_track_t*> tracks;
    for (const Part& part : parts) {
      std::vector<Event> events;
      const int length = PartReader(part, meter * kPpqn).read(events);
      if (songLength >= 0 && length != songLength) {
        throw ScoreError{
            part.tokens.empty() ? 0 : part.tokens.back().line,
            part.name + " lasts " + std::to_string(length) + " pulses, the song " + std::to_string(songLength)};
      }
      songLength = length;
      std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
      });
      smf_track_t* track = smf_track_new();
      smf_add_track(smf, track);
      smf_track_add_event_pulses(track, smf_event_new_textual(0x03, part.name.c_str()), 0);
      const int channel = part.channel - 1;
      if (part.channel != 10) addEvent(track, Event{0, 0, 0xC0 | channel, part.program, 0});
      addEvent(track, Event{0, 0, 0xB0 | channel, 7, part.volume});
      addEvent(track, Event{0, 0, 0xB0 | channel, 10, part.pan});
      for (const Event& e : events) addEvent(track, e);
      tracks.push_back(track);
    }
    if (songLength <= 0) throw ScoreError{0, "the song has no length"};
    if (smf_track_add_eot_pulses(conductor, songLength) != 0) throw ScoreError{0, "cannot end the conductor track"};
    for (smf_track_t* track : tracks) {
      if (smf_track_add_eot_pulses(track, songLength) != 0) throw ScoreError{0, "a note sounds past the end"};
    }
    if (smf_save(smf, argv[2]) != 0) {
      smf_delete(smf);
      std::fprintf(stderr, "make_song: cannot write %s\n", argv[2]);
      return 1;
    }
    smf_delete(smf);
  } catch (const ScoreError& e) {
    std::fprintf(stderr, "make_song: %s:%d: %s\n", scoreFile.c_str(), e.line, e.message.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_song: %s: %s\n", scoreFile.c_str(), e.what());
    return 1;
  }
  return 0;
}
