// Placeholder until the menus land: a menu waits for a key and takes the digit typed
// (1, 2 or 3) as the choice; any other key chooses entry 1.
#include "ui/menus.h"

#include "platform/keys.h"

namespace vostrakane::ui {

using namespace vostrakane::platform;

int16_t menuCursor = 1;
int16_t menuWaiting = 1;
int16_t menuChoice = 1;

namespace {
void runPlaceholderMenu() {
  menuCursor = 1;
  std::string key;
  while (key.empty()) {
    waitForKey(0);
    key = readKey();
  }
  menuChoice = (key == "2" || key == "3") ? static_cast<int16_t>(key[0] - '0') : 1;
}
}  // namespace

void runMainMenu() { runPlaceholderMenu(); }
void runGameMenu() { runPlaceholderMenu(); }
void menuUp() {}
void menuDown() {}
void menuEnter() { menuWaiting = 2; }

}  // namespace vostrakane::ui
