// The pacing of long work: the clock is read once per so many units, and
// a frame is due only when the interval has passed.
#include <gtest/gtest.h>

#include "platform/WorkPacer.h"
#include "support/TestMachine.h"

namespace qh {
namespace {

TEST(WorkPacerTest, ReadsTheClockOncePerStrideAndAnswersByTime) {
  WorkPacer always(0, 4);
  std::vector<int> due;
  for (int unit = 1; unit <= 12; ++unit) {
    if (always.Due()) due.push_back(unit);
  }
  EXPECT_EQ(due, (std::vector<int>{4, 8, 12}));

  WorkPacer never(int64_t{3600} * 1'000'000'000, 1);
  for (int unit = 0; unit < 1000; ++unit) EXPECT_FALSE(never.Due());
}

TEST(WorkPacerTest, PresentingDuringWorkShowsTheScreen) {
  test::TestMachine machine;
  auto* display = static_cast<test::NullDisplay*>(machine.display.get());
  PresentDuringWork();
  EXPECT_EQ(display->presents, 1);
}

}  // namespace
}  // namespace qh
