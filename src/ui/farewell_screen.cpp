// Placeholder until the farewell screen lands.
#include "ui/farewell_screen.h"

#include "platform/screen.h"

namespace vostrakane::ui {

void drawFarewellScreen() { platform::setScreenMode(platform::TextMode); }

}  // namespace vostrakane::ui
