// Placeholder until the picture viewer lands: the display goes to VgaMode.
#include "ui/picture_viewer.h"

#include "platform/screen.h"

namespace vostrakane::ui {

void showGifPicture(std::string) { platform::setScreenMode(platform::VgaMode); }

}  // namespace vostrakane::ui
