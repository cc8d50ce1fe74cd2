// Placeholder until the help viewer lands: returns at once.
#include "ui/help_viewer.h"

namespace vostrakane::ui {

std::array<std::string, 201> helpLines;
int16_t helpNext = 1;
int16_t helpLine = 1;
int16_t helpTop = 5;
int16_t helpBottom = 23;
int16_t helpWaiting = 1;

void runHelpViewer() {}
void helpUp() {}
void helpDown() {}
void helpEscape() { helpWaiting = 2; }
void bumpSound() {}

}  // namespace vostrakane::ui
