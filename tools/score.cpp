/*
 * Reads a score written as text and turns it into a Song whose parts hold note-on and note-off
 * events timed in pulses. readScore first goes through the whole text, taking tempo, meter and
 * part headers and storing other lines as tokens of the latest part. Then a PartReader for each
 * part expands the tokens, so a meter given below the parts still sets their bars. The reader
 * carries tick, length, velocity and held keys from token to token, also through repeats, so
 * tokens must be read in order. Breaches of the score's rules throw ScoreError with a line number.
 */
#include "score.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace vostrakane::score {
namespace {

// Keeps its source line because expansion happens after the text is read, and errors must still
// point into it.
struct Token {
  std::string text;
  int line = 0;
};

struct PartText {
  Part part;
  std::vector<Token> tokens;
};

// Accepts a bare key number or a letter, an optional # or b, and an octave. C4 is 12 * (4 + 1) + 0
// = 60 and Bb3 is 12 * 4 + 10 = 58. Accidentals may cross the octave: Cb4 is 59. The range is
// checked after the accidental is applied.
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

// Turns a note value into pulses, with kPpqn to a quarter note. Suffixes apply from left to right:
// "8" is half of kPpqn, "8t" a third of it and "8." three quarters. Integer division drops
// remainders.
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
  // Keeps a reference to the part text, which must outlive the reader. The state is never reset,
  // so a reader serves for one read.
  PartReader(const PartText& text, int barPulses) : text_(text), bar_(barPulses) {}

  int read(std::vector<Event>& events) {
    size_t at = 0;
    readGroup(at, events, false);
    // Bars are checked just in parts that use bar lines; a part without them may have any length.
    if (sinceBar_ != 0 && sawBar_) throw ScoreError{lastLine_, text_.part.name + ": the last bar is not whole"};
    // With no keys to go on with, notes still held at the end of the part are ended here.
    endHeld(events, {});
    return tick_;
  }

 private:
  // Reads tokens up to the end or to a closing bracket, and calls itself for nested groups. On
  // return from a group, at still points to the bracket, so the caller can read the repeat count
  // from it.
  void readGroup(size_t& at, std::vector<Event>& events, bool inGroup) {
    while (at < text_.tokens.size()) {
      const Token& token = text_.tokens[at];
      lastLine_ = token.line;
      if (token.text[0] == ']') {
        if (!inGroup) throw ScoreError{token.line, "] without ["};
        return;
      }
      if (token.text == "[") {
        const size_t start = ++at;
        // The count stands after the group, so the first pass runs before it is known. "]3" then
        // raises times to 3, which gives two more passes from start; a plain "]" means 2.
        int times = 1;
        for (int pass = 0; pass < times; ++pass) {
          at = start;
          readGroup(at, events, true);
          if (at >= text_.tokens.size()) throw ScoreError{token.line, "[ without ]"};
          const std::string& close = text_.tokens[at].text;
          times = close.size() > 1 ? std::stoi(close.substr(1)) : 2;
          if (times < 1) throw ScoreError{text_.tokens[at].line, "a repeat needs a count of at least 1"};
        }
        ++at;
        continue;
      }
      ++at;
      if (token.text == "|") {
        if (sinceBar_ != bar_ && sinceBar_ != 0) {  // a line may open with a bar line
          throw ScoreError{token.line, text_.part.name + ": a bar of " + std::to_string(sinceBar_) + " pulses, not " +
                                           std::to_string(bar_)};
        }
        sinceBar_ = 0;
        sawBar_ = true;
        continue;
      }
      if (token.text[0] == 'v' && token.text.size() > 1 && std::isdigit(static_cast<unsigned char>(token.text[1]))) {
        // Holds for the following notes until changed. The lower bound is 1 because a MIDI note-on
        // with velocity 0 means note-off.
        velocity_ = std::clamp(std::stoi(token.text.substr(1)), 1, 127);
        continue;
      }
      note(token, events);
    }
  }

  // Ends the held pitches that `keys` does not go on with, at the current tick; returns
  // those it goes on with.
  std::vector<int> endHeld(std::vector<Event>& events, const std::vector<int>& keys) {
    std::vector<int> goingOn;
    for (const int k : held_) {
      if (std::find(keys.begin(), keys.end(), k) != keys.end()) {
        goingOn.push_back(k);
      } else {
        // Order 0 places this before a note-on at the same tick when the part is sorted.
        events.push_back(Event{tick_, 0, 0x80 | channel(), k, 0});
      }
    }
    // Cleared even for the keys that go on: note() either holds them again or gives them their
    // note-off.
    held_.clear();
    return goingOn;
  }

  // Scores count channels from 1, MIDI status bytes from 0: channel 10 gives a note-on of 0x99.
  int channel() const { return text_.part.channel - 1; }

  // Handles one note, chord or rest. With "C4:4~ C4" the first token starts the key and holds it;
  // the second finds it going on, adds no note-on, and ends it nine tenths into its own quarter.
  void note(const Token& token, std::vector<Event>& events) {
    std::string text = token.text;
    const bool hold = text.back() == '~';
    if (hold) text.pop_back();
    const size_t colon = text.find(':');
    const std::string pitches = text.substr(0, colon);
    // A token without a length keeps the last one given.
    if (colon != std::string::npos) length_ = lengthOf(text.substr(colon + 1), token.line);
    if (length_ == 0) throw ScoreError{token.line, "the first note needs a length"};
    const bool drums = text_.part.channel == 10;
    // Drum notes end after at most a sixteenth, other notes after nine tenths of their length,
    // which leaves a gap before the next. For a held note this value goes unused, since its end
    // comes from a later token.
    const int sounding = hold ? length_ : drums ? std::min(length_, kPpqn / 4) : length_ * 9 / 10;
    std::vector<int> keys;
    if (pitches.empty()) throw ScoreError{token.line, "empty pitch"};
    if (pitches == "r") {
      if (hold) throw ScoreError{token.line, "a rest cannot be held: " + token.text};
    } else {
      std::stringstream list(pitches);
      for (std::string key; std::getline(list, key, '+');) keys.push_back(pitchOf(key, token.line));
    }
    // Runs for rests too: their empty key list ends whatever was held.
    const std::vector<int> goingOn = endHeld(events, keys);
    for (const int k : keys) {
      if (std::find(goingOn.begin(), goingOn.end(), k) == goingOn.end()) {
        events.push_back(Event{tick_, 1, 0x90 | channel(), k, velocity_});
      }
      if (hold) {
        held_.push_back(k);
      } else {
        events.push_back(Event{tick_ + sounding, 0, 0x80 | channel(), k, 0});
      }
    }
    // Time moves by the full length, not the sounding part, so bars add up exactly.
    tick_ += length_;
    sinceBar_ += length_;
  }

  const PartText& text_;
  int bar_;
  int tick_ = 0;
  int sinceBar_ = 0;
  bool sawBar_ = false;
  int length_ = 0;
  int velocity_ = 96;
  int lastLine_ = 0;
  std::vector<int> held_;  // keys sounding into the next note
};

}  // namespace

Song readScore(std::istream& in) {
  Song song;
  std::vector<PartText> parts;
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
      words >> song.tempo;
      if (song.tempo < 20 || song.tempo > 300) throw ScoreError{number, "a tempo of 20 to 300"};
    } else if (first == "meter") {
      words >> song.meter;
      if (song.meter < 1 || song.meter > 12) throw ScoreError{number, "a meter of 1 to 12 quarter notes"};
    } else if (first == "part") {
      PartText text;
      Part& part = text.part;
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
          // Also reached by a known key whose value is out of range, such as "volume 200".
          throw ScoreError{number, "bad part setting: " + key};
        }
      }
      parts.push_back(text);
    } else {
      if (parts.empty()) throw ScoreError{number, "notes before the first part"};
      // Reading the first word may have hit the end of the stream; without clear() the reads below
      // would fail. str() rewinds the line so that its first word is taken as a token as well.
      words.clear();
      words.str(line);
      for (std::string token; words >> token;) parts.back().tokens.push_back(Token{token, number});
    }
  }
  if (parts.empty()) throw ScoreError{number, "no parts"};

  song.length = -1;
  for (const PartText& text : parts) {
    Part part = text.part;
    const int length = PartReader(text, song.meter * kPpqn).read(part.notes);
    // All parts must last equally long; the first one sets the length, with -1 meaning none yet.
    if (song.length >= 0 && length != song.length) {
      throw ScoreError{
          text.tokens.empty() ? 0 : text.tokens.back().line,
          part.name + " lasts " + std::to_string(length) + " pulses, the song " + std::to_string(song.length)};
    }
    song.length = length;
    // Needed because a note's end is stored before later starts, as in chords. Ends go before
    // starts at the same tick, so a repeated key is released before it sounds again; equal events
    // keep their written order.
    std::stable_sort(part.notes.begin(), part.notes.end(), [](const Event& a, const Event& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    song.parts.push_back(part);
  }
  if (song.length <= 0) throw ScoreError{0, "the song has no length"};
  return song;
}

}  // namespace vostrakane::score
