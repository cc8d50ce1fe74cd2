#include "machine/machine.h"

namespace vostrakane::machine {

Machine::Machine() {
  for (uint16_t port = 0x3C7; port <= 0x3C9; ++port) {
    ports.claim(
        port, [this](uint16_t p) { return display.portIn(p); },
        [this](uint16_t p, uint8_t v) { display.portOut(p, v); });
  }
  interrupts.setVector(MouseDriver::kVector, [this](Registers& r) { mouse.serve(r); });
  mouse.setOnRead([this] { noteInputPoll(); });
  dma.attach(*this);
  pic.attach(*this);
  soundBlaster.attach(*this);
}

}  // namespace vostrakane::machine
