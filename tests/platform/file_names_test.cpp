// DOS names in odd folders: several spellings of one name, folders that cannot be listed
// or written, special files, long lines, the player's own folder, and the folder cache.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <thread>

#include "platform/files.h"
#include "platform/internal/dos_names.h"
#include "platform/system.h"
#include "support/folders.h"
#include "support/headless_runs.h"

namespace vostrakane::platform {
namespace {

namespace fs = std::filesystem;
using testing::Bench;
using testing::TempDirectory;

// While it lives, this thread's effective capabilities lack those that let root read,
// write and search every folder, so folder modes apply as they do to a player.
class FolderModesApply {
 public:
  FolderModesApply() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    syscall(SYS_capset, &header_, reduced);
  }
  ~FolderModesApply() { syscall(SYS_capset, &header_, saved_); }
  FolderModesApply(const FolderModesApply&) = delete;
  FolderModesApply& operator=(const FolderModesApply&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
};

// Gives a folder a mode for as long as it lives, then makes it usable again.
class FolderMode {
 public:
  FolderMode(fs::path folder, fs::perms mode) : folder_(std::move(folder)) { fs::permissions(folder_, mode); }
  ~FolderMode() { fs::permissions(folder_, fs::perms::owner_all); }

 private:
  fs::path folder_;
};

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.insert(fs::relative(entry.path(), folder).string());
  }
  return names;
}

std::string firstLine(std::string_view dosName) {
  openFile(dosName, FileMode::Input, 9);
  std::string line = lineInput(9);
  closeFile(9);
  return line;
}

TEST(DosNames, EverySpellingOfANameOpensTheSameFile) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;  // name, first line
    std::string expected;
  };
  const Case cases[] = {
      // No lower-case spelling: the first in byte order, whichever spelling is asked for.
      {{{"Stencil.Qbf", "A"}, {"stencil.QBF", "B"}}, "A"},
      // The lower-case spelling wins: an empty upper-case file left beside the real one
      // does not hide it.
      {{{"STENCIL.QBF", "empty"}, {"stencil.qbf", "real"}}, "real"},
      {{{"SndLab/Stencil.qbf", "folder A"}, {"sndlab/Stencil.qbf", "folder B"}}, "folder B"},
  };
  const char* spellings[] = {"stencil.qbf", "STENCIL.QBF", "Stencil.Qbf", "stencil.QBF"};
  for (const Case& c : cases) {
    TempDirectory dir;
    for (const auto& [name, text] : c.files) dir.write(name, text + "\n");
    Bench bench("", dir.path());
    for (const char* spelling : spellings) {
      const bool inFolder = c.files[0].first.find('/') != std::string::npos;
      const std::string name = inFolder ? std::string("SNDLAB\\") + spelling : spelling;
      EXPECT_EQ(firstLine(name), c.expected) << name;
    }
  }
}

TEST(DosNames, AFileTheByteWiseOpenMakesIsSpelledInLowerCase) {
  TempDirectory dir;
  dir.write("SndLab/keep", "");
  Bench bench("", dir.path());
  openFile("NEW.Bin", FileMode::Binary, 1);
  openFile("sndlab\\Menu1.WAV", FileMode::Binary, 2);
  closeFile(1);
  closeFile(2);
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"SndLab", "SndLab/keep", "SndLab/menu1.wav", "new.bin"}));
}

// A font missing for one run and then put back: the run leaves only the spelling that the
// font itself has, so the next run's title shows the lettering again.
TEST(DosNames, AFontMissingForOneRunIsSeenAgainOnceItIsBack) {
  TempDirectory game(true);
  const std::string font = game.read("stencil.qbf");
  ASSERT_FALSE(font.empty());
  const std::string script = "key Enter\nsnap title\n";
  host::headless::RunOptions options;
  options.dataDirectory = game.path();
  const auto normal = testing::runScript(script, options);
  fs::remove(game.path() / "stencil.qbf");
  const auto before = namesIn(game.path());
  const auto without = testing::runScript(script, options);
  EXPECT_NE(without.snaps.at("title").pixels, normal.snaps.at("title").pixels) << "the lettering is missing";
  auto after = namesIn(game.path());
  for (const auto& name : before) after.erase(name);
  EXPECT_EQ(after, (std::set<std::string>{"stencil.qbf"}));
  game.write("stencil.qbf", font);
  const auto again = testing::runScript(script, options);
  EXPECT_EQ(again.snaps.at("title").pixels, normal.snaps.at("title").pixels);
}

TEST(DosNames, AFolderThatCannotBeListedIsAnErrorAndNothingIsMade) {
  struct Case {
    const char* folder;  // the folder whose mode changes, below the game folder
    fs::perms mode;
    const char* name;
    FileMode fileMode;
    const char* error;
  };
  using P = fs::perms;
  const Case cases[] = {
      // Searchable but not readable: a name can be opened by its exact spelling, yet the
      // other spellings cannot be seen.
      {"", P::owner_write | P::owner_exec, "STENCIL.QBF", FileMode::Binary, "Permission denied"},
      {"", P::owner_write | P::owner_exec, "stencil.qbf", FileMode::Input, "Permission denied"},
      {"sndlab", P::none, "sndlab\\menu1.wav", FileMode::Binary, "Permission denied"},
      {"sndlab", P::owner_write | P::owner_exec, "SNDLAB\\MENU1.WAV", FileMode::Binary, "Permission denied"},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    dir.write("stencil.qbf", "font\n");
    dir.write("sndlab/menu1.wav", "wave");
    const auto before = namesIn(dir.path());
    ProgramEnd end;
    {
      FolderModesApply modes;
      FolderMode mode(dir.path() / c.folder, c.mode);
      Bench bench("", dir.path());
      end = bench.call([&] { openFile(c.name, c.fileMode, 1); });
    }
    EXPECT_EQ(end.reason, EndReason::FatalError) << c.name;
    EXPECT_EQ(end.message, c.error) << c.name;
    EXPECT_EQ(namesIn(dir.path()), before) << c.name;
  }
}

TEST(DosNames, AMissingFileInAFolderThatCannotBeWrittenReadsAsTheEmptyFile) {
  TempDirectory dir;
  dir.write("sndlab/menu1.wav", "wave");
  const auto before = namesIn(dir.path());
  {
    FolderModesApply modes;
    FolderMode top(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    FolderMode sndlab(dir.path() / "sndlab", fs::perms::owner_read | fs::perms::owner_exec);
    Bench bench("", dir.path());
    const ProgramEnd end = bench.call([] {
      openFile("logo4.gif", FileMode::Binary, 1);
      openFile("sndlab\\vstrkane.snd", FileMode::Binary, 2);
      EXPECT_EQ(fileLength(1), 0);
      EXPECT_TRUE(endOfFile(2));
      uint8_t b[4] = {1, 2, 3, 4};
      readBytesAt(2, 10, b, 4);
      EXPECT_EQ(std::vector<uint8_t>(b, b + 4), std::vector<uint8_t>(4, 0));
      EXPECT_EQ(readWordAt(1, 0), 0);
      closeFile(1);
      closeFile(2);
    });
    EXPECT_EQ(end.reason, EndReason::ProgramEnded) << end.message;
  }
  EXPECT_EQ(namesIn(dir.path()), before);
}

// An installed game: a read-only copy of the game folder without its second font still
// reaches the title screen, as a writable one does, and nothing is written.
TEST(DosNames, TheGameRunsFromAReadOnlyFolderWithAFontMissing) {
  TempDirectory game(true);
  fs::remove(game.path() / "stencil2.qbf");
  host::headless::RunOptions options;
  options.dataDirectory = game.path();
  const auto before = namesIn(game.path());
  host::headless::RunResult readOnly;
  {
    FolderModesApply modes;
    FolderMode mode(game.path(), fs::perms::owner_read | fs::perms::owner_exec);
    readOnly = testing::runScript("key Enter\nsnap title\n", options);
  }
  EXPECT_EQ(readOnly.endText, "script ended");
  EXPECT_EQ(namesIn(game.path()), before);
  const auto writable = testing::runScript("key Enter\nsnap title\n", options);
  EXPECT_EQ(readOnly.snaps.at("title").pixels, writable.snaps.at("title").pixels);
}

TEST(DosNames, OnlyRegularFilesAreOpened) {
  struct Case {
    const char* name;
    FileMode mode;
    const char* error;
  };
  const Case cases[] = {
      {"stat.dat", FileMode::Input, "Device I/O error"},      // a FIFO
      {"logo4.gif", FileMode::Binary, "Device I/O error"},    // a FIFO
      {"vostra.hlp", FileMode::Input, "Device I/O error"},    // /dev/zero
      {"stencil.qbf", FileMode::Binary, "Device I/O error"},  // /dev/zero
      {"sndlab", FileMode::Input, "File not found"},          // a folder
      {"sndlab", FileMode::Binary, "Permission denied"},
  };
  TempDirectory dir;
  ASSERT_EQ(mkfifo((dir.path() / "stat.dat").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir.path() / "LOGO4.GIF").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.path() / "vostra.hlp");
  fs::create_symlink("/dev/zero", dir.path() / "stencil.qbf");
  fs::create_directory(dir.path() / "SndLab");
  const auto before = namesIn(dir.path());
  for (const Case& c : cases) {
    Bench bench("", dir.path());
    const ProgramEnd end = bench.call([&] {
      openFile(c.name, c.mode, 1);
      if (c.mode == FileMode::Input) lineInput(1);
    });
    EXPECT_EQ(end.reason, EndReason::FatalError) << c.name;
    EXPECT_EQ(end.message, c.error) << c.name;
  }
  EXPECT_EQ(namesIn(dir.path()), before);
}

TEST(DosNames, TextLinesAndListItemsHaveABoundedLength) {
  const std::string longText(40000, 'a');
  TempDirectory dir;
  dir.write("long.txt", longText + "\nb\n");
  dir.write("stat.dat", std::string(40000, ' ') + "1," + std::string(40000, 'x') + ",2\n");
  Bench bench("", dir.path());
  openFile("long.txt", FileMode::Input, 1);
  EXPECT_EQ(lineInput(1), std::string(32767, 'a'));
  EXPECT_EQ(lineInput(1), std::string(40000 - 32767, 'a'));
  EXPECT_EQ(lineInput(1), "b");
  EXPECT_TRUE(endOfFile(1));
  closeFile(1);
  openFile("stat.dat", FileMode::Input, 1);
  std::vector<int16_t> items;
  while (!endOfFile(1)) items.push_back(inputItem(1));
  EXPECT_EQ(items, (std::vector<int16_t>{1, 0, 0, 2}));
  closeFile(1);
}

// The length of an open file is that of the file opened, even when another file has
// taken its name since.
TEST(DosNames, AnOpenFileKeepsItsBytesAndLength) {
  TempDirectory dir;
  dir.write("stencil.qbf", std::string("\x01\x00\x02\x00", 4));
  dir.write("other.qbf", std::string(10, '\x07'));
  Bench bench("", dir.path());
  openFile("stencil.qbf", FileMode::Binary, 1);
  EXPECT_EQ(readWordAt(1, 0), 1);
  fs::rename(dir.path() / "other.qbf", dir.path() / "stencil.qbf");
  EXPECT_EQ(fileLength(1), 4);
  EXPECT_EQ(readWordAt(1, 2), 2);
  closeFile(1);
}

// Runs `program` on the headless host with a game folder and a player folder.
host::headless::RunResult runWithPlayer(const fs::path& game, const fs::path& player,
                                        const std::function<void()>& program) {
  host::headless::RunOptions options;
  options.dataDirectory = game;
  options.playerDirectory = player;
  options.program = program;
  return testing::runScript("", options);
}

TEST(PlayerFolder, FilesAreLookedForThereFirstThenInTheGameFolder) {
  TempDirectory game;
  TempDirectory player;
  game.write("stat.dat", "game\n");
  game.write("vostra.hlp", "help\n");
  game.write("sndlab/menu1.wav", "game wave\n");
  game.write("sndlab/hit.wav", "game hit\n");
  player.write("STAT.DAT", "player\n");
  player.write("SndLab/Menu1.Wav", "player wave\n");
  std::vector<std::string> lines;
  const auto result = runWithPlayer(game.path(), player.path(), [&] {
    for (const char* name : {"stat.dat", "VOSTRA.HLP", "sndlab\\menu1.wav", "SNDLAB\\HIT.WAV"}) {
      lines.push_back(firstLine(name));
    }
  });
  EXPECT_EQ(result.endText, "program ended");
  EXPECT_EQ(lines, (std::vector<std::string>{"player", "help", "player wave", "game hit"}));
}

TEST(PlayerFolder, AFileTheProgramMakesIsMadeThereAndTheGameFolderIsNeverWritten) {
  TempDirectory game;
  TempDirectory home;
  game.write("stencil.qbf", "f");
  game.write("sndlab/menu1.wav", "w");
  const fs::path player = home.path() / "share" / "vostrakane";  // not made yet
  const auto before = namesIn(game.path());
  int64_t fontLength = -1;
  const auto result = runWithPlayer(game.path(), player, [&] {
    openFile("STENCIL2.QBF", FileMode::Binary, 1);
    openFile("SndLab\\Hit.Wav", FileMode::Binary, 2);
    openFile("Stencil.qbf", FileMode::Binary, 3);
    fontLength = fileLength(3);
    openFile("nofolder\\x.bin", FileMode::Binary, 4);
  });
  EXPECT_EQ(result.endText, "Path not found");
  EXPECT_EQ(fontLength, 1);
  EXPECT_EQ(namesIn(game.path()), before);
  EXPECT_EQ(namesIn(player), (std::set<std::string>{"sndlab", "sndlab/hit.wav", "stencil2.qbf"}));
}

// A file made empty in the player's folder while the game folder lacked it does not
// hide the game folder's file once that is installed.
TEST(PlayerFolder, AnEmptyFileMadeThereGivesWayToTheGameFoldersFile) {
  TempDirectory game;
  TempDirectory player;
  int64_t first = -1;
  int64_t second = -1;
  runWithPlayer(game.path(), player.path(), [&] {
    openFile("STENCIL.QBF", FileMode::Binary, 1);
    first = fileLength(1);
  });
  ASSERT_TRUE(fs::exists(player.path() / "stencil.qbf"));
  game.write("stencil.qbf", "font");
  const auto result = runWithPlayer(game.path(), player.path(), [&] {
    openFile("Stencil.Qbf", FileMode::Binary, 1);
    second = fileLength(1);
  });
  EXPECT_EQ(result.endText, "program ended");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 4);
}

TEST(PlayerFolder, TravelRunsWendaroFromTheFolderItIsFoundIn) {
  struct Case {
    bool inPlayer;
    bool inGame;
    const char* ranIn;  // "player" or "game"
  };
  const Case cases[] = {{true, false, "player"}, {false, true, "game"}, {true, true, "player"}};
  for (const Case& c : cases) {
    TempDirectory game;
    TempDirectory player;
    const std::string script = "#!/bin/sh\necho ran in \"$(pwd)\"\n";
    if (c.inPlayer) player.write("WENDARO.EXE", script);
    if (c.inGame) game.write("Wendaro.exe", script);
    for (const TempDirectory* dir : {&game, &player}) {
      for (const auto& entry : fs::directory_iterator(dir->path())) fs::permissions(entry.path(), fs::perms::owner_all);
    }
    const auto result = runWithPlayer(game.path(), player.path(), [] { runExternal("wendaro.exe"); });
    const fs::path& expected = std::string(c.ranIn) == "player" ? player.path() : game.path();
    const auto& events = result.events;
    EXPECT_NE(std::find(events.begin(), events.end(), "external-output ran in " + expected.string()), events.end())
        << c.ranIn;
  }
}

TEST(FolderCache, ANameSeenOnceIsNotSearchedForAgainWhileTheFolderIsUnchanged) {
  TempDirectory dir;
  dir.write("stencil.qbf", "one\n");
  dir.write("sndlab/menu1.wav", "wave\n");
  testing::ageFolder(dir.path() / "sndlab");
  testing::ageFolder(dir.path());
  Bench bench("", dir.path());
  const int64_t start = detail::folderSearches();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(firstLine("STENCIL.QBF"), "one");
    EXPECT_EQ(firstLine("sndlab\\menu1.wav"), "wave");
  }
  EXPECT_EQ(detail::folderSearches() - start, 2) << "the game folder and sndlab, once each";
  // A change of the folder is seen at the next open.
  dir.write("Stencil.Qbf", "two\n");
  fs::remove(dir.path() / "stencil.qbf");
  EXPECT_EQ(firstLine("stencil.qbf"), "two");
}

// A folder's modification time moves in steps: a change made in the same step as the
// listing leaves it as it was, and must still be seen.
TEST(FolderCache, AListingTakenRightAfterAChangeIsNotTrusted) {
  TempDirectory dir;
  dir.write("Stencil.Qbf", "old\n");
  const auto changed = fs::last_write_time(dir.path());
  Bench bench("", dir.path());
  EXPECT_EQ(firstLine("stencil.qbf"), "old");
  dir.write("stencil.qbf", "new\n");
  fs::last_write_time(dir.path(), changed);
  EXPECT_EQ(firstLine("stencil.qbf"), "new");
}

}  // namespace
}  // namespace vostrakane::platform
