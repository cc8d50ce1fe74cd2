#pragma once
// The resident mouse driver, reached through software interrupt 0x33.
//
//   AX = 0  reset: pointer hidden; AX = 0xFFFF (driver present), BX = number of buttons
//   AX = 1  show the pointer (registers unchanged)
//   AX = 2  hide the pointer (registers unchanged)
//   AX = 3  BX = button word (bit 0 left, bit 1 right, bit 2 middle), CX = x, DX = y in
//           pixels of the 640x350 graphics screen
// Other function numbers change nothing.
//
// The host moves the pointer and the buttons; the driver draws no pointer into video
// memory: a host draws it into the picture it presents (drawPointer) while it is shown.

#include <cstdint>
#include <functional>

#include "machine/display_adapter.h"
#include "machine/interrupt_table.h"

namespace vostrakane::machine {

class MouseDriver {
 public:
  static constexpr uint8_t kVector = 0x33;
  static constexpr uint16_t kButtonCount = 2;

  void serve(Registers& registers);

  // Host side.
  void moveTo(int x, int y);
  void setButtons(uint16_t buttons) { buttons_ = buttons; }
  int x() const { return x_; }
  int y() const { return y_; }
  uint16_t buttons() const { return buttons_; }
  bool pointerShown() const { return show_counter_ >= 0; }
  // Reads of the buttons and position (function 3) so far.
  uint64_t readCount() const { return reads_; }
  // Called after every read (function 3): a poll for input.
  void setOnRead(std::function<void()> on_read) { on_read_ = std::move(on_read); }

  // Draws the arrow pointer with its tip at (x, y) of the 640x350 screen into a frame of
  // any size, scaled to it.
  static void drawPointer(RgbFrame& frame, int x, int y);

 private:
  int x_ = 320;
  int y_ = 175;
  uint16_t buttons_ = 0;
  int show_counter_ = -1;
  uint64_t reads_ = 0;
  std::function<void()> on_read_;
};

}  // namespace vostrakane::machine
