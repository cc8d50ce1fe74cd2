#pragma once
// The project's score language, read into the MIDI events of each part (make_song writes
// them as a Standard MIDI File, format 1, 480 pulses a quarter note). A score:
//
//   # a comment (a # that starts a word)
//   tempo 116                       quarter notes a minute
//   meter 4                         quarter notes a bar (bar lines are checked)
//   part Trumpet program 56 channel 1 volume 100 pan 64
//   | G4:8. G4:16 C5:4 E5:4~ E5:4 G5:4 | ...
//
// A part's notes follow its "part" line, over as many lines as it needs. A note is a
// pitch (C4 is middle C, with # or b: F#3, Bb2; or a MIDI key number, for the drums on
// channel 10), several pitches joined by + for a chord, or r for a rest, then :LENGTH
// (1 whole, 2, 4, 8, 16, 32; t for a triplet, . for dotted). A note without a length takes
// the one before. vNN sets the velocity of the notes that follow; [ ... ]N repeats what
// it encloses N times. Programs are General MIDI numbers counted from 0. Every part must
// last as long as the others; each track ends exactly there, so the song loops cleanly.
//
// A note sounds for 9/10 of its length, so that repeated notes stay apart (a drum for a
// sixteenth at most). A ~ at the end of a note holds it to the next one: it sounds its
// whole length, and a pitch the next note has too goes on sounding, not struck again
// (a tie); the others end where the next note begins (legato). So "C4+E4+G4:1~ C4+E4+A4"
// holds C4 and E4 for two bars. A rest cannot be held.

#include <istream>
#include <string>
#include <vector>

namespace vostrakane::score {

constexpr int kPpqn = 480;

struct Event {
  int tick = 0;
  int order = 0;  // note-offs before note-ons at the same tick
  int status = 0;
  int data1 = 0;
  int data2 = 0;
  bool operator==(const Event&) const = default;
};

struct Part {
  std::string name;
  int program = 0;
  int channel = 1;
  int volume = 100;
  int pan = 64;
  std::vector<Event> notes;  // note-ons and note-offs in time order
};

struct Song {
  int tempo = 120;
  int meter = 4;
  int length = 0;  // pulses, the same for every part
  std::vector<Part> parts;
};

struct ScoreError {
  int line = 0;
  std::string message;
};

// Reads a whole score; a fault in it is a ScoreError with its line.
Song readScore(std::istream& in);

}  // namespace vostrakane::score
