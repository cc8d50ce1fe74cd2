// The runner's recording and trace as files written while the run goes: the same bytes as
// the run heard and traced, and a recording that cannot be made ending the run as a runner
// failure with its end.txt.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/keys.h"
#include "support/folders.h"
#include "support/headless_runs.h"

namespace vostrakane::testing {
namespace {

namespace fs = std::filesystem;
using host::headless::RunOptions;
using host::headless::RunResult;
using host::headless::WavWriter;
using platform::EndReason;

// Reads four bytes, lowest first, starting from the highest: 80 BB 00 00 gives 0, 0, 0xBB, then
// 0xBB80 = 48000. The cast keeps a byte such as 0xBB from being sign-extended. The string must
// reach at least to at + 3.
uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// Machine time passes with no script line: the program reads the clock for two seconds.
void twoSecondsOfClockReads() {
  const float start = platform::timerSeconds();
  while (platform::timerSeconds() - start < 2.0f) {
  }
}

TEST(RecordingFiles, TheFilesHoldWhatTheRunHeardAndTraced) {
  const std::string script = "key Enter\nwait 1.5\nkey KP2\nwait 1\n";
  RunOptions kept;
  kept.recordAudio = true;
  const RunResult heard = runScript(script, kept);
  ASSERT_FALSE(heard.failed()) << heard.endText;

  // The second run streams to files what the first kept in memory. Comparing them byte for byte
  // relies on the same script giving the same run each time.
  TempDirectory out;
  RunOptions streamed;
  streamed.outDirectory = out.path();
  streamed.audioFile = out.path() / "run.wav";
  streamed.keepRecords = false;
  const RunResult written = runScript(script, streamed);
  ASSERT_FALSE(written.failed()) << written.endText;
  EXPECT_TRUE(written.trace.empty() && written.audio.empty()) << "nothing kept in memory";

  const std::string wav = out.read("run.wav");
  ASSERT_GE(wav.size(), 44u);
  const size_t dataBytes = heard.audio.size() * 2;
  // 48000 * 4 bytes make one second, so this asks for more than two seconds; the waits alone last
  // 2.5.
  EXPECT_GT(dataBytes, 48000u * 4 * 2);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 of header, plus the data.
  EXPECT_EQ(le32(wav, 4), 36 + dataBytes);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(wav, 24), 48000u);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(le32(wav, 40), dataBytes);
  // Has to stop the test on a mismatch, since memcmp below reads dataBytes bytes past the header.
  ASSERT_EQ(wav.size(), 44 + dataBytes);
  EXPECT_EQ(std::memcmp(wav.data() + 44, heard.audio.data(), dataBytes), 0);

  std::string trace;
  for (const std::string& line : heard.trace) trace += line + "\n";
  EXPECT_EQ(out.read("trace.log"), trace);
  EXPECT_EQ(out.read("end.txt"), "script ended\n");
}

TEST(RecordingFiles, ARecordingThatCannotBeMadeIsARunnerFailure) {
  const uint64_t oneSecond = 48000 * 4;
  const std::string tooLong = "the recording would pass 192000 bytes (1 s of sound), the most it can hold";
  // Each wait of 0.6 s is 115200 bytes and fits the limit of 192000, but both together make
  // 230400. /dev/full can be opened but fails every write with no space left, while
  // /nonexistent/run.wav fails at opening, so the two messages alike cover different moments.
  const struct Case {
    const char* what;
    std::string script;
    std::function<void()> program;
    fs::path audioFile;  // empty: out/run.wav
    std::string message;
  } cases[] = {
      {"its waits alone pass the limit", "wait 0.6\nwait 0.6\n", nullptr, {}, tooLong},
      {"it passes the limit on the way", "", twoSecondsOfClockReads, {}, tooLong},
      {"its file cannot be written", "", twoSecondsOfClockReads, "/dev/full", "cannot write the recording /dev/full"},
      {"its file cannot be made", "", nullptr, "/nonexistent/run.wav",
       "cannot write the recording /nonexistent/run.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory out;
    RunOptions options;
    options.outDirectory = out.path();
    options.audioFile = c.audioFile.empty() ? out.path() / "run.wav" : c.audioFile;
    options.audioLimit_bytes = oneSecond;
    options.keepRecords = false;
    options.program = c.program;
    const RunResult r = runScript(c.script, options);
    EXPECT_EQ(r.reason, EndReason::HostFailure);
    EXPECT_EQ(r.endText, "runner failed: " + c.message);
    EXPECT_EQ(out.read("end.txt"), r.endText + "\n");
    // The file may be absent, as a run can fail before making it. If it exists, its header must
    // match the sound it holds, even after a failure.
    if (c.audioFile.empty() && fs::exists(out.path() / "run.wav")) {
      const std::string wav = out.read("run.wav");
      ASSERT_GE(wav.size(), 44u);
      EXPECT_LE(wav.size() - 44, oneSecond);
      EXPECT_EQ(le32(wav, 40), wav.size() - 44) << "the header tells what the file holds";
    }
  }
}

TEST(RecordingFiles, TheRunnerRefusesARecordingPastWhatAWavFileHolds) {
  // 23000 seconds of sound would be 4.4 GB; the sizes of a WAV header end at 4 GiB.
  TempDirectory dir;
  // 23000 s at 192000 bytes a second is 4416000000 bytes, more than the 4294967295 a 32-bit size
  // can tell.
  dir.write("long.vks", "wait 23000\n");
  EXPECT_EQ(runRunner(dir.path() / "long.vks", dir.path() / "out",
                      "--audio " + (dir.path() / "long.wav").string() + " 2>/dev/null"),
            1);
  // The byte count follows kMaxDataBytes, but the seconds are written out: 22369.6 is that count
  // divided by 192000, so a change of the constant needs both.
  EXPECT_EQ(dir.read("out/end.txt"), "runner failed: the recording would pass " +
                                         std::to_string(WavWriter::kMaxDataBytes) +
                                         " bytes (22369.6 s of sound), the most it can hold\n");
}

}  // namespace
}  // namespace vostrakane::testing
