// Waits for time: a status that only time changes, read again and again, lets the host move
// on to the machine's next deadline; anything else between two reads makes it a first read.
#include <gtest/gtest.h>

#include "platform/io.h"
#include "platform/keys.h"
#include "support/headless_runs.h"

namespace vostrakane::platform {
namespace {

TEST(DeviceWait, ARepeatedStatusReadMovesTheClockToTheNextDeadline) {
  testing::Bench bench;
  auto& clock = bench.machine().clock;
  const int64_t far = clock.now_ns() + 700'000'000;
  clock.addDeadline(far);
  bench.call([] { portIn(0x08); });
  EXPECT_LT(clock.now_ns(), 1'000'000);  // a first read is no wait
  bench.call([] {
    portOut(0x0C, 0);
    portIn(0x08);
    portOut(0x0C, 0);  // a write between: no wait either
    portIn(0x08);
  });
  EXPECT_LT(clock.now_ns(), 1'000'000);
  bench.call([] {
    portIn(0x08);
    timerSeconds();  // a clock read between does not count
    portIn(0x08);
  });
  EXPECT_GE(clock.now_ns(), 50'000'000);  // at least to the clock's next tick
  while (clock.now_ns() < far) bench.call([] { portIn(0x08); });
  EXPECT_LT(clock.now_ns(), far + 1'000'000);  // jumps land on deadlines
  // A status that time does not change (the card's mixer index) is no wait.
  const int64_t before = clock.now_ns();
  clock.addDeadline(before + 500'000'000);
  bench.call([] {
    for (int i = 0; i < 10; ++i) portIn(0x224);
  });
  EXPECT_LT(clock.now_ns(), before + 1'000'000);
}

TEST(DeviceWait, TheClockReadAgainAndAgainWaitsTickByTick) {
  testing::Bench bench;
  auto& clock = bench.machine().clock;
  const int64_t start = clock.now_ns();
  int reads = 0;
  bench.call([&] {
    const float first = timerSeconds();
    while (timerSeconds() - first < 1.0f) ++reads;
  });
  EXPECT_GE(clock.now_ns() - start, 1'000'000'000);
  EXPECT_LE(reads, 20);  // one read a tick of 1/18.2 s
}

}  // namespace
}  // namespace vostrakane::platform
