/*
 * Draws lines, polygons, pie slices, rectangles and dithered lines through a ChartCanvas and
 * compares the screen pixel by pixel with what geometry predicts. A test paints a background
 * colour, builds a canvas on a clip rectangle, sets colour and fill style, draws, then reads the
 * pixels back. The background must differ from the colours drawn, since an untouched pixel is
 * recognised by it alone. Clipping is judged against an unclipped drawing or by scanning
 * everything outside the rectangle.
 */
#include "screen/ChartDrawing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ScreenFixture.h"

namespace qh::test {
namespace {

using ChartDrawingTest = ScreenTest;

// Right and bottom lie one past the last pixel, as the loops up to clip.right and clip.bottom rely
// on, so the screen's size takes in its last column and row.
constexpr ClipRect kWholeScreen{0, 0, kScreenWidth, kScreenHeight};

// Every pixel outside the rectangle still has the painted colour.
void ExpectNothingOutside(const TestMachine& machine, const ClipRect& clip, uint8_t painted) {
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (!clip.Contains(x, y)) {
        ASSERT_EQ(machine.screen.At(x, y), painted) << x << "," << y;
      }
    }
  }
}

TEST_F(ChartDrawingTest, LinesIncludeBothEndsAndAreCutToTheClipRectangle) {
  struct Case {
    int x0, y0, x1, y1;
  };
  const Case cases[] = {
      {100, 100, 300, 100}, {100, 100, 100, 300}, {100, 100, 300, 250},
      {300, 250, 100, 100}, {50, 400, 600, 20},   {-200, -50, 900, 700},
  };
  const ClipRect clip{150, 120, 400, 300};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
    Paint(7);
    ChartCanvas whole(kWholeScreen);
    whole.SetColour(9);
    whole.Line(c.x0, c.y0, c.x1, c.y1);
    if (kWholeScreen.Contains(c.x0, c.y0)) {
      EXPECT_EQ(Pixel(c.x0, c.y0), 9);
    }
    if (kWholeScreen.Contains(c.x1, c.y1)) {
      EXPECT_EQ(Pixel(c.x1, c.y1), 9);
    }
    // A copy, since the next Paint overwrites the screen. The clipped line must match it pixel for
    // pixel, so cutting may not shift the steps between the ends.
    const auto reference = machine.screen.pixels;

    Paint(7);
    ChartCanvas clipped(clip);
    clipped.SetColour(9);
    clipped.Line(c.x0, c.y0, c.x1, c.y1);
    ExpectNothingOutside(machine, clip, 7);
    for (int y = clip.top; y < clip.bottom; ++y) {
      for (int x = clip.left; x < clip.right; ++x) {
        ASSERT_EQ(Pixel(x, y), reference[y * kScreenWidth + x]) << x << "," << y;
      }
    }
  }
}

// The ends of the horizontal line are 4,000,000,000 apart, more than a signed 32-bit int holds, so
// plain int differences would overflow.
TEST_F(ChartDrawingTest, ALineFarBeyondTheScreenIsCutAndStaysOnItsCourse) {
  Paint(7);
  const ClipRect clip{144, 50, 640, 420};
  ChartCanvas canvas(clip);
  canvas.SetColour(12);
  // The line y = 200 from far left to far right, and a steep one through
  // (400, 200).
  canvas.Line(-2000000000, 200, 2000000000, 200);
  canvas.Line(400, -1000000, 400, 1000000);
  ExpectNothingOutside(machine, clip, 7);
  for (int x = clip.left; x < clip.right; ++x) ASSERT_EQ(Pixel(x, 200), 12) << x;
  for (int y = clip.top; y < clip.bottom; ++y) ASSERT_EQ(Pixel(400, y), 12) << y;
  EXPECT_EQ(Pixel(401, 199), 7);
}

TEST_F(ChartDrawingTest, PolygonsFillInTheFillStyleAlignedToTheScreenAndAreOutlined) {
  for (uint8_t pattern = 0; pattern < kFillPatternCount; ++pattern) {
    SCOPED_TRACE(testing::Message() << "pattern " << int(pattern));
    Paint(7);
    ChartCanvas canvas(kWholeScreen);
    canvas.SetColour(15);
    canvas.SetFillStyle(pattern, 10);
    // 101 % 8 and 53 % 8 are both 5, so an uneven pattern counted from the square's corner instead
    // of the screen's would show up as wrong pixels.
    const ChartPoint square[] = {{101, 53}, {101, 85}, {141, 85}, {141, 53}};
    canvas.FillPolygon(square);
    for (int y = 50; y < 90; ++y) {
      for (int x = 98; x < 145; ++x) {
        uint8_t expected = 7;
        if ((x == 101 || x == 141) && y >= 53 && y <= 85) {
          expected = 15;
        } else if ((y == 53 || y == 85) && x >= 101 && x <= 141) {
          expected = 15;
        } else if (x > 101 && x < 141 && y > 53 && y < 85) {
          // Bit 7 is the leftmost pixel of a pattern byte. At (102, 54) the row is 54 % 8 = 6 and
          // the shift 7 - 6 = 1, so bit 1 of row 6 chooses between colour 10 and 0.
          const bool set = (kFillPatterns[pattern][y % 8] >> (7 - x % 8)) & 1;
          expected = set ? 10 : 0;
        }
        ASSERT_EQ(Pixel(x, y), expected) << x << "," << y;
      }
    }
  }
}

TEST_F(ChartDrawingTest, FillPatternsLookAsTheirNamesSay) {
  const auto& p = kFillPatterns;
  for (uint8_t row : p[0]) EXPECT_EQ(row, 0x00);
  for (uint8_t row : p[1]) EXPECT_EQ(row, 0xFF);
  // Horizontal lines: whole rows set or clear.
  for (uint8_t row : p[2]) EXPECT_TRUE(row == 0x00 || row == 0xFF);
  // Slashes climb to the right (their set pixels move left row by row),
  // back-slashes the other way.
  auto rotateLeft = [](uint8_t v) { return static_cast<uint8_t>((v << 1) | (v >> 7)); };
  auto rotateRight = [](uint8_t v) { return static_cast<uint8_t>((v >> 1) | (v << 7)); };
  // The % 8 also compares row 7 with row 0, so the diagonals run on unbroken from one tile to the
  // next: with rotateLeft, 0x80 must be followed by 0x01.
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(p[3][(r + 1) % 8], rotateLeft(p[3][r]));
    EXPECT_EQ(p[4][(r + 1) % 8], rotateLeft(p[4][r]));
    EXPECT_EQ(p[5][(r + 1) % 8], rotateRight(p[5][r]));
    EXPECT_EQ(p[6][(r + 1) % 8], rotateRight(p[6][r]));
  }
  // Widely spaced dots: few pixels.
  int dots = 0;
  for (uint8_t row : p[10]) dots += std::popcount(row);
  EXPECT_LE(dots, 4);
}

TEST_F(ChartDrawingTest, PieSlicesCoverTheirAnglesOnlyAndAWholeTurnIsTheCircle) {
  struct Case {
    int start, end;
  };
  const Case cases[] = {{0, 90}, {90, 200}, {200, 360}, {30, 31}, {0, 360}, {45, 450}};
  const int cx = 320, cy = 240, r = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " - " << c.end);
    Paint(7);
    ChartCanvas canvas(kWholeScreen);
    canvas.SetColour(15);
    canvas.SetFillStyle(1, 9);
    canvas.PieSlice(cx, cy, c.start, c.end, r);
    for (int y = cy - r - 3; y <= cy + r + 3; ++y) {
      for (int x = cx - r - 3; x <= cx + r + 3; ++x) {
        // Angles grow counter-clockwise while screen rows grow downwards, hence the flipped dy.
        // The added half measures from the pixel's centre.
        const double dx = x + 0.5 - cx, dy = cy - (y + 0.5);
        const double distance = std::hypot(dx, dy);
        double angle = std::atan2(dy, dx) * 180 / M_PI;
        if (angle < 0) angle += 360;
        const bool whole = c.end - c.start >= 360;
        const bool inAngle = whole || (angle > c.start && angle < c.end) ||
                             (angle + 360 > c.start && angle + 360 < c.end);
        // Away from the outline: the arc and both radii.
        auto offRadius = [&](int degrees) {
          const double rad = degrees * M_PI / 180;
          // The projection on the radius: negative means the pixel lies behind the centre. For 90
          // degrees, along is dy and the distance from the radius is |dx|.
          const double along = dx * std::cos(rad) + dy * std::sin(rad);
          return along < 0 || std::abs(dx * std::sin(rad) - dy * std::cos(rad)) > 2;
        };
        // A whole turn has no radii to avoid: 45 to 450 spans 405 degrees, and its inside must be
        // plain fill even along the 45 degree direction.
        const bool clear = whole || (offRadius(c.start) && offRadius(c.end));
        if (distance < r - 2 && clear && inAngle) {
          ASSERT_EQ(Pixel(x, y), 9) << x << "," << y;
        }
        if (distance > r + 2 || (!inAngle && clear && distance > 2)) {
          ASSERT_EQ(Pixel(x, y), 7) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(ChartDrawingTest, SlicesRectanglesAndDitheredLinesStayInsideTheClipRectangle) {
  Paint(7);
  const ClipRect clip{144, 50, 640, 420};
  ChartCanvas canvas(clip);
  canvas.SetFillStyle(4, 12);
  canvas.PieSlice(150, 60, 0, 360, 100);
  canvas.SolidRect(600, 30, 100, 100, 14);
  // Asks for rows 400 to 65399, which the clip must end at 419; the negative height after it must
  // draw nothing.
  canvas.SolidRect(300, 400, 10, 65000, 14);
  canvas.SolidRect(300, 300, 10, -20, 14);
  canvas.DitherHLine(100, 45, 200, 11, 1);
  canvas.DitherHLine(600, 100, 200, 11, 1);
  canvas.DitherVLine(200, 30, 100, 11, 0);
  canvas.DitherVLine(100, 100, 100, 11, 0);
  ExpectNothingOutside(machine, clip, 7);
  EXPECT_EQ(Pixel(639, 60), 14);
  EXPECT_EQ(Pixel(300, 419), 14);
  EXPECT_EQ(Pixel(300, 299), 7);
  // The dither keeps its screen phase where the line is cut.
  EXPECT_EQ(Pixel(610, 100), (610 + 100) % 2 ? 11 : 8);
  // 200 + 51 = 251 is odd, so the colour shows rather than the shade, although the line began at
  // row 30 and is cut at row 50.
  EXPECT_EQ(Pixel(200, 51), (200 + 51) % 2 ? 11 : 0);
}

}  // namespace
}  // namespace qh::test
