// The instrument bank loader and the FM effects' writes to the chip.
#include "program/sound/fm_effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/folders.h"
#include "support/headless_runs.h"
#include "support/trace_events.h"

namespace vostrakane::sound {
namespace {

using platform::EndReason;
using testing::Bench;
using testing::TempDirectory;

// Packs the low 16 bits with the low byte first, so 5 becomes 05 00 and -32768 becomes 00 80.
// Masking each byte lets negative counts pass through as two's complement.
std::string word(int value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// A bank of `count` records (count written as `declared`), each patch i writing register
// 0x40 + i with value i, fifteen times, and a name.
std::string bank(int declared, int count) {
  // The header carries `declared` whatever number of records follows, which lets a test build a
  // file that holds more or fewer records than it claims.
  std::string bytes = "SL10" + word(declared);
  for (int i = 1; i <= count; ++i) {
    for (int pair = 0; pair < 15; ++pair) bytes += std::string{static_cast<char>(0x40 + i), static_cast<char>(i)};
    std::string name = "patch " + std::to_string(i);
    // Padding the name to 20 characters fixes each record at 50 bytes: 30 for the fifteen pairs,
    // then the name. The short-file test relies on these sizes when it cuts bytes off the end.
    name.resize(20, ' ');
    bytes += name;
  }
  return bytes;
}

// What one load left behind, copied out because the bench and its folder are gone when loadBank
// returns.
struct Load {
  int16_t result = 0;
  platform::ProgramEnd end;
  size_t records = 0;
  std::vector<std::string> events;
};

Load loadBank(const std::string* bytes) {
  TempDirectory dir;
  if (bytes != nullptr)
    dir.write("sndlab/vstrkane.snd", *bytes);
  else
    dir.write("sndlab/other", "");
  Bench bench("", dir.path());
  Load load;
  instrumentBank.clear();
  // Every load starts from a table of 500 records, so a count that is still 500 afterwards shows
  // that the loader left the table alone.
  createInstrumentBank(500);
  load.end = bench.call([&] { load.result = loadInstrumentBank("sndlab\\VSTRKANE.SND"); });
  // Patches are numbered from 1, so element 0 is not counted as a record.
  load.records = instrumentBank.size() - 1;
  load.events = bench.events();
  return load;
}

TEST(InstrumentBank, TheLoaderTellsWhatTheFileHolds) {
  // The result tells the cases apart: 0 for an empty file, 1 when it does not start with "SL", 2
  // when "SL" is not followed by "10", and -1 for a completed load.
  const struct {
    const char* name;
    std::string bytes;
    int16_t result;
    size_t records;  // the table after the load
  } cases[] = {
      {"empty", "", 0, 500},
      {"not SL", "XY10" + word(5), 1, 500},
      {"not SL, one byte", "S", 1, 500},
      {"SL but not 10", "SL11" + word(5), 2, 500},
      {"SL and two other characters", "SLab", 2, 500},
      {"five complete records", bank(5, 5), -1, 5},
      {"a name too many is not read", bank(2, 3), -1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Load load = loadBank(&c.bytes);
    EXPECT_EQ(load.end.reason, EndReason::ProgramEnded) << load.end.message;
    EXPECT_EQ(load.result, c.result);
    EXPECT_EQ(load.records, c.records) << "only a load changes the table";
  }
  // A missing file is created empty by the open: 0 as well.
  TempDirectory dir;
  dir.write("sndlab/keep", "");
  Bench bench("", dir.path());
  // Starts at a value that none of the cases above returns, so the 0 expected below has to come
  // from the call.
  int16_t result = 5;
  bench.call([&] { result = loadInstrumentBank("sndlab\\vstrkane.snd"); });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "sndlab" / "vstrkane.snd"));
}

TEST(InstrumentBank, ACountBelowOneIsAFatalError) {
  // Zero is the nearest count below one, and -32768 is the lowest that a signed 16-bit word can
  // hold.
  for (const int count : {0, -1, -32768}) {
    const std::string bytes = "SL10" + word(count);
    const Load load = loadBank(&bytes);
    EXPECT_EQ(load.end.reason, EndReason::FatalError) << count;
    EXPECT_EQ(load.end.message, "Subscript out of range") << count;
  }
}

TEST(InstrumentBank, AShortFileLoadsWithZeroPairsInItsLastRecords) {
  std::string bytes = bank(3, 2);
  // The bank is 6 + 2 * 50 = 106 bytes and 76 remain. Record 2 starts at offset 56, so it keeps 20
  // bytes, which are ten pairs. Record 3 is declared in the header but has no bytes at all.
  bytes.resize(bytes.size() - 30);  // record 2 loses its last pairs and its name
  TempDirectory dir;
  dir.write("sndlab/vstrkane.snd", bytes);
  Bench shortBench("", dir.path());
  int16_t result = 0;
  std::vector<std::string> writes;
  shortBench.call([&] {
    result = loadInstrumentBank("sndlab\\vstrkane.snd");
    playFmEffect(2);
    playFmEffect(3);
  });
  EXPECT_EQ(result, -1);
  // Three declared records plus the unused element 0: the size follows the header, not the length
  // of the file.
  ASSERT_EQ(instrumentBank.size(), 4u);
  for (const std::string& e : shortBench.events())
    if (e.rfind("opl ", 0) == 0) writes.push_back(e);
  ASSERT_EQ(writes.size(), 30u);
  // Record 2: ten whole pairs, then zeros; record 3: register 0 written with 0 fifteen times.
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(writes[i], i < 10 ? "opl 42 02" : "opl 00 00") << i;
  for (size_t i = 15; i < 30; ++i) EXPECT_EQ(writes[i], "opl 00 00") << i;
}

TEST(InstrumentBank, APatchOutsideTheBankIsAFatalError) {
  const std::string bytes = bank(5, 5);
  // 0 and 6 lie just outside the five loaded patches. 0 must fail even though the table has an
  // element 0, and 500 must fail because the load leaves only five records.
  for (const int patch : {0, 6, -1, 500}) {
    TempDirectory dir;
    dir.write("sndlab/vstrkane.snd", bytes);
    Bench bench("", dir.path());
    const auto end = bench.call([&] {
      loadInstrumentBank("sndlab\\vstrkane.snd");
      playFmEffect(patch);
    });
    EXPECT_EQ(end.reason, EndReason::FatalError) << patch;
    EXPECT_EQ(end.message, "Subscript out of range") << patch;
    EXPECT_TRUE(testing::effectEvents(bench.events()).empty()) << "nothing reached the chip";
  }
}

TEST(InstrumentBank, TheStartUpMessages) {
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"", "Error: file not found."},
      {"MThd" + word(5), "Unknown file format!"},
      {"SL20" + word(5), "Advanced file format encoutered."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TempDirectory dir(true);
    dir.write("stat.dat", "1\r\n1\r\n");
    dir.write("sndlab/vstrkane.snd", c.bytes);
    host::headless::RunOptions options;
    options.dataDirectory = dir.path();
    const auto r = testing::runScript("snap logo\n", options);
    EXPECT_EQ(r.reason, EndReason::Message);
    // The whole 80-column row is compared, padded with blanks, so leftover text after the message
    // would fail too.
    EXPECT_EQ(r.final.textAt(1, 1, 80), std::string(c.message) + std::string(80 - std::string(c.message).size(), ' '));
    EXPECT_EQ(r.final.textAt(2, 1, 80), std::string(80, ' '));
    EXPECT_EQ(r.snaps.count("logo"), 0u) << "the program ends before the logo";
  }
}

// Every access to the chip's ports, as "out 388 RR", "in 388", "out 389 VV".
struct PortLog {
  std::vector<std::string> accesses;
  // Takes over both ports, noting each access before passing it on to the chip, so the chip's
  // registers still change as usual. The handlers keep references to this log and to the machine,
  // so both must outlive any port access.
  void attach(machine::Machine& m) {
    for (const uint16_t port : {machine::Opl2::kIndexPort, machine::Opl2::kDataPort}) {
      m.ports.claim(
          port,
          [this, &m](uint16_t p) {
            accesses.push_back("in " + hex(p, 3));
            return m.opl.portIn(p);
          },
          [this, &m](uint16_t p, uint8_t v) {
            accesses.push_back("out " + hex(p, 3) + " " + hex(v, 2));
            m.opl.portOut(p, v);
          });
    }
  }
  static std::string hex(unsigned v, int digits) {
    char text[8];
    // Upper-case and padded with zeros to `digits`, so 1 with two digits gives "01" and matches
    // the expected strings.
    std::snprintf(text, sizeof text, "%0*X", digits, v);
    return text;
  }
};

TEST(FmEffects, OneEffectIsFifteenPairsWithTheirPacingReads) {
  // Declared before the bench so that it is destroyed after it, since the port handlers point into
  // the log.
  PortLog log;
  Bench bench;
  log.attach(bench.machine());
  const auto end = bench.call([] {
    // A failed ASSERT here leaves only the lambda. The effect is then not played, and the
    // comparison of accesses below fails as well.
    ASSERT_EQ(loadInstrumentBank("sndlab\\vstrkane.snd"), -1);
    playFmEffect(2);
  });
  ASSERT_EQ(end.reason, EndReason::ProgramEnded) << end.message;
  // Patch 2 of the bank's table, in its order.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"B1", "00"}, {"01", "20"}, {"21", "02"}, {"24", "01"}, {"41", "18"}, {"44", "01"}, {"61", "F8"}, {"64", "F8"},
      {"81", "08"}, {"84", "28"}, {"E1", "00"}, {"E4", "00"}, {"C1", "06"}, {"A1", "44"}, {"B1", "36"}};
  std::vector<std::string> expected;
  for (const auto& [reg, value] : pairs) {
    expected.push_back("out 388 " + reg);
    // The reads give the chip time to settle: 6 after the register number and 35 after the value.
    // With the two writes that makes 43 accesses a pair, or 645 for an effect.
    expected.insert(expected.end(), 6, "in 388");
    expected.push_back("out 389 " + value);
    expected.insert(expected.end(), 35, "in 388");
  }
  EXPECT_EQ(log.accesses.size(), 15u * 43u);
  EXPECT_EQ(log.accesses, expected);
  // The chip holds the patch; the next effect's writes simply follow, nothing waited for.
  EXPECT_EQ(bench.machine().opl.reg(0xB1), 0x36);
  const int64_t before = bench.machine().clock.now_ns();
  bench.call([] { playFmEffect(3); });
  // The handlers are still attached, so the second effect adds another 645 accesses to the same
  // log.
  EXPECT_EQ(log.accesses.size(), 2u * 15u * 43u);
  // The limit is 20 milliseconds on the machine's own clock.
  EXPECT_LT(bench.machine().clock.now_ns() - before, 20'000'000) << "no waiting beyond the paced reads";
}

}  // namespace
}  // namespace vostrakane::sound
