// Placeholder until the stencil lettering lands: fonts open, nothing is drawn.
#include "ui/stencil_font.h"

#include "platform/files.h"
#include "platform/screen.h"

namespace vostrakane::ui {

using namespace vostrakane::platform;

void openStencilFont(std::string_view fileName, int fontNumber) { openFile(fileName, FileMode::Binary, fontNumber); }

void drawStencilText(std::string_view, int, int, int, int) {}

void showBanner(std::string_view) {
  clearScreen();
  floodFill(1, 1, 1, 1);
}

}  // namespace vostrakane::ui
