// Files of the game directory, and the other system services.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/io.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "support/folders.h"
#include "support/headless_runs.h"

namespace vostrakane::platform {
namespace {

using testing::Bench;
using testing::TempDirectory;

// Drives the DOS-style file calls and the other system services against a temporary directory that
// serves as the game folder. A test that needs files writes them first, then builds a bench on
// that directory and calls the services as free functions, naming an open file by its channel
// number. Calls that are expected to end the program run inside bench.call, which returns the
// reason and the message instead of ending the test. Output and exit status of external programs
// are read back from the bench's list of events.
TEST(Files, DosNamesMatchWithoutRegardToCaseAndTheLowerCaseSpellingWins) {
  TempDirectory dir;
  dir.write("SndLab/Menu1.WAV", "abc");
  // The folder name begins with the one asked for below, so a match on a mere prefix could land in
  // the wrong folder.
  dir.write("sndlab2/x", "");
  dir.write("Stencil.qbf", "upper");
  dir.write("stencil.qbf", "lower");
  Bench bench("", dir.path());
  char b[3] = {};
  openFile("sndlab\\menu1.wav", FileMode::Binary, 1);
  readBytes(1, b, 3);
  closeFile(1);
  EXPECT_EQ(std::string(b, 3), "abc");
  openFile("stencil.qbf", FileMode::Input, 2);
  EXPECT_EQ(lineInput(2), "lower");
  closeFile(2);
  openFile("STENCIL.QBF", FileMode::Input, 2);
  EXPECT_EQ(lineInput(2), "lower");
  closeFile(2);
}

TEST(Files, BinaryOpenCreatesAMissingFileAndReadsZerosPastTheEnd) {
  TempDirectory dir;
  // Three bytes against a read of six: offset 1 leaves two real bytes, and the other four places
  // must come back as zeros.
  dir.write("short.bin", std::string("\x01\x02\x03", 3));
  Bench bench("", dir.path());
  openFile("NEW.bin", FileMode::Binary, 3);
  EXPECT_EQ(fileLength(3), 0);
  // The name was asked for as NEW.bin, yet the file made on disk has the lower-case spelling.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "new.bin"));
  openFile("short.bin", FileMode::Binary, 4);
  // The 9s show that the read itself writes the zeros; a buffer left alone past the end would keep
  // them.
  uint8_t b[6] = {9, 9, 9, 9, 9, 9};
  readBytesAt(4, 1, b, 6);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 6), (std::vector<uint8_t>{2, 3, 0, 0, 0, 0}));
  EXPECT_EQ(readByte(4), 0) << "still past the end";
  closeFile(3);
  closeFile(4);
}

TEST(Files, Errors) {
  struct Case {
    const char* name;
    FileMode mode;
    const char* error;
  };
  // A missing file and a missing folder give different messages. Binary mode creates a missing
  // file, but not the folder that should hold it.
  const Case cases[] = {
      {"nothere.txt", FileMode::Input, "File not found"},
      {"nofolder\\x.txt", FileMode::Input, "Path not found"},
      {"nofolder\\x.bin", FileMode::Binary, "Path not found"},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    Bench bench("", dir.path());
    // The fatal error ends the run inside the call, so the loop can go on with the next case.
    const ProgramEnd end = bench.call([&] { openFile(c.name, c.mode, 1); });
    EXPECT_EQ(end.reason, EndReason::FatalError) << c.name;
    EXPECT_EQ(end.message, c.error) << c.name;
    // The message stands on the screen.
    EXPECT_EQ(bench.snapshot().textAt(1, 1, static_cast<int>(std::strlen(c.error))), c.error);
  }
}

TEST(Files, TextLinesAndPastTheEnd) {
  TempDirectory dir;
  // Both line endings are mixed here, and neither may leave a carriage return in the text read.
  dir.write("t.txt", "one\r\ntwo\nthree\r\n");
  Bench bench("", dir.path());
  std::vector<std::string> lines;
  const ProgramEnd end = bench.call([&] {
    openFile("T.TXT", FileMode::Input, 1);
    while (!endOfFile(1)) lines.push_back(lineInput(1));
    // The loop above stops cleanly at the end of the file; this one read too many raises the
    // error, and the three lines already gathered stay.
    lineInput(1);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(end.message, "Input past end of file");
}

TEST(Files, ListItems) {
  struct Case {
    const char* text;
    std::vector<int16_t> values;
    const char* error;  // after the values
  };
  // Commas and line ends both separate items, and blanks around a number are dropped. Text that is
  // no number reads as 0, so "abc" then 3 gives 0 and 3. 40000 is above 32767, the largest 16-bit
  // value, so the run ends before anything is stored.
  const Case cases[] = {
      {"1\r\n2\r\n", {1, 2}, "Input past end of file"},
      {"1,2", {1, 2}, "Input past end of file"},
      {" 1 , -2 \n", {1, -2}, "Input past end of file"},
      {"abc\n3", {0, 3}, "Input past end of file"},
      {"40000", {}, "Overflow"},
      {"", {}, "Input past end of file"},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    dir.write("stat.dat", c.text);
    Bench bench("", dir.path());
    std::vector<int16_t> values;
    const ProgramEnd end = bench.call([&] {
      openFile("stat.dat", FileMode::Input, 1);
      // The loop has no exit of its own; the error from inputItem ends it, which is why every case
      // expects a message.
      for (;;) values.push_back(inputItem(1));
    });
    EXPECT_EQ(values, c.values) << c.text;
    EXPECT_EQ(end.message, c.error) << c.text;
  }
}

TEST(Files, WordsAtOffsetsAreLittleEndian) {
  TempDirectory dir;
  // The explicit length keeps the zero byte at offset 1; without it the string would stop after
  // the first byte.
  dir.write("w.qbf", std::string("\x02\x00\xFF\xFF\x34\x12", 6));
  Bench bench("", dir.path());
  openFile("w.qbf", FileMode::Binary, 200);
  EXPECT_EQ(readWordAt(200, 0), 2);
  // The word is signed, so FF FF reads as -1 and not 65535.
  EXPECT_EQ(readWordAt(200, 2), -1);
  EXPECT_EQ(readWordAt(200, 4), 0x1234);
  // An offset past the end gives 0 rather than an error, and the length stays 6.
  EXPECT_EQ(readWordAt(200, 100), 0);
  EXPECT_EQ(fileLength(200), 6);
  closeFile(200);
  EXPECT_FALSE(isFileOpen(200));
}

TEST(System, RunExternalUsesTheCurrentDirectoryAndWaits) {
  TempDirectory dir;
  dir.write("Wendaro.EXE", "#!/bin/sh\necho ran in \"$(pwd)\"\nexit 3\n");
  // A shell script can be started only when its file has execute permission.
  std::filesystem::permissions(dir.path() / "Wendaro.EXE", std::filesystem::perms::owner_all);
  Bench bench("", dir.path());
  // The name differs in case from the file on disk, so the lookup has to find the real spelling.
  runExternal("wendaro.exe");
  const auto& events = bench.events();
  EXPECT_NE(std::find(events.begin(), events.end(), "external-output ran in " + dir.path().string()), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "external-status 3"), events.end());
}

TEST(System, RunExternalOfAMissingProgramSaysWhatAndWhere) {
  TempDirectory dir;
  Bench bench("", dir.path());
  const ProgramEnd end = bench.call([] { runExternal("wendaro.exe"); });
  EXPECT_EQ(end.reason, EndReason::ProgramEnded) << "the program goes on";
  const auto& events = bench.events();
  // 127 is the status a shell gives for a command it can't find.
  EXPECT_NE(std::find(events.begin(), events.end(), "external-status 127"), events.end());
  std::string output;
  for (const auto& e : events) {
    // 16 is the length of "external-output " with its blank, so what remains is the printed line
    // alone.
    if (e.rfind("external-output ", 0) == 0) output += e.substr(16) + "\n";
  }
  EXPECT_NE(output.find("This runs wendaro.exe, which is not here."), std::string::npos) << output;
  EXPECT_NE(output.find("  " + dir.path().string() + "\n"), std::string::npos) << "the folder looked in: " << output;
  EXPECT_NE(output.find("and then on the PATH."), std::string::npos) << output;
}

TEST(System, RunExternalFindsAProgramOnThePath) {
  // Not in the game folder, but the interpreter finds it: it runs, without the message.
  TempDirectory dir;
  Bench bench("", dir.path());
  const ProgramEnd end = bench.call([] { runExternal("true"); });
  EXPECT_EQ(end.reason, EndReason::ProgramEnded);
  const auto& events = bench.events();
  EXPECT_NE(std::find(events.begin(), events.end(), "external-status 0"), events.end());
  for (const auto& e : events) EXPECT_EQ(e.find("not here"), std::string::npos) << e;
}

TEST(System, PortsInterruptsMemoryAndEnvironment) {
  Bench bench;
  EXPECT_EQ(portIn(0x2A6), 0xFF);
  setScreenMode(VgaMode);
  // The index goes to 0x3C8 first; the three writes to 0x3C9 then fill red, green and blue in that
  // order.
  portOut(0x3C8, 1);
  portOut(0x3C9, 63);
  portOut(0x3C9, 32);
  portOut(0x3C9, 0);
  EXPECT_EQ(bench.machine().display.dacEntry(1), (std::array<uint8_t, 3>{63, 32, 0}));
  RegisterSet r;
  r.ax = 0x1234;
  softwareInterrupt(0x81, r);  // nothing resident there
  EXPECT_EQ(r.ax, 0x1234);
  // Offset 645 is row 2, column 5 of a screen 320 pixels wide, with one byte for each pixel.
  pokeByte({kVgaSegment, 320 * 2 + 5}, 77);
  EXPECT_EQ(bench.machine().display.frameBuffer().pixels[645], 77);
  const FarPointer block = allocateConventional(7053);
  // The first and last byte share the upper 16 bits of their addresses, so the block crosses no 64
  // KiB boundary. The last byte is at 7052, one less than the size.
  EXPECT_EQ(block.physical() >> 16, (block.physical() + 7052) >> 16);
  pokeByte(block, 9);
  EXPECT_EQ(peekByte(block), 9);
  EXPECT_EQ(environmentValue("NO_SUCH_VARIABLE_HERE"), "");
}

}  // namespace
}  // namespace vostrakane::platform
