// The six songs as built, read back with libsmf: their parts, instruments and length.
#include <glib.h>  // before smf.h, which includes it inside extern "C"
#include <gtest/gtest.h>
#include <smf.h>

#include <map>
#include <set>
#include <string>

#include "support/folders.h"

namespace vostrakane {
namespace {

TEST(Songs, EachHasItsPartsInstrumentsAndLength) {
  const struct {
    const char* file;
    double minSeconds;
    double maxSeconds;
    std::set<int> programs;  // General MIDI, from 0, on the melodic channels
    bool drums;
  } songs[] = {
      {"passport.mid", 30, 90, {56, 60, 58}, true},     // trumpet, horns, tuba
      {"rock2.mid", 30, 90, {29, 34, 81}, true},        // overdriven guitar, picked bass, lead
      {"shuffle.mid", 30, 90, {4, 32, 26}, true},       // electric piano, acoustic bass, jazz guitar
      {"canyon.mid", 30, 90, {49, 43, 47, 45}, false},  // strings, contrabass, timpani, pizzicato
      {"hero.mid", 30, 90, {61, 48, 57, 47}, false},    // brass, strings, trombones, timpani
      {"win.mid", 5, 15, {56, 60, 47}, false},          // trumpets, horns, timpani
  };
  for (const auto& s : songs) {
    SCOPED_TRACE(s.file);
    smf_t* smf = smf_load((testing::gameDirectory() / "sndlab" / s.file).c_str());
    ASSERT_NE(smf, nullptr);
    EXPECT_EQ(smf->format, 1);
    EXPECT_EQ(smf->number_of_tracks, static_cast<int>(s.programs.size()) + (s.drums ? 1 : 0) + 1)
        << "a tempo track and one a part";
    const double length = smf_get_length_seconds(smf);
    EXPECT_GE(length, s.minSeconds);
    EXPECT_LE(length, s.maxSeconds);

    std::set<int> programs;
    std::map<int, int> sounding;  // key and channel -> notes on
    int notes = 0;
    bool drums = false;
    int lastPulse = 0;
    for (smf_event_t* e; (e = smf_get_next_event(smf)) != nullptr;) {
      lastPulse = std::max(lastPulse, e->time_pulses);
      if (smf_event_is_metadata(e)) continue;
      const int status = e->midi_buffer[0] & 0xF0;
      const int channel = e->midi_buffer[0] & 0x0F;
      const int key = (channel << 8) | (e->midi_buffer_length > 1 ? e->midi_buffer[1] : 0);
      if (status == 0xC0) programs.insert(e->midi_buffer[1]);
      if (status == 0x90 && e->midi_buffer[2] > 0) {
        ++sounding[key];
        ++notes;
        drums = drums || channel == 9;
      }
      if (status == 0x80 || (status == 0x90 && e->midi_buffer[2] == 0)) --sounding[key];
    }
    EXPECT_EQ(programs, s.programs);
    EXPECT_EQ(drums, s.drums);
    EXPECT_GT(notes, 20);
    for (const auto& [key, count] : sounding) EXPECT_EQ(count, 0) << "a note left on at the loop point: " << key;
    // Every track ends together, on a whole bar: the song comes round without a gap.
    for (int t = 1; t <= smf->number_of_tracks; ++t) {
      smf_track_t* track = smf_get_track_by_number(smf, t);
      smf_event_t* last = smf_track_get_last_event(track);
      ASSERT_NE(last, nullptr);
      EXPECT_TRUE(smf_event_is_eot(last));
      EXPECT_EQ(last->time_pulses, lastPulse) << "track " << t;
    }
    EXPECT_EQ(lastPulse % (4 * smf->ppqn), 0);
    smf_delete(smf);
  }
}

}  // namespace
}  // namespace vostrakane
