// The keyboard: scan codes as a US keyboard, shift flags, the BIOS buffer and the
// intercept.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "machine/machine.h"

namespace vostrakane::machine {
namespace {

TEST(Keyboard, TranslatesScanCodesAsAUsKeyboard) {
  struct Case {
    uint8_t scan;
    bool extended;
    uint8_t flags;
    uint8_t ascii;
    uint8_t outScan;
  };
  constexpr uint8_t shift = Keyboard::kLeftShift, num = Keyboard::kNumLock, caps = Keyboard::kCapsLock;
  // Caps Lock and Shift cancel each other on a letter, so scan 0x1E with both gives 'a', while
  // Caps Lock alone leaves the digit key 0x02 at '1'. Num Lock turns keypad 0x48 into '8', but
  // Shift undoes it and the extended 0x48 ignores it. An ascii of 0 with a scan code is a key
  // without a character; both are 0 for a modifier such as 0x2A.
  const Case cases[] = {
      {0x1E, false, 0, 'a', 0x1E},
      {0x1E, false, shift, 'A', 0x1E},
      {0x1E, false, caps, 'A', 0x1E},
      {0x1E, false, caps | shift, 'a', 0x1E},
      {0x02, false, caps, '1', 0x02},
      {0x02, false, shift, '!', 0x02},
      {0x1C, false, 0, 13, 0x1C},
      {0x01, false, 0, 27, 0x01},
      {0x48, false, 0, 0, 0x48},
      {0x48, false, num, '8', 0x48},
      {0x48, false, num | shift, 0, 0x48},
      {0x48, true, num, 0, 0x48},
      {0x1C, true, 0, 13, 0x1C},
      {0x3B, false, 0, 0, 0x3B},
      {0x1E, false, Keyboard::kAlt, 0, 0x1E},
      {0x1E, false, Keyboard::kCtrl, 1, 0x1E},
      {0x2A, false, 0, 0, 0},
      {0x0E, false, 0, 8, 0x0E},
  };
  for (const Case& c : cases) {
    const auto k = Keyboard::translate(c.scan, c.extended, c.flags);
    // The casts print the codes as numbers, since a uint8_t would stream as a character.
    EXPECT_EQ(k.ascii, c.ascii) << std::hex << int(c.scan) << " flags " << int(c.flags);
    EXPECT_EQ(k.scan, c.outScan) << std::hex << int(c.scan) << " flags " << int(c.flags);
  }
}

TEST(Keyboard, ShiftFlagsFollowMakeAndBreakCodesAndLocksToggle) {
  Keyboard k;
  k.receiveScanByte(0x2A);
  EXPECT_EQ(k.shiftFlags(), Keyboard::kLeftShift);
  // The 0xE0 prefix makes the next byte an extended code, so 0x1D means the right Ctrl here.
  k.receiveScanByte(0xE0);
  k.receiveScanByte(0x1D);  // right Ctrl
  EXPECT_EQ(k.shiftFlags(), Keyboard::kLeftShift | Keyboard::kCtrl);
  // Both Ctrl keys share one flag, which may clear only when the second of them is released.
  k.press(0x1D);  // left Ctrl as well
  k.release(0x1D, true);
  EXPECT_EQ(k.shiftFlags(), Keyboard::kLeftShift | Keyboard::kCtrl) << "left Ctrl is still held";
  // A break code is the make code with bit 7 set: 0x2A | 0x80 = 0xAA releases the left Shift.
  k.receiveScanByte(0xAA);
  k.release(0x1D);
  EXPECT_EQ(k.shiftFlags(), 0);
  k.press(0x45);
  k.release(0x45);
  EXPECT_EQ(k.shiftFlags(), Keyboard::kNumLock);
  // This sets both locks outright: Num Lock, on until now, goes off and Caps Lock comes on.
  k.setLocks(false, true);
  EXPECT_EQ(k.shiftFlags(), Keyboard::kCapsLock);
  EXPECT_EQ(k.pendingKeystrokes(), 0u) << "modifiers and locks make no keystroke";
}

TEST(Keyboard, BufferHoldsFifteenKeystrokesAndDropsTheRest) {
  Keyboard k;
  // Repeated presses with no release each count as a keystroke: 15 fit, and the other 5 are
  // dropped yet still counted as presses.
  for (int i = 0; i < 20; ++i) k.press(0x1E);
  EXPECT_EQ(k.pendingKeystrokes(), Keyboard::kBufferCapacity);
  EXPECT_EQ(k.droppedKeystrokes(), 5u);
  EXPECT_EQ(k.pressCount(), 20u);
  EXPECT_EQ(k.popKeystroke().ascii, 'a');
}

TEST(Keyboard, InterceptTakesKeysBeforeTheBuffer) {
  Keyboard k;
  std::vector<std::pair<uint8_t, bool>> seen;
  // Returning true takes the key, so it never reaches the buffer.
  k.setIntercept([&](uint8_t scan, bool extended, uint8_t) {
    seen.emplace_back(scan, extended);
    return scan == 0x48 && !extended;
  });
  k.press(0x48);        // taken
  k.press(0x48, true);  // grey Up: passed on
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], std::make_pair(uint8_t{0x48}, true));
  ASSERT_EQ(k.pendingKeystrokes(), 1u);
  EXPECT_EQ(k.popKeystroke().scan, 0x48);
  EXPECT_EQ(k.pressCount(), 2u);
}

}  // namespace
}  // namespace vostrakane::machine
