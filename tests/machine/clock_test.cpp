// The machine clock: the time of day and the deadlines.
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"

namespace vostrakane::machine {
namespace {

// A new clock starts at noon. One second past 86399.5 gives 86400.5, which wraps to 0.5 s; at
// about 18.2 ticks a second that is 9.1, cut to 9.
TEST(Clock, TimeOfDayWrapsAtMidnightInBiosTicks) {
  Clock c;
  EXPECT_DOUBLE_EQ(c.timeOfDaySeconds(), 43200.0);
  c.setTimeOfDay(86399.5);
  EXPECT_EQ(c.biosTicksSinceMidnight(), static_cast<uint32_t>(86399.5 * Clock::kTicksPerSecond));
  c.advanceBy(Clock::kNanosPerSecond);
  EXPECT_NEAR(c.timeOfDaySeconds(), 0.5, 1e-9);
  EXPECT_EQ(c.biosTicksSinceMidnight(), 9u);
  c.advanceTo(0);  // never backwards
  EXPECT_NEAR(c.timeOfDaySeconds(), 0.5, 1e-9);
}

TEST(Clock, NextDeadlineIsTheEarliestKept) {
  Clock c;
  EXPECT_FALSE(c.nextDeadline());
  const auto a = c.addDeadline(500);
  c.addDeadline(300);
  const auto b = c.addDeadline(100);
  EXPECT_EQ(c.nextDeadline(), 100);
  c.removeDeadline(b);
  EXPECT_EQ(c.nextDeadline(), 300);
  // Removing the later deadline, 500, leaves the earliest, 300, in place.
  c.removeDeadline(a);
  EXPECT_EQ(c.nextDeadline(), 300);
}

TEST(Clock, DeadlinesThatCallBackFireInOrderAtTheirTime) {
  Clock clock;
  std::vector<int64_t> seen;
  clock.addDeadline(300, [&] { seen.push_back(clock.now_ns()); });
  const auto gone = clock.addDeadline(200, [&] { seen.push_back(-1); });
  // This callback adds a deadline at 150 while the clock is already advancing to 1000, and it must
  // still fire in that same advance, before 300.
  clock.addDeadline(100, [&] {
    seen.push_back(clock.now_ns());
    clock.addDeadline(150, [&] { seen.push_back(clock.now_ns()); });
  });
  clock.removeDeadline(gone);
  clock.advanceTo(1000);
  // Each callback reads its own deadline as the current time, not the target 1000, and the removed
  // one never adds its -1.
  EXPECT_EQ(seen, (std::vector<int64_t>{100, 150, 300}));
  EXPECT_EQ(clock.now_ns(), 1000);
  EXPECT_FALSE(clock.nextDeadline().has_value());
}

}  // namespace
}  // namespace vostrakane::machine
