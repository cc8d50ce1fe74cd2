// The mouse service: the call routine the first call builds, and the four values in and
// out for the driver codes the program uses.
#include "program/ui/mouse_service.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/screen.h"
#include "support/headless_runs.h"

namespace vostrakane::ui {
namespace {

using testing::Bench;

struct Values {
  int16_t first, second, third, fourth;
  bool operator==(const Values&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Values& v) {
  return out << "(" << v.first << ", " << v.second << ", " << v.third << ", " << v.fourth << ")";
}

Values call(Bench& bench, Values in, int16_t buildFlag = 0) {
  bench.call([&] { MouseService(in.first, in.second, in.third, in.fourth, buildFlag); });
  return in;
}

// The routine: save the frame, push the first two values, load CX and DX, pop BX and AX,
// ES = DS, int 0x33, store the four registers back, restore the frame, return far
// removing the four addresses.
const uint8_t kRoutine[57] = {0x55, 0x89, 0xE5, 0x8B, 0x5E, 0x0C, 0x8B, 0x07, 0x50, 0x8B, 0x5E, 0x0A, 0x8B, 0x07, 0x50,
                              0x8B, 0x5E, 0x08, 0x8B, 0x0F, 0x8B, 0x5E, 0x06, 0x8B, 0x17, 0x5B, 0x58, 0x1E, 0x07, 0xCD,
                              0x33, 0x53, 0x8B, 0x5E, 0x0C, 0x89, 0x07, 0x58, 0x8B, 0x5E, 0x0A, 0x89, 0x07, 0x8B, 0x5E,
                              0x08, 0x89, 0x0F, 0x8B, 0x5E, 0x06, 0x89, 0x17, 0x5D, 0xCA, 0x08, 0x00};

TEST(MouseService, TheFirstCallBuildsTheRoutineClearsTheScreenAndShowsThePointer) {
  Bench bench;
  mouseRoutine.clear();
  bench.call([] {
    platform::locateText(5, 10);
    platform::printText("left on the screen", true);
  });
  ASSERT_EQ(bench.snapshot().textAt(5, 10, 18), "left on the screen");
  const Values out = call(bench, {1, 0, 0, 0}, 1);
  ASSERT_EQ(mouseRoutine.size(), 57u);
  for (size_t i = 0; i < 57; ++i) EXPECT_EQ(static_cast<uint8_t>(mouseRoutine[i]), kRoutine[i]) << "byte " << i;
  // The interrupt at offset 0x1D, the far return removing 8 bytes at the end.
  EXPECT_EQ(mouseRoutine.substr(0x1D, 2), "\xCD\x33");
  EXPECT_EQ(mouseRoutine.substr(0x35), std::string("\x5D\xCA\x08\x00", 4));
  EXPECT_EQ(bench.snapshot().textAt(5, 10, 18), std::string(18, ' '));
  EXPECT_TRUE(bench.machine().mouse.pointerShown());
  EXPECT_EQ(out, (Values{1, 0, 0, 0}));
}

TEST(MouseService, LaterCallsNeitherBuildNorClear) {
  Bench bench;
  call(bench, {1, 0, 0, 0}, 1);
  mouseRoutine = "kept";
  bench.call([] { platform::printText("still here", true); });
  call(bench, {1, 0, 0, 0});
  call(bench, {3, 0, 0, 0});
  EXPECT_EQ(mouseRoutine, "kept");
  EXPECT_EQ(bench.snapshot().textAt(1, 1, 10), "still here");
}

TEST(MouseService, ResetHidesThePointerAndReportsTheButtons) {
  Bench bench;
  call(bench, {1, 0, 0, 0}, 1);
  ASSERT_TRUE(bench.machine().mouse.pointerShown());
  const Values out = call(bench, {0, 1, 123, -7});
  EXPECT_FALSE(bench.machine().mouse.pointerShown());
  EXPECT_EQ(out.first, -1) << "driver present";
  EXPECT_NE(out.second, 1) << "the button count, never a button state";
  EXPECT_EQ(out.second, 2);
  EXPECT_EQ(out.third, 123);
  EXPECT_EQ(out.fourth, -7);
}

TEST(MouseService, ShowingThePointerLeavesAllFourValues) {
  Bench bench;
  call(bench, {1, 0, 0, 0}, 1);
  call(bench, {0, 0, 0, 0});
  bench.machine().mouse.moveTo(100, 200);
  bench.machine().mouse.setButtons(1);
  // The caller's button word and position keep what the previous read gave, whatever the
  // pointer does now.
  for (const Values in : {Values{1, 0, 639, 349}, Values{1, 1, 17, 42}, Values{1, -1, -32768, 32767}}) {
    EXPECT_EQ(call(bench, in), in);
    EXPECT_TRUE(bench.machine().mouse.pointerShown());
  }
}

// A read is a poll for input: the bench needs script lines left, or the poll ends the
// call before the values come back.
std::string idleLines(int count) {
  std::string script;
  for (int i = 0; i < count; ++i) script += "wait 0.001\n";
  return script;
}

TEST(MouseService, ReadingGivesButtonsAndPositionWhateverWentIn) {
  Bench bench(idleLines(50));
  call(bench, {1, 0, 0, 0}, 1);
  struct Case {
    int x, y;
    uint16_t buttons;
    Values in;
  };
  const Case cases[] = {
      {0, 0, 0, {3, 0, 0, 0}},       {639, 349, 1, {3, 77, -5, 1000}}, {320, 175, 2, {3, 1, 639, 349}},
      {12, 300, 5, {3, -1, -1, -1}}, {700, -20, 3, {3, 0, 0, 0}},  // the driver keeps the pointer on the screen
  };
  for (const Case& c : cases) {
    bench.machine().mouse.moveTo(c.x, c.y);
    bench.machine().mouse.setButtons(c.buttons);
    const Values out = call(bench, c.in);
    const int16_t x = static_cast<int16_t>(std::clamp(c.x, 0, 639));
    const int16_t y = static_cast<int16_t>(std::clamp(c.y, 0, 349));
    EXPECT_EQ(out, (Values{3, static_cast<int16_t>(c.buttons), x, y})) << c.x << "," << c.y;
  }
}

TEST(MouseService, ReadsFollowTheScriptedPointer) {
  Bench bench("mouse 410 222\npress left\nwait 0.1\n");
  call(bench, {1, 0, 0, 0}, 1);
  Values out{};
  // Poll as the click loops do, until the left button alone is down.
  bench.call([&] {
    for (int i = 0; i < 100000 && out.second != 1; ++i) {
      out.first = 1;
      MouseService(out.first, out.second, out.third, out.fourth, 0);
      out.first = 3;
      MouseService(out.first, out.second, out.third, out.fourth, 0);
    }
  });
  EXPECT_EQ(out, (Values{3, 1, 410, 222}));
}

}  // namespace
}  // namespace vostrakane::ui
