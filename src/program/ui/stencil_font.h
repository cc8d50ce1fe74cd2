#pragma once
// Stencil lettering from .qbf font files, drawn column by column as styled lines.

#include <string_view>

namespace vostrakane::ui {

// Opens the font file for word-wise reading under fontNumber. The caller closes it with
// platform::closeFile(fontNumber) after its last text.
void openStencilFont(std::string_view fileName, int fontNumber);
// Draws text with its top-left corner at (x, y) in the given attribute; only ink pixels
// are set.
void drawStencilText(std::string_view text, int x, int y, int colour, int fontNumber);
// The full-screen banner: blue screen, red lettering centred on x = 320 at y = 100.
void showBanner(std::string_view text);

}  // namespace vostrakane::ui
