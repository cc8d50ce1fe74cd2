// The WAV header: the accepted subset, what it tells, and the game's six effect files as
// libsndfile reads them.
#include "program/sound/wave_header.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include "support/folders.h"
#include "support/headless_runs.h"
#include "wave_fixtures.h"

namespace vostrakane::sound {
namespace {

using testing::Bench;
using testing::TempDirectory;

// Calls readWaveHeader inside a Bench set on the given directory and takes the result out through
// the captured variable. A run that ends any other way fails the test here, but the caller still
// gets the info as it stands.
WaveInfo readIn(const TempDirectory& dir, const std::string& name) {
  Bench bench("", dir.path());
  WaveInfo info;
  const auto end = bench.call([&] { info = readWaveHeader(name); });
  EXPECT_EQ(end.reason, platform::EndReason::ProgramEnded) << end.message;
  return info;
}

TEST(WaveHeader, TheAcceptedSubsetAndWhereTheSamplesStart) {
  struct Case {
    const char* what;
    WaveSpec spec;
    bool valid;
    // Counted from the start of the file: 12 bytes of RIFF header, 8 + formatLength for the format
    // chunk, 12 for a fact chunk and 8 for the data chunk's id and length. With a fact chunk that
    // is 12 + 24 + 12 + 8 = 56. Compared only where valid is true.
    int32_t dataOffset;
  };
  WaveSpec plain;
  WaveSpec upper;
  upper.lowerCaseIds = false;
  WaveSpec longFormat;
  longFormat.formatLength = 18;
  WaveSpec fact;
  fact.fact = true;
  WaveSpec sixteen;
  sixteen.bits = 16;
  WaveSpec list;
  list.list = true;
  WaveSpec notRiff;
  notRiff.riff = "RIFX";
  WaveSpec notWave;
  notWave.form = "AVI ";
  WaveSpec shortFormat;
  shortFormat.formatLength = 14;  // nothing skipped: L - 16 is negative
  const Case cases[] = {
      {"plain 44-byte header", plain, true, 44},
      {"ids in upper case", upper, true, 44},
      {"format chunk of 18", longFormat, true, 46},
      {"a fact chunk", fact, true, 56},
      {"16-bit samples", sixteen, false, 44},
      {"a LIST chunk before the data", list, false, 44},
      {"not RIFF", notRiff, false, 44},
      {"not WAVE", notWave, false, 44},
      {"format length below 16", shortFormat, true, 44},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    dir.write("sndlab/x.wav", waveBytes(c.spec));
    // The file is written in lower case and asked for in upper case with a backslash, so every
    // case also needs the name lookup to ignore case.
    const WaveInfo info = readIn(dir, "sndlab\\X.WAV");
    // True is -1 here, not 1, so the exact value is compared.
    EXPECT_EQ(info.valid, c.valid ? -1 : 0) << c.what;
    if (c.valid) {
      EXPECT_EQ(info.dataOffset, c.dataOffset) << c.what;
      EXPECT_EQ(info.dataLength, c.spec.length) << c.what;
      EXPECT_EQ(info.channels, c.spec.channels) << c.what;
      EXPECT_EQ(info.sampleRate, c.spec.rate) << c.what;
      EXPECT_EQ(info.byteRate, c.spec.rate * c.spec.channels) << c.what;
    }
  }
}

TEST(WaveHeader, AMissingFileIsMadeEmptyAndAShortOneReadsZeros) {
  TempDirectory dir;
  // Writing this file creates the folder, which must exist before the missing file can be made in
  // it.
  dir.write("sndlab/keep", "");
  EXPECT_EQ(readIn(dir, "sndlab\\none.wav").valid, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "sndlab" / "none.wav"));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "sndlab" / "none.wav"), 0u);

  // Cut after the data id: the length reads as 0 and the header is still valid.
  const std::string whole = waveBytes(WaveSpec{});
  dir.write("sndlab/cut.wav", whole.substr(0, 40));
  const WaveInfo cut = readIn(dir, "sndlab\\cut.wav");
  EXPECT_EQ(cut.valid, -1);
  EXPECT_EQ(cut.dataLength, 0);
  // The cut keeps 12 + 24 + 4 = 40 bytes, yet the offset still counts the four absent length bytes
  // and so points past the end of the file.
  EXPECT_EQ(cut.dataOffset, 44);
}

TEST(WaveHeader, TheGameEffectsReadAsLibsndfileReadsThem) {
  struct Effect {
    const char* name;
    int rate;
    int channels;
  };
  // hit takes the high-speed path; sink is in stereo; both play in several blocks.
  const Effect effects[] = {{"menu1.wav", 11025, 1}, {"menu2.wav", 11025, 1}, {"hit.wav", 22050, 1},
                            {"sink.wav", 11025, 2},  {"miss.wav", 11025, 1},  {"error.wav", 11025, 1}};
  for (const Effect& e : effects) {
    const auto path = testing::gameDirectory() / "sndlab" / e.name;
    SF_INFO sf{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sf);
    ASSERT_NE(file, nullptr) << e.name;
    // One unsigned byte per sample is what lets frames times channels stand for the data length in
    // bytes below.
    EXPECT_EQ(sf.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_U8) << e.name;
    sf_close(file);

    Bench bench;
    WaveInfo info;
    bench.call([&] { info = readWaveHeader(std::string("sndlab\\") + e.name); });
    EXPECT_EQ(info.valid, -1) << e.name;
    EXPECT_EQ(info.sampleRate, sf.samplerate) << e.name;
    EXPECT_EQ(info.channels, sf.channels) << e.name;
    EXPECT_EQ(info.dataLength, sf.frames * sf.channels) << e.name;
    // The table's own numbers catch a changed effect file, which the two readers would still agree
    // on.
    EXPECT_EQ(info.sampleRate, e.rate) << e.name;
    EXPECT_EQ(info.channels, e.channels) << e.name;
    const double seconds = static_cast<double>(sf.frames) / sf.samplerate;
    EXPECT_GT(seconds, 0.04) << e.name;
    EXPECT_LT(seconds, 2.0) << e.name;  // short enough not to hold the game
    // A block holds at most 7053 bytes, so a longer data chunk needs a second one; the recording
    // test of block joins relies on that for these two files.
    if (std::string(e.name) == "hit.wav" || std::string(e.name) == "sink.wav") {
      EXPECT_GT(info.dataLength, 7053) << e.name;
    }
  }
}

}  // namespace
}  // namespace vostrakane::sound
