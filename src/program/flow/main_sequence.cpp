#include "program/flow/main_sequence.h"

#include "platform/files.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "program/game/boards.h"
#include "program/game/firing_turns.h"
#include "program/game/placement.h"
#include "program/sound/fm_effects.h"
#include "program/sound/midi_requests.h"
#include "program/sound/sound_settings.h"
#include "program/ui/farewell_screen.h"
#include "program/ui/help_viewer.h"
#include "program/ui/menus.h"
#include "program/ui/mouse_service.h"
#include "program/ui/picture_viewer.h"
#include "program/ui/stencil_font.h"
#include "program/ui/title_screen.h"

namespace vostrakane::flow {

using namespace vostrakane::platform;
using game::exitState;
using sound::effectsDevice;
using sound::endMusic;
using sound::soundOn;
using sound::startMusic;

int16_t bankStatus = 0;

namespace {

// The caller's four mouse values for the resets made here.
int16_t mouseFirst = 0;
int16_t mouseSecond = 0;
int16_t mouseThird = 0;
int16_t mouseFourth = 0;

void resetMouse() {
  mouseFirst = 0;
  ui::MouseService(mouseFirst, mouseSecond, mouseThird, mouseFourth, 0);
}

bool fmEffectsSelected() { return soundOn == 1 && effectsDevice == 1; }

void readSettings() {
  constexpr int kSettingsFile = 1;
  openFile("stat.dat", FileMode::Input, kSettingsFile);
  soundOn = inputItem(kSettingsFile);
  effectsDevice = inputItem(kSettingsFile);
  closeFile(kSettingsFile);
}

// Stops the program with the bank's message when the bank is unusable.
void checkInstrumentBank() {
  const char* message = nullptr;
  switch (bankStatus) {
    case 0:
      message = "Error: file not found.";
      break;
    case 1:
      message = "Unknown file format!";
      break;
    case 2:
      message = "Advanced file format encoutered.";
      break;
    default:
      return;
  }
  printText(message, true);
  printText("", true);
  endProgramAfterMessage();
}

void exitPath() {
  startMusic("sndlab\\hero.mid");
  ui::drawFarewellScreen();
  endMusic();
  setScreenMode(TextMode);
  endProgram();
}

// Returns when the sequence goes back to the title.
void startGame() {
  startMusic("sndlab\\canyon.mid");
  // The banner hands the screen to player 1: it and the board screen after it are player
  // 1's alone, until the next banner.
  handScreenTo(1);
  ui::showBanner("Player 1... Set up your ships.");
  waitForKey(0);
  game::drawBoardScreen(1);
  game::placeShips(1);
  resetMouse();
  if (exitState == 2) {
    handScreenTo(0);
    // Kept: the set-up song is not stopped here; the title's own song request follows.
    exitState = 1;
    return;
  }
  handScreenTo(2);
  ui::showBanner("Player 2... Set up your ships.");
  waitForKey(0);
  game::drawBoardScreen(2);
  game::placeShips(2);
  endMusic();
  resetMouse();
  handScreenTo(0);
  if (exitState == 2) {
    exitState = 1;
    return;
  }
  ui::showBanner("Loading...");
  startMusic("sndlab\\passport.mid");
  game::playFiringTurns();
  endMusic();
  resetMouse();
  if (exitState == 2) exitState = 1;
}

void newGamePath() {
  ui::drawTitleScreen();
  startMusic("sndlab\\rock2.mid");
  ui::runGameMenu();
  endMusic();
  switch (ui::menuChoice) {
    case 2:
      runTravel();
      break;
    case 3:
      ui::menuChoice = 0;
      break;
    default:
      startGame();
      break;
  }
}

}  // namespace

void createSharedTables() {
  ui::helpLines = {};
  game::hitCount = {};
  game::board1 = {};
  game::board2 = {};
  game::shipCodes = {};
  game::nextShip = {};
  game::shipsSunk = {};

  exitState = 1;
  ui::helpWaiting = 1;
  ui::helpNext = 1;
  ui::helpTop = 5;
  ui::helpBottom = 23;
  ui::helpLine = 1;
  ui::menuWaiting = 1;
  ui::menuCursor = 1;
  ui::menuChoice = 1;
  game::placeResult = 1;
  game::nextShip[1] = 1;
  game::nextShip[2] = 1;
  game::shipCodes = {"", "11", "222", "333", "4444", "55555"};
  game::currentPlayer = 1;
}

void titleSequence() {
  for (;;) {
    createSharedTables();
    clearScreen();
    setScreenMode(EgaMode);
    setPaletteEntry(13, 11);
    ui::drawTitleScreen();
    startMusic("sndlab\\rock2.mid");
    ui::runMainMenu();
    exitState = 1;
    endMusic();
    if (ui::menuChoice != 1 && ui::menuChoice != 2) exitPath();
    if (ui::menuChoice == 2) {
      startMusic("sndlab\\shuffle.mid");
      ui::runHelpViewer();
      endMusic();
      continue;
    }
    newGamePath();
  }
}

void runTravel() {
  setScreenMode(TextMode);
  runExternal("wendaro.exe");
  setScreenMode(EgaMode);
}

void runProgram() {
  // Every run starts from the same state, whatever an earlier run in this process left.
  soundOn = 0;
  effectsDevice = 0;
  exitState = 1;
  bankStatus = 0;
  mouseFirst = mouseSecond = mouseThird = mouseFourth = 0;

  sound::midiLoaded = 0;
  sound::midiVector = 129;
  mouseFirst = 1;
  ui::MouseService(mouseFirst, mouseSecond, mouseThird, mouseFourth, 1);
  readSettings();
  if (fmEffectsSelected()) sound::createInstrumentBank(500);
  bankStatus = fmEffectsSelected() ? sound::loadInstrumentBank("sndlab\\vstrkane.snd") : 0;
  if (fmEffectsSelected()) checkInstrumentBank();
  startMusic("sndlab\\passport.mid");
  ui::showGifPicture("logo4.gif");
  waitForKey(0);
  endMusic();
  titleSequence();
}

}  // namespace vostrakane::flow
