#pragma once

#include <string>

namespace vostrakane::ui {

// Shows a GIF87a picture in VgaMode and returns with it on the screen.
void showGifPicture(std::string fileName);

}  // namespace vostrakane::ui
