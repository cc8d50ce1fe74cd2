// A walk through the whole screen sequence from the keyboard and the mouse, checked on
// the trace of what the devices received.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/folders.h"
#include "support/headless_runs.h"
#include "support/trace_events.h"

namespace vostrakane::flow {
namespace {

using host::headless::RunResult;
using testing::TempDirectory;

// Every expected event appears, in this order, with anything between them.
::testing::AssertionResult inOrder(const std::vector<std::string>& events, const std::vector<std::string>& expected) {
  // The search never goes back: each expected event is looked for only after the place where the
  // one before it was found.
  auto at = events.begin();
  for (const auto& e : expected) {
    at = std::find(at, events.end(), e);
    if (at == events.end()) {
      // The whole trace goes into the message, because a missing event is easier to place among
      // those that did arrive.
      std::string all;
      for (const auto& x : events) all += "  " + x + "\n";
      return ::testing::AssertionFailure() << "missing, in order: \"" << e << "\"; events were:\n" << all;
    }
    // Steps past the match, so an event expected twice, such as "midi stop", has to occur twice.
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// One script drives the program from the logo to its end. The snapshots check single screens, and
// the trace checks the order of modes, music, sounds and the external program.
TEST(Sequence, WholeWalkFromLogoToFarewell) {
  TempDirectory dir(true);
  // A small shell script takes the place of the travel program; the line it prints comes back in
  // the trace as external-output.
  dir.write("Wendaro.exe", "#!/bin/sh\necho travelled\n");
  std::filesystem::permissions(dir.path() / "Wendaro.exe", std::filesystem::perms::owner_all);
  host::headless::RunOptions options;
  options.dataDirectory = dir.path();
  // Each menu opens with its first entry chosen, so KP2 once reaches Help on the title and Travel
  // in the game menu, and KP8 wraps to the last entry. Adding or moving a menu entry shifts what
  // these keys choose, and every later step then happens on another screen.
  const RunResult r = testing::runScript(R"(
key Enter           # ends the logo
snap title
key KP2             # Help
key Enter
snap help
key Esc             # back to the title
key Enter           # New Game
snap gamemenu
key KP2             # Travel
key Enter
key Enter           # New Game
key KP8             # up from entry 1 wraps to Back
key Enter
key Enter           # New Game
key Enter           # Start Game
snap banner
key Space           # ends the set-up banner
click 400 320       # EXIT on player 1's board
key KP8             # Exit
key Enter
wait 5              # the farewell's first wait runs out
key Space
)",
                                         options);
  // Stops here if the run failed, since the snapshots and events after that point would only add
  // misleading failures.
  ASSERT_FALSE(r.failed()) << r.endText;
  EXPECT_EQ(r.endText, "program ended");
  // The program leaves the screen in text mode, although the farewell was drawn in VGA mode.
  EXPECT_EQ(r.final.modeName, "TextMode");
  for (const char* snap : {"title", "help", "gamemenu", "banner"}) {
    // Makes sure the snapshot exists before at() looks it up, which throws on a missing name.
    ASSERT_EQ(r.snaps.count(snap), 1u) << snap;
    EXPECT_EQ(r.snaps.at(snap).modeName, "EgaMode") << snap;
  }
  // The title starts on entry 1; the blank after the digit is part of the text compared.
  EXPECT_EQ(r.snaps.at("title").textAt(17, 25, 19), "Number Selected: 1 ");

  // Other events may lie between these, so the list fixes order and presence but not that nothing
  // else happened. The external program must come after the change to text mode and before the
  // return to EGA mode. The repeated loads of rock2.mid each need an event of their own, one for
  // every time a menu starts its song.
  EXPECT_TRUE(inOrder(testing::withWaveEffects(r.events), {
                                                              // start-up and logo
                                                              "midi load sndlab\\passport.mid",
                                                              "midi play",
                                                              "mode VgaMode",
                                                              "midi stop",
                                                              // title and main menu: Down, Enter on Help
                                                              "mode EgaMode",
                                                              "midi load sndlab\\rock2.mid",
                                                              "midi play",
                                                              "wave sndlab\\menu1.wav",
                                                              "wave sndlab\\menu2.wav",
                                                              "midi stop",
                                                              // help viewer
                                                              "midi load sndlab\\shuffle.mid",
                                                              "midi play",
                                                              "midi stop",
                                                              // New Game, then Travel from the game menu
                                                              "midi load sndlab\\rock2.mid",
                                                              "midi stop",
                                                              "midi load sndlab\\rock2.mid",
                                                              "midi stop",
                                                              "mode TextMode",
                                                              "external wendaro.exe",
                                                              "external-output travelled",
                                                              "external-status 0",
                                                              "mode EgaMode",
                                                              // Back, then Start Game
                                                              "midi load sndlab\\canyon.mid",
                                                              "midi play",
                                                              // EXIT: back to the title
                                                              "midi load sndlab\\rock2.mid",
                                                              // Exit and the farewell screen
                                                              "midi load sndlab\\hero.mid",
                                                              "midi play",
                                                              "wave sndlab\\hit.wav",
                                                              "mode VgaMode",
                                                              "mode TextMode",
                                                              "midi stop",
                                                              "end program ended",
                                                          }));

  // The set-up song is not stopped when EXIT leaves player 1's set-up.
  const auto canyon = std::find(r.events.begin(), r.events.end(), "midi load sndlab\\canyon.mid");
  // The search starts at the set-up song, because the menus have loaded rock2.mid several times
  // before it.
  const auto title = std::find(canyon, r.events.end(), "midi load sndlab\\rock2.mid");
  // std::find returns the end of its range when it finds nothing, so equality with title means
  // that no stop lies between the two loads.
  EXPECT_EQ(std::find(canyon, title, "midi stop"), title);
}

// The directory gets no Wendaro.exe here, so starting it fails and the program has to carry on.
TEST(Sequence, TravelWithoutTheProgramComesBackToTheTitle) {
  TempDirectory dir(true);
  host::headless::RunOptions options;
  options.dataDirectory = dir.path();
  // The keys end the logo, open New Game, move to Travel and choose it; the snapshot is taken
  // after the return.
  const RunResult r = testing::runScript("key Enter\nkey Enter\nkey KP2\nkey Enter\nsnap back\n", options);
  ASSERT_FALSE(r.failed()) << r.endText;
  // The failed start gives status 127, and the switch back to EGA mode must still follow it.
  EXPECT_TRUE(inOrder(r.events, {"mode TextMode", "external wendaro.exe", "external-status 127", "mode EgaMode"}));
  ASSERT_EQ(r.snaps.count("back"), 1u);
  EXPECT_EQ(r.snaps.at("back").modeName, "EgaMode");
  EXPECT_EQ(r.snaps.at("back").textAt(17, 25, 19), "Number Selected: 1 ") << "the title screen is drawn anew";
}

}  // namespace
}  // namespace vostrakane::flow
