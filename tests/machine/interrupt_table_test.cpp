// The interrupt vector table.
#include <gtest/gtest.h>

#include "machine/machine.h"

namespace vostrakane::machine {
namespace {

TEST(InterruptTable, EmptyVectorLeavesRegistersAlone) {
  InterruptTable t;
  Registers r{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  t.raise(0x81, r);
  EXPECT_EQ(r.ax, 2);
  EXPECT_EQ(r.es, 10);
}

}  // namespace
}  // namespace vostrakane::machine
