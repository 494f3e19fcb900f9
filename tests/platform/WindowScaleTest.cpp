// The window's integer scale: the largest at which 640 x 480 fits the usable
// desktop, never below 1; where the screen goes in a window of any size; the
// window's first place.
#include <gtest/gtest.h>

#include <vector>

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

TEST(WindowScaleTest, TheScreenIsCentredAtTheLargestScaleTheWindowTakes) {
  const struct {
    int width, height, scale, x, y;
  } cases[] = {
      {640, 480, 1, 0, 0},      {1280, 960, 2, 0, 0},     {1500, 1000, 2, 110, 20},
      {1920, 1080, 2, 320, 60}, {1366, 768, 1, 363, 144}, {3840, 2160, 4, 640, 120},
  };
  for (const auto& c : cases) {
    const ScreenPlacement placement = PlaceScreen(c.width, c.height);
    EXPECT_EQ((std::vector<int>{placement.scale, placement.x, placement.y}),
              (std::vector<int>{c.scale, c.x, c.y}))
        << c.width << " x " << c.height;
  }
}

TEST(WindowScaleTest, FirstPlaceFromTheScaleTheRememberedPlaceOrTheDesktop) {
  const PixelArea wide{0, 0, 1920, 1050}, small{0, 27, 1366, 741}, right{1920, 0, 1600, 1200};
  WindowPlace remembered{30, 40, 1000, 800, false};
  const struct {
    int scale;
    WindowPlace remembered;
    PixelArea usable, place;
  } cases[] = {
      // Nothing remembered: the largest scale that fits, centred.
      {0, {}, wide, {320, 45, 1280, 960}},
      {0, {}, small, {363, 157, 640, 480}},
      // The remembered place, kept on the desktop.
      {0, remembered, wide, {30, 40, 1000, 800}},
      {0, {5000, 40, 1000, 800, false}, wide, {460, 125, 1000, 800}},
      {0, {1950, 10, 1000, 800, false}, right, {1950, 10, 1000, 800}},
      // A scale asked for wins over the remembered size, never larger than
      // the desktop (scale 3 on 1600 x 1200 would put the title off it).
      {2, remembered, wide, {30, 40, 1280, 960}},
      {3, {}, right, {1920, 0, 1600, 1200}},
      {0, {0, 0, 200, 100, false}, wide, {0, 0, 640, 480}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstWindowPlace(c.scale, c.remembered, c.usable), c.place)
        << c.scale << " " << c.remembered.x << "," << c.remembered.width << " on "
        << c.usable.width;
  }
}

}  // namespace
}  // namespace qh::test
