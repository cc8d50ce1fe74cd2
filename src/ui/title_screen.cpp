// Placeholder until the title screen lands.
#include "ui/title_screen.h"

#include "platform/screen.h"

namespace vostrakane::ui {

void drawTitleScreen() {
  platform::clearScreen();
  platform::setTextColor(7, 0);
}

void drawBoardHeader(int) {}

}  // namespace vostrakane::ui
