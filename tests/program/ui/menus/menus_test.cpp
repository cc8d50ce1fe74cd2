// The main and game menus: their drawing, the cursor, navigation by key traps, the
// effects, and the title loop driven from the keyboard.
#include "program/ui/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/screen.h"
#include "program/flow/main_sequence.h"
#include "program/sound/sound_settings.h"
#include "program/ui/stencil_font.h"
#include "program/ui/title_screen.h"
#include "support/headless_runs.h"
#include "support/trace_events.h"

namespace vostrakane::ui {
namespace {

using host::headless::RunOptions;
using host::headless::RunResult;
using host::headless::Snapshot;
using testing::Bench;
using testing::runScript;

// Plays key scripts against the menu code in headless runs and checks the pixels, text, chosen
// entry and trace events that come out. runMenu starts one menu directly on a drawn title screen,
// while the title loop tests hand their script to runScript without a program of their own and
// walk from the logo onwards. Whole screens are compared with expectedMenu, which draws the same
// picture without running a menu. Cursor, choice and waiting flag are globals of the menu code, so
// runMenu sets the first two before the menu starts, and tests can read them after the run.
enum class Menu { Main, Game };

// The title screen and one menu, as the title sequence shows them. The chosen entry, or
// 0 while the menu still waits when the script ends, goes to `choice`.
RunResult runMenu(Menu menu, const std::string& script, int16_t& choice, int16_t startCursor = 1, int16_t sound = 0) {
  RunOptions options;
  // Stays 0 when the script runs out inside the menu: the run then ends before the lambda reaches
  // its last line, which copies menuChoice.
  choice = 0;
  options.program = [&] {
    flow::createSharedTables();
    sound::soundOn = sound;
    sound::effectsDevice = 2;
    platform::setScreenMode(platform::EgaMode);
    drawTitleScreen();
    menuCursor = startCursor;
    menuChoice = 0;
    if (menu == Menu::Main) {
      runMainMenu();
    } else {
      runGameMenu();
    }
    choice = menuChoice;
  };
  RunResult result = runScript(script, options);
  // The sound settings are globals that outlive the run, so they are put back to 0 here; otherwise
  // a run with sound would leave them on for the next test.
  sound::soundOn = 0;
  sound::effectsDevice = 0;
  return result;
}

// Draws by hand what a menu should show: the title screen, the cursor at `cursor` and
// the three entries, as laid out for the menus.
Snapshot expectedMenu(const std::vector<std::string>& entries, int cursor, bool cursorEverMoved) {
  Bench bench;
  bench.call([&] {
    flow::createSharedTables();
    platform::setScreenMode(platform::EgaMode);
    drawTitleScreen();
    openStencilFont("stencil.qbf", 1);
    // Rows are 30 pixels apart and the cursor counts from 1, so cursor 3 lands at y = 80 + 30 * 2
    // = 140, level with the entry whose index is 2. Both start at x = 170; the three blanks that
    // begin each entry leave the room for ">>>".
    drawStencilText(">>>", 170, 80 + 30 * (cursor - 1), 14, 1);
    for (int i = 0; i < 3; ++i) drawStencilText(entries[static_cast<size_t>(i)], 170, 80 + 30 * i, 4, 1);
    platform::closeFile(1);
    // A move prints the number line again over the one from the title screen. The flag is separate
    // from `cursor` because a menu can move and still end on entry 1.
    if (cursorEverMoved) {
      platform::locateText(17, 25);
      platform::printText("Number Selected:", false);
      platform::printText(cursor, true);
    }
  });
  return bench.snapshot();
}

const std::vector<std::string> kMainEntries = {"   1. New Game", "   2. Help", "   3. Exit"};
const std::vector<std::string> kGameEntries = {"   1. Start Game", "   2. Travel", "   3. Back"};

TEST(MenuScreen, IsDrawnAsLaidOutAndNothingElseChanges) {
  for (const Menu menu : {Menu::Main, Menu::Game}) {
    int16_t choice = 0;
    const RunResult result = runMenu(menu, "", choice);
    ASSERT_EQ(result.reason, platform::EndReason::ScriptEnded) << result.endText;
    EXPECT_EQ(choice, 0) << "the menu still waits";
    const Snapshot expected = expectedMenu(menu == Menu::Main ? kMainEntries : kGameEntries, 1, false);
    // Comparing the full screen also catches stray drawing outside the menu box, which checks on
    // single texts would miss.
    EXPECT_EQ(result.final.pixels, expected.pixels);
    EXPECT_EQ(result.final.textAt(17, 25, 19), "Number Selected: 1 ");
  }
}

TEST(MenuScreen, EntriesStartAfterThreeBlanksWithTheCursorInFront) {
  int16_t choice = 0;
  const Snapshot screen = runMenu(Menu::Main, "", choice).final;
  Bench bench;
  int space = 0;
  bench.call([&] {
    platform::openFile("stencil.qbf", platform::FileMode::Binary, 1);
    // The width of a blank comes from the font file itself, so the expected start of the digits
    // follows the font instead of a fixed number.
    space = platform::readWordAt(1, 2);
    platform::closeFile(1);
  });
  ASSERT_GT(space, 0);
  for (int entry = 1; entry <= 3; ++entry) {
    const int top = 80 + 30 * (entry - 1);
    // These start values lie outside the scanned columns, so a colour that is never found leaves
    // firstRed at 640 or lastYellow at -1, and the checks below can tell.
    int firstRed = 640, firstYellow = 640, lastYellow = -1;
    for (int y = top; y < top + 30; ++y) {
      // Columns 161 to 479 lie strictly inside the box outline at x = 160 and x = 480. With 30
      // rows per entry the bands do not overlap: entry 2 covers y = 110 to 139.
      for (int x = 161; x < 480; ++x) {
        if (screen.pixel(x, y) == 4) firstRed = std::min(firstRed, x);
        if (screen.pixel(x, y) == 14) {
          firstYellow = std::min(firstYellow, x);
          lastYellow = std::max(lastYellow, x);
        }
      }
    }
    EXPECT_EQ(firstRed, 170 + 3 * space) << "entry " << entry;
    if (entry == 1) {
      EXPECT_EQ(firstYellow, 170);
      EXPECT_LT(lastYellow, firstRed) << "the cursor stays clear of the number";
    } else {
      EXPECT_EQ(lastYellow, -1) << "entry " << entry;
    }
  }
}

TEST(MenuScreen, TheCursorMovesAndLeavesNothingBehind) {
  struct Case {
    const char* keys;
    int cursor;
  };
  // The last case goes 1, 3, 2, 3, 1: it wraps in both directions and returns to the start, so a
  // cursor left undeleted on any entry shows up in the pixel comparison.
  for (const Case c : {Case{"key KP2\n", 2}, Case{"key KP2\nkey KP2\n", 3}, Case{"key KP8\n", 3},
                       Case{"key KP8\nkey KP8\nkey KP2\nkey KP2\n", 1}}) {
    int16_t choice = 0;
    const RunResult result = runMenu(Menu::Main, c.keys, choice);
    // Read before expectedMenu runs, since that call executes more program code on the same
    // globals.
    const int cursorAfter = menuCursor;
    ASSERT_EQ(result.reason, platform::EndReason::ScriptEnded) << c.keys;
    EXPECT_EQ(result.final.pixels, expectedMenu(kMainEntries, c.cursor, true).pixels) << c.keys;
    EXPECT_EQ(result.final.textAt(17, 25, 19), "Number Selected: " + std::to_string(c.cursor) + " ") << c.keys;
    EXPECT_EQ(cursorAfter, c.cursor) << c.keys;
  }
}

TEST(MenuNavigation, EnterChoosesTheEntryUnderTheCursor) {
  struct Case {
    const char* name;
    Menu menu;
    std::string keys;
    int16_t choice;
    int16_t startCursor = 1;
  };
  // Where a key must be ignored, the later keys are picked so that a wrong reaction changes the
  // result. Down, Up, Down on the separate arrows would end on entry 2 if they counted, but 1 is
  // expected; a locked Enter that did choose would give 1 instead of 2 or 3. The case that starts
  // at cursor 3 expects 1, because the menu puts the cursor back on the first entry when it opens.
  const Case cases[] = {
      {"Enter at once", Menu::Main, "key Enter", 1},
      {"a start from an earlier choice", Menu::Main, "key Enter", 1, 3},
      {"Down", Menu::Main, "key KP2\nkey Enter", 2},
      {"Down twice", Menu::Main, "key KP2\nkey KP2\nkey Enter", 3},
      {"Down from 3 wraps to 1", Menu::Main, "key KP2\nkey KP2\nkey KP2\nkey Enter", 1},
      {"Up from 1 wraps to 3", Menu::Main, "key KP8\nkey Enter", 3},
      {"Up from 3 to 2", Menu::Main, "key KP8\nkey KP8\nkey Enter", 2},
      {"Down and back Up", Menu::Main, "key KP2\nkey KP8\nkey Enter", 1},
      {"Num Lock: Enter is ignored, the arrows work", Menu::Main,
       "lock numlock on\nkey Enter\nkey KP2\nlock numlock off\nkey Enter", 2},
      {"Caps Lock: Enter is ignored, the arrows work", Menu::Main,
       "lock capslock on\nkey Enter\nkey KP2\nkey KP2\nlock capslock off\nkey Enter", 3},
      {"Shift+Enter is ignored", Menu::Main, "key Shift+Enter\nkey KP8\nkey Enter", 3},
      {"the separate arrow keys do not move the cursor", Menu::Main, "key Down\nkey Up\nkey Down\nkey Enter", 1},
      {"the number-pad Enter does not choose", Menu::Main, "key KPEnter\nkey KP2\nkey Enter", 2},
      {"other keys do nothing", Menu::Main, "key 3\nkey Esc\nkey Space\nkey KP2\nkey Enter", 2},
      {"game menu: Enter at once", Menu::Game, "key Enter", 1},
      {"game menu: Up to Back", Menu::Game, "key KP8\nkey Enter", 3},
      {"game menu: Down to Travel", Menu::Game, "key KP2\nkey Enter", 2},
  };
  for (const Case& c : cases) {
    int16_t choice = 0;
    // The step that runs the Enter handler waits for input too: a line after the Enter
    // lets the menu return before the script ends.
    const RunResult result = runMenu(c.menu, c.keys + "\nwait 0.01\n", choice, c.startCursor);
    EXPECT_EQ(result.reason, platform::EndReason::ProgramEnded) << c.name << ": " << result.endText;
    EXPECT_EQ(choice, c.choice) << c.name;
  }
}

TEST(MenuNavigation, WithALockOnEnterLeavesTheMenuWaiting) {
  for (const char* lock : {"numlock", "capslock"}) {
    int16_t choice = 0;
    const RunResult result =
        runMenu(Menu::Main, std::string("lock ") + lock + " on\nkey KP2\nkey Enter\nkey KPEnter\nwait 1\n", choice);
    EXPECT_EQ(result.reason, platform::EndReason::ScriptEnded) << lock;
    EXPECT_EQ(choice, 0) << lock;
    // The flag still set and the cursor on 2 show that the menu was alive and took the arrow, and
    // that only the Enter keys were refused.
    EXPECT_EQ(menuWaiting, 1) << lock;
    EXPECT_EQ(menuCursor, 2) << lock;
  }
}

std::vector<std::string> effects(const RunResult& result) { return testing::effectEvents(result.events); }

TEST(MenuNavigation, MovesAndTheChoiceSoundThroughTheEffects) {
  int16_t choice = 0;
  // The cursor goes 1, 2, 1, 3, which gives three move sounds, and Enter adds the different sound
  // of a choice.
  const std::string keys = "key KP2\nkey KP8\nkey KP8\nkey Enter\nwait 0.01\n";
  const RunResult sounding = runMenu(Menu::Main, keys, choice, 1, 1);
  EXPECT_EQ(choice, 3);
  EXPECT_EQ(effects(sounding), (std::vector<std::string>{"wave sndlab\\menu1.wav", "wave sndlab\\menu1.wav",
                                                         "wave sndlab\\menu1.wav", "wave sndlab\\menu2.wav"}));
  const RunResult silent = runMenu(Menu::Main, keys, choice, 1, 0);
  // runMenu clears `choice` first, so this 3 comes from the silent run and shows that navigation
  // does not depend on sound.
  EXPECT_EQ(choice, 3);
  EXPECT_TRUE(effects(silent).empty());
}

std::vector<std::string> songs(const RunResult& result) {
  std::vector<std::string> found;
  // rfind with position 0 matches only at the start of the event. The prefix is 10 characters
  // long, so substr(10) leaves just the song's path.
  for (const std::string& e : result.events)
    if (e.rfind("midi load ", 0) == 0) found.push_back(e.substr(10));
  return found;
}

// The whole title loop from the keyboard, in the built game directory (sound on).
TEST(TitleLoop, EveryEntryLeadsWhereItSays) {
  const std::string script =
      "key Enter\n"                      // leave the logo
      "key KP2\nkey Enter\n"             // Help
      "wait 0.01\nkey Esc\n"             // back to the title
      "wait 0.01\nkey Enter\n"           // New Game: the game menu
      "wait 0.01\nkey KP8\nkey Enter\n"  // Back: the title again
      "wait 0.01\nkey KP8\nkey Enter\n"  // Exit (Up wraps to 3): the farewell screen
      "wait 5\nkey Enter\n";
  const RunResult result = runScript(script);
  ASSERT_FALSE(result.failed()) << result.endText;
  EXPECT_EQ(result.reason, platform::EndReason::ProgramEnded) << result.endText;
  // The seven loads line up with the screens the script passes: logo, title, Help, title, game
  // menu, title, farewell. A wrong turn in the loop would change this list even if the program
  // still ended normally.
  EXPECT_EQ(songs(result), (std::vector<std::string>{"sndlab\\passport.mid", "sndlab\\rock2.mid", "sndlab\\shuffle.mid",
                                                     "sndlab\\rock2.mid", "sndlab\\rock2.mid", "sndlab\\rock2.mid",
                                                     "sndlab\\hero.mid"}));
  EXPECT_EQ(result.final.modeName, "TextMode");
}

TEST(TitleLoop, StartGameShowsTheSetUpBanner) {
  // The first Enter leaves the logo, the second takes New Game and the third Start Game. The
  // snapshot is taken while the program is still running, as the banner is not the end of the run.
  const RunResult result = runScript("key Enter\nkey Enter\nwait 0.01\nkey Enter\nwait 0.01\nsnap banner\n");
  ASSERT_FALSE(result.failed()) << result.endText;
  // Checked with ASSERT because at() below throws when the script never reached its snap line.
  ASSERT_TRUE(result.snaps.count("banner"));
  const Snapshot& banner = result.snaps.at("banner");
  EXPECT_EQ(banner.pixel(1, 1), 1);
  // Finds the leftmost red pixel in the banner's rows; with no red at all it stays 640 and the
  // check against 50 fails.
  int left = 640;
  for (int y = 100; y < 132; ++y)
    for (int x = 0; x < 640; ++x)
      if (banner.pixel(x, y) == 4) left = std::min(left, x);
  EXPECT_EQ(left, 50) << "\"Player 1... Set up your ships.\"";
  EXPECT_EQ(songs(result).back(), "sndlab\\canyon.mid");
}

}  // namespace
}  // namespace vostrakane::ui
