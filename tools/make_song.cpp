// make_song SCORE MIDI
//
// Makes a Standard MIDI File (format 1, 480 pulses a quarter note) from a score in the
// project's text form (described in score.h), with libsmf: a tempo track, then one track
// a part with its program, volume and pan at the start.

#include <glib.h>  // before smf.h, which includes it inside extern "C"
#include <smf.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "score.h"

namespace {

using vostrakane::score::Event;
using vostrakane::score::ScoreError;

void addEvent(smf_track_t* track, const Event& e) {
  // A program change carries a single data byte, and -1 tells libsmf to leave the second out. The
  // mask drops the channel, so 0xC9 counts as 0xC0.
  smf_event_t* event = (e.status & 0xF0) == 0xC0 ? smf_event_new_from_bytes(e.status, e.data1, -1)
                                                 : smf_event_new_from_bytes(e.status, e.data1, e.data2);
  // The tick counts from the start of the song, and libsmf works out the delta times. The track
  // must already belong to an smf_t.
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
  try {
    const vostrakane::score::Song song = vostrakane::score::readScore(in);
    smf_t* smf = smf_new();
    if (smf_set_ppqn(smf, vostrakane::score::kPpqn) != 0) throw ScoreError{0, "libsmf refused the resolution"};
    smf_track_t* conductor = smf_track_new();
    smf_add_track(smf, conductor);
    const int usPerQuarter = 60'000'000 / song.tempo;
    // The tempo goes in as three bytes, high byte first: 120 beats a minute give 500000
    // microseconds, stored as 07 A1 20.
    unsigned char tempoEvent[] = {0xFF,
                                  0x51,
                                  0x03,
                                  static_cast<unsigned char>(usPerQuarter >> 16),
                                  static_cast<unsigned char>(usPerQuarter >> 8),
                                  static_cast<unsigned char>(usPerQuarter)};
    smf_track_add_event_pulses(conductor, smf_event_new_from_pointer(tempoEvent, sizeof tempoEvent), 0);
    // The denominator is stored as a power of two, so 2 means quarter notes.
    unsigned char meterEvent[] = {0xFF, 0x58, 0x04, static_cast<unsigned char>(song.meter), 2, 24, 8};
    smf_track_add_event_pulses(conductor, smf_event_new_from_pointer(meterEvent, sizeof meterEvent), 0);

    std::vector<smf_track_t*> tracks;
    for (const vostrakane::score::Part& part : song.parts) {
      smf_track_t* track = smf_track_new();
      smf_add_track(smf, track);
      smf_track_add_event_pulses(track, smf_event_new_textual(0x03, part.name.c_str()), 0);
      // Channels count from 1 in the score but from 0 in a status byte: channel 10 gives 0xB9 for
      // a controller.
      const int channel = part.channel - 1;
      // Channel 10 is percussion in General MIDI, so its program is not sent.
      if (part.channel != 10) addEvent(track, Event{0, 0, 0xC0 | channel, part.program, 0});
      addEvent(track, Event{0, 0, 0xB0 | channel, 7, part.volume});
      addEvent(track, Event{0, 0, 0xB0 | channel, 10, part.pan});
      // The notes follow the setup events because libsmf keeps events of the same tick in the
      // order they were added.
      for (const Event& e : part.notes) addEvent(track, e);
      tracks.push_back(track);
    }
    if (smf_track_add_eot_pulses(conductor, song.length) != 0) throw ScoreError{0, "cannot end the conductor track"};
    // The ends come after all notes: libsmf refuses an end earlier than the last event of its
    // track, which is how an overlong note is found.
    for (smf_track_t* track : tracks) {
      if (smf_track_add_eot_pulses(track, song.length) != 0) throw ScoreError{0, "a note sounds past the end"};
    }
    if (smf_save(smf, argv[2]) != 0) {
      smf_delete(smf);
      std::fprintf(stderr, "make_song: cannot write %s\n", argv[2]);
      return 1;
    }
    // This also frees the tracks and their events, so the pointers in tracks are dead from here
    // on.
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
