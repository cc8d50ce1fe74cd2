// The requests to the MIDI driver and the software interrupt call they go through.
#include "program/sound/midi_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/headless_runs.h"

namespace vostrakane::sound {
namespace {

using testing::Bench;

// What reached interrupt 0x81: the registers, and for a load the text at DX:AX.
struct Sent {
  machine::Registers registers;
  std::string name;  // up to and with the NUL
};

struct Catcher {
  std::vector<Sent> sent;
  void attach(machine::Machine& m, uint8_t vector = 0x81) {
    m.interrupts.setVector(vector, [this, &m](machine::Registers& r) {
      Sent s{r, {}};
      if (r.bx == 0x0500) {
        for (uint32_t at = (static_cast<uint32_t>(r.dx) << 4) + r.ax;; ++at) {
          s.name.push_back(static_cast<char>(m.memory.read(at)));
          if (s.name.back() == '\0' || s.name.size() > 300) break;
        }
      }
      sent.push_back(s);
      r.ax = 0xBEEF;  // a reply the requests do not look at
    });
  }
};

class MidiRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    midiVector = 129;
    midiLoaded = 0;
    catcher_.attach(bench_.machine());
  }
  void TearDown() override {
    midiVector = 129;
    midiLoaded = 0;
  }
  Bench bench_;
  Catcher catcher_;
};

TEST_F(MidiRequests, TheNameGetsItsEndingsInConventionalMemory) {
  const struct {
    std::string given;
    std::string sent;
  } cases[] = {
      {"sndlab\\passport.mid", std::string("sndlab\\passport.mid") + '\0'},
      {"sndlab\\passport", std::string("sndlab\\passport.MID") + '\0'},
      {"snd.lab\\passport", std::string("snd.lab\\passport") + '\0'},  // a "." in the folder counts
      {std::string("win.mid") + '\0', std::string("win.mid") + '\0'},  // no second NUL
      // No "." but a NUL at the end: ".MID" and a NUL follow it, and the driver reads "win".
      {std::string("win") + '\0', std::string("win") + '\0'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    catcher_.sent.clear();
    bench_.call([&] { loadSong(c.given); });
    ASSERT_EQ(catcher_.sent.size(), 1u);
    const auto& r = catcher_.sent[0].registers;
    EXPECT_EQ(r.bx, 0x0500);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.di, 0);
    EXPECT_EQ(r.si, 0);
    EXPECT_EQ(r.bp, 0);
    EXPECT_EQ(r.flags & 0xD5, 0) << "every status flag clear";
    EXPECT_EQ(r.ds, platform::kDataSegment) << "unchanged: the program's own";
    EXPECT_EQ(catcher_.sent[0].name, c.sent);
    EXPECT_EQ(midiLoaded, -1);
  }
}

TEST_F(MidiRequests, PlayAndStopBeforeAndAfterALoad) {
  int16_t result = 1;
  bench_.call([&] { result = playSong(); });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(catcher_.sent.empty()) << "no play request before any load";

  bench_.call([] { stopSong(); });
  ASSERT_EQ(catcher_.sent.size(), 1u) << "a stop is sent whether or not a song was loaded";
  EXPECT_EQ(catcher_.sent[0].registers.bx, 0x0502);
  EXPECT_EQ(catcher_.sent[0].registers.ax, 0);
  EXPECT_EQ(catcher_.sent[0].registers.dx, 0);

  bench_.call([&] {
    loadSong("sndlab\\win.mid");
    result = playSong();
  });
  EXPECT_EQ(result, -1) << "the driver's reply changes nothing";
  ASSERT_EQ(catcher_.sent.size(), 3u);
  EXPECT_EQ(catcher_.sent[2].registers.bx, 0x0501);
  EXPECT_EQ(catcher_.sent[2].registers.ax, 0);

  bench_.call([&] {
    stopSong();
    result = playSong();
  });
  EXPECT_EQ(midiLoaded, -1) << "a stop does not clear it";
  EXPECT_EQ(result, -1);
  ASSERT_EQ(catcher_.sent.size(), 5u);
  EXPECT_EQ(catcher_.sent[4].registers.bx, 0x0501) << "a play after a stop is sent";
}

TEST_F(MidiRequests, AVectorFoundAtZeroIsSetTo0x81First) {
  for (const auto& request :
       std::vector<std::function<void()>>{[] { loadSong("a.mid"); }, [] { playSong(); }, [] { stopSong(); }}) {
    midiVector = 0;
    catcher_.sent.clear();
    bench_.call(request);
    EXPECT_EQ(midiVector, 0x81);
    EXPECT_EQ(catcher_.sent.size(), 1u);
  }
}

TEST_F(MidiRequests, TheReplyText) {
  std::string reply;
  platform::RegisterSet in;
  in.flags = 0xFFFF;  // only the low byte's status flags count
  in.ax = 0x0102;
  in.bx = 0x0304;
  in.cx = 0x0506;
  in.dx = 0x0708;
  in.di = 0x090A;
  in.si = 0x0B0C;
  in.bp = 0x0D0E;
  bench_.call([&] { reply = callInterrupt(0x81, in); });
  ASSERT_EQ(catcher_.sent.size(), 1u);
  EXPECT_EQ(catcher_.sent[0].registers.flags, 0xD7) << "sign, zero, auxiliary carry, parity, carry, and bit 1";
  EXPECT_EQ(reply, "81,00D7,BEEF,0304,0506,0708,090A,0B0C,0D0E,1000,1000");
  EXPECT_EQ(reply.size(), 52u);
  EXPECT_EQ(reply.substr(8, 4), "BEEF") << "AX at characters 9 to 12";

  // Segments: 0 leaves the program's own; another value is loaded.
  in = {};
  in.ds = 0x2345;
  in.es = 0x0F00;
  bench_.call([&] { reply = callInterrupt(0x81, in); });
  EXPECT_EQ(reply, "81,0002,BEEF,0000,0000,0000,0000,0000,0000,2345,0F00");

  // An interrupt without a handler leaves the registers as they went in; the number is
  // written without leading zeros.
  in = {};
  in.ax = 0x00AB;
  bench_.call([&] { reply = callInterrupt(0x0F, in); });
  EXPECT_EQ(reply, "F,0002,00AB,0000,0000,0000,0000,0000,0000,1000,1000");
}

TEST_F(MidiRequests, TheDriverFindsTheSongByTheProgramsFileRules) {
  // The real driver this time, in the built game directory.
  bench_.machine().interrupts.setVector(0x81, [&](machine::Registers& r) { bench_.machine().midi.serve(r); });
  bench_.call([] {
    loadSong("SNDLAB\\Passport.MID");
    playSong();
    loadSong("sndlab\\NOTHING");
    stopSong();
  });
  EXPECT_EQ(bench_.events(),
            (std::vector<std::string>{"midi load SNDLAB\\Passport.MID", "midi play", "midi load sndlab\\NOTHING.MID",
                                      "midi silent cannot read sndlab\\NOTHING.MID", "midi stop"}));
}

}  // namespace
}  // namespace vostrakane::sound
