#include "machine/machine.h"

namespace vostrakane::machine {

namespace {

// The video memory window of the display adapter: segment 0xA000, 64 KiB.
constexpr uint32_t kVideoWindowFirst = 0xA0000;
constexpr uint32_t kVideoWindowLength = 0x10000;

}  // namespace

Machine::Machine() {
  display.attach(*this);
  keyboard.attach(*this);
  mouse.attach(*this);
  opl.attach(*this);
  midi.attach(*this);
  dma.attach(*this);
  pic.attach(*this);
  soundBlaster.attach(*this);
  memory.mapWindow(kVideoWindowFirst, kVideoWindowLength, display.videoWindow());
}

}  // namespace vostrakane::machine
