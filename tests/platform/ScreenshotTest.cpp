// Screenshots: read back with libpng, they are 640 x 480, indexed, with the
// 16 VGA colours, and hold the surface's colour numbers without the cursor.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/PlatformTestSupport.h"
#include "platform/Png.h"
#include "support/PngRead.h"

namespace qh::test {
namespace {

TEST(ScreenshotTest, IndexedVgaImageOfTheSurface) {
  auto screen = std::make_unique<Framebuffer>();
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) screen->At(x, y) = static_cast<uint8_t>((x + y) % 16);
  }
  screen->At(0, 0) = 15;
  screen->At(639, 479) = 9;
  screen->cursor = {3, 4, 16};
  TempDir dir;
  std::string path = dir.File("shot.png");
  ASSERT_TRUE(WritePng(*screen, path));

  ReadImage image;
  ASSERT_TRUE(ReadPng(path, image));
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 480u);
  EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(image.palette.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    uint32_t rgb =
        (image.palette[i].red << 16) | (image.palette[i].green << 8) | image.palette[i].blue;
    EXPECT_EQ(rgb, kVgaPalette[i]) << i;
  }
  int differing = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) differing += image.rows[y][x] != screen->At(x, y);
  }
  // The cursor cell (under row 3, column 4) is as the surface has it too.
  EXPECT_EQ(differing, 0);
}

TEST(ScreenshotTest, AnUnwritablePathFails) {
  Framebuffer screen;
  TempDir dir;
  EXPECT_FALSE(WritePng(screen, dir.File("no/such/dir/shot.png")));
}

}  // namespace
}  // namespace qh::test
