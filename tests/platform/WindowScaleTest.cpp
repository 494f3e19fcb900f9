// The window's integer scale: the largest at which 640 x 480 fits the usable
// desktop, never below 1.
#include <gtest/gtest.h>

#include "platform/SdlWindow.h"

namespace qh::test {
namespace {

TEST(WindowScaleTest, LargestIntegerScaleThatFits) {
  const struct {
    int width, height, scale;
  } cases[] = {
      {640, 480, 1},   {1279, 959, 1},  {1280, 960, 2}, {1600, 1200, 2}, {1920, 1040, 2},
      {3840, 2100, 4}, {2560, 1400, 2}, {800, 400, 1},  {0, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FittingScale(c.width, c.height), c.scale) << c.width << " x " << c.height;
  }
}

}  // namespace
}  // namespace qh::test
