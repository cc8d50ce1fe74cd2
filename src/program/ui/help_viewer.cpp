// The help viewer: "vostra.hlp" in a scrolling window of 19 text rows, moved by the
// number-pad arrows and left with Esc.
#include "program/ui/help_viewer.h"

#include "platform/files.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "program/sound/sound_settings.h"
#include "program/ui/stencil_font.h"

namespace vostrakane::ui {

std::array<std::string, 201> helpLines;
int16_t helpNext = 1;
int16_t helpLine = 1;
int16_t helpTop = 5;
int16_t helpBottom = 23;
int16_t helpWaiting = 1;

namespace {

using namespace vostrakane::platform;

constexpr int kHelpFile = 1;
constexpr int kHelpFont = 200;
constexpr int kLastEntry = static_cast<int>(std::tuple_size_v<decltype(helpLines)>) - 1;  // 200
constexpr size_t kLineWidth = 80;

// An entry of the table, or an empty line past its end. Departure: the window reaches 18
// entries beyond the top line, further than the table once a long file is scrolled near
// its end; those rows stay empty.
const std::string& helpEntry(int index) {
  static const std::string kNoLine;
  if (index < 0 || index > kLastEntry) return kNoLine;
  return helpLines[static_cast<size_t>(index)];
}

// Kept: only blanks (code 32) are removed; a tab at either end stays.
std::string trimBlanks(const std::string& line) {
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = line.find_last_not_of(' ');
  return line.substr(first, last - first + 1);
}

void fillHelpWindow() { fillBox(0, 57, 640, 321, 7); }

void redrawWindow() {
  setTextColor(4, 7);
  locateText(5, 1);
  for (int i = helpTop; i <= helpBottom; ++i) printText(helpEntry(i - 4), true);
}

void showIndicators() {
  locateText(2, 3);
  setTextColor(4, 7);
  printText("Line:" + numberText(helpLine) + "  ", true);
  locateText(3, 3);
  setTextColor(4, 7);
  printText("Total Lines:" + numberText(helpNext - 1), true);
}

void scrollBy(int lines) {
  helpLine = static_cast<int16_t>(helpLine + lines);
  helpTop = static_cast<int16_t>(helpTop + lines);
  helpBottom = static_cast<int16_t>(helpBottom + lines);
}

}  // namespace

void runHelpViewer() {
  helpWaiting = 1;
  helpTop = 5;
  helpBottom = 23;
  helpLine = 1;
  setScreenMode(EgaMode);
  clearScreen();
  fillHelpWindow();
  fillBox(0, 0, 640, 56, 1);
  fillBox(0, 322, 640, 350, 1);
  openStencilFont("stencil.qbf", kHelpFont);
  drawStencilText("Vostrakane", 220, 0, 4, kHelpFont);
  closeFile(kHelpFont);

  openFile("vostra.hlp", FileMode::Input, kHelpFile);
  helpNext = 1;
  // Departure: the table holds lines 1..200, and a longer file shows its first 200.
  while (!endOfFile(kHelpFile) && helpNext <= kLastEntry) {
    setTextColor(4, 7);
    std::string line = trimBlanks(lineInput(kHelpFile));
    if (line.size() > kLineWidth) line.resize(kLineWidth);
    helpLines[static_cast<size_t>(helpNext)] = std::move(line);
    ++helpNext;
  }
  closeFile(kHelpFile);

  showIndicators();
  locateText(2, 55);
  printText("Press <Esc> to exit.", true);
  locateText(3, 53);
  printText("Use Pad Arrow Keys to Move.", true);
  redrawWindow();

  setKeyTrapHandler(KeyUp, helpUp);
  setKeyTrapHandler(KeyDown, helpDown);
  defineKeyTrap15(0x00, kScanEscape);
  setKeyTrapHandler(KeyUser15, helpEscape);
  armKeyTrap(KeyUser15);
  armKeyTrap(KeyUp);
  armKeyTrap(KeyDown);

  helpWaiting = 1;
  while (helpWaiting == 1) keyTrapStep();

  disarmKeyTrap(KeyUp);
  disarmKeyTrap(KeyDown);
  disarmKeyTrap(KeyUser15);
}

void helpUp() {
  showIndicators();
  fillHelpWindow();
  if (helpLine > 1) {
    scrollBy(-1);
  } else {
    bumpSound();
  }
  redrawWindow();
  showIndicators();
}

void helpDown() {
  showIndicators();
  setTextColor(4, 7);
  fillHelpWindow();
  if (helpNext - 1 > helpLine) {
    scrollBy(1);
  } else {
    bumpSound();
  }
  redrawWindow();
  showIndicators();
}

void helpEscape() { helpWaiting = 2; }

void bumpSound() { sound::playEffect(1, "sndlab\\menu2.wav"); }

}  // namespace vostrakane::ui
