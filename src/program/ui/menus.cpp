// The main menu and the game menu: three entries in the title screen's frame, a ">>>"
// cursor moved by the number-pad Up and Down arrows, Enter to choose. Both menus share
// the key handlers.
#include "program/ui/menus.h"

#include <array>
#include <string_view>

#include "platform/files.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "program/sound/sound_settings.h"
#include "program/ui/stencil_font.h"

namespace vostrakane::ui {

int16_t menuCursor = 1;
int16_t menuWaiting = 1;
int16_t menuChoice = 1;

namespace {

using namespace vostrakane::platform;

using MenuEntries = std::array<std::string_view, 3>;

constexpr MenuEntries kMainEntries = {"   1. New Game", "   2. Help", "   3. Exit"};
constexpr MenuEntries kGameEntries = {"   1. Start Game", "   2. Travel", "   3. Back"};

constexpr int kMenuFont = 203;
constexpr int kCursorFont = 200;
constexpr int kEntryX = 170;
constexpr int kFirstEntryY = 80;
constexpr int kEntrySpacing = 30;
constexpr int kEntryColour = 4;
constexpr int kCursorColour = 14;

int entryY(int entry) { return kFirstEntryY + kEntrySpacing * (entry - 1); }

void runMenu(const MenuEntries& entries) {
  menuCursor = 1;
  menuWaiting = 1;
  drawBox(160, 70, 480, 280, 13);

  openStencilFont("stencil.qbf", kMenuFont);
  drawStencilText(">>>", kEntryX, entryY(1), kCursorColour, kMenuFont);
  for (int entry = 1; entry <= 3; ++entry) {
    drawStencilText(entries[static_cast<size_t>(entry - 1)], kEntryX, entryY(entry), kEntryColour, kMenuFont);
  }
  closeFile(kMenuFont);

  setKeyTrapHandler(KeyUp, menuUp);
  setKeyTrapHandler(KeyDown, menuDown);
  defineKeyTrap15(0x00, kScanEnter);
  setKeyTrapHandler(KeyUser15, menuEnter);
  armKeyTrap(KeyUser15);
  armKeyTrap(KeyUp);
  armKeyTrap(KeyDown);

  while (menuWaiting == 1) keyTrapStep();

  disarmKeyTrap(KeyUp);
  disarmKeyTrap(KeyDown);
  disarmKeyTrap(KeyUser15);
  menuChoice = menuCursor;
}

// Erases the cursor at the current entry (only its ink is redrawn, in black), moves it
// and shows the entry number below the hints.
void moveCursor(int16_t next) {
  sound::playEffect(2, "sndlab\\menu1.wav");
  openStencilFont("stencil.qbf", kCursorFont);
  drawStencilText(">>>", kEntryX, entryY(menuCursor), 0, kCursorFont);
  menuCursor = next;
  drawStencilText(">>>", kEntryX, entryY(menuCursor), kCursorColour, kCursorFont);
  closeFile(kCursorFont);
  locateText(17, 25);
  printText("Number Selected:", false);
  printText(menuCursor, true);
}

}  // namespace

void runMainMenu() { runMenu(kMainEntries); }
void runGameMenu() { runMenu(kGameEntries); }

void menuUp() { moveCursor(static_cast<int16_t>(menuCursor == 1 ? 3 : menuCursor - 1)); }
void menuDown() { moveCursor(static_cast<int16_t>(menuCursor == 3 ? 1 : menuCursor + 1)); }

void menuEnter() {
  sound::playEffect(3, "sndlab\\menu2.wav");
  menuWaiting = 2;
}

}  // namespace vostrakane::ui
