/*
 * Covers the drawing primitives for spans, filled rectangles and dithered lines, and the saving
 * and restoring of screen areas. Coordinates and sizes are unsigned 16-bit values, so negative
 * numbers arrive as large ones, and many cases pin down what happens when they wrap or pass the
 * screen edge. Saving works in units of eight pixels on byte boundaries. A caller therefore sizes
 * the buffer with SavedSize and passes the same rectangle to SaveRect and RestoreRect.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ScreenFixture.h"
#include "screen/Surface.h"

namespace qh::test {
namespace {

using SurfaceTest = ScreenTest;

struct SpanCase {
  uint16_t x, y, length;
  int firstColumn, lastColumn;  // coloured columns of the row; first > last: none
};

TEST_F(SurfaceTest, DrawSpanClipsOnlyTheFarEndAndKeepsNeighbouringPixels) {
  // In the last case 600 + 65500 = 66100 would wrap to 564 in 16 bits, left of the start; the span
  // must still be drawn up to column 639.
  const SpanCase cases[] = {
      {636, 0, 10, 636, 639},     // cut to the screen edge
      {3, 0, 2, 3, 4},            // inside one byte
      {5, 0, 11, 5, 15},          // partial bytes at both ends
      {0, 0, 640, 0, 639},        // the whole row
      {10, 0, 0, 1, 0},           // length 0
      {640, 0, 5, 1, 0},          // start at the right edge
      {65535, 0, 10, 1, 0},       // a negative start
      {600, 0, 65500, 600, 639},  // a length that would wrap round
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "DrawSpan(" << c.x << ", " << c.y << ", " << c.length << ")");
    Paint(5);
    DrawSpan(c.x, c.y, c.length, 9);
    for (int n = 0; n < kScreenWidth; ++n) {
      const uint8_t expected = n >= c.firstColumn && n <= c.lastColumn ? 9 : 5;
      ASSERT_EQ(Pixel(n, 0), expected) << "column " << n;
      // Row 1 must stay clean as well: a span cut at the right edge may not run on into the next
      // row.
      ASSERT_EQ(Pixel(n, 1), 5) << "column " << n;
    }
  }
}

TEST_F(SurfaceTest, DrawSpanBelowTheScreenDrawsNothing) {
  DrawSpan(0, 480, 10, 9);
  DrawSpan(0, 65535, 10, 9);
  for (uint8_t p : machine.screen.pixels) ASSERT_EQ(p, 0);
}

struct FillCase {
  uint16_t y, h;
  int firstRow, lastRow;
};

TEST_F(SurfaceTest, FillRectRowsFollowTheUnsignedComparison) {
  // Here wrapping means nothing is drawn: 65531 + 20 wraps to 15, below the start, and 100 + 65534
  // wraps to 98, below 100. DrawSpan, by contrast, survives a wrapping length.
  const FillCase cases[] = {
      {100, 0, 1, 0},       // height 0
      {470, 20, 470, 479},  // rows at 480 and beyond dropped
      {65531, 20, 1, 0},    // a negative start: y + h wraps below y
      {100, 65534, 1, 0},   // a height that wrapped below zero
      {0, 480, 0, 479},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "FillRect(2, " << c.y << ", 4, " << c.h << ")");
    Paint(0);
    FillRect(2, c.y, 4, c.h, 14);
    for (int r = 0; r < kScreenHeight; ++r) {
      const bool inRows = r >= c.firstRow && r <= c.lastRow;
      ASSERT_EQ(Pixel(1, r), 0) << "row " << r;
      ASSERT_EQ(Pixel(2, r), inRows ? 14 : 0) << "row " << r;
      ASSERT_EQ(Pixel(5, r), inRows ? 14 : 0) << "row " << r;
      ASSERT_EQ(Pixel(6, r), 0) << "row " << r;
    }
  }
}

TEST_F(SurfaceTest, FillRectOpCombinesEachPixelWithTheColour) {
  struct OpCase {
    uint8_t op, expected;
  };
  // Screen 10 (1010b) combined with 6 (0110b); only op & 3 counts.
  const OpCase cases[] = {{0, 6}, {1, 2}, {2, 14}, {3, 12}, {7, 12}, {4, 6}};
  for (const OpCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << int{c.op});
    Paint(10);
    FillRectOp(10, 20, 3, 2, 6, c.op);
    EXPECT_EQ(Pixel(10, 20), c.expected);
    EXPECT_EQ(Pixel(12, 21), c.expected);
    EXPECT_EQ(Pixel(13, 20), 10);
    EXPECT_EQ(Pixel(10, 22), 10);
  }
  // The next fill replaces again.
  FillRect(10, 20, 1, 1, 3);
  EXPECT_EQ(Pixel(10, 20), 3);
}

TEST_F(SurfaceTest, DitherHLineAlternatesColourAndShadeByRowParity) {
  struct DitherCase {
    uint16_t y;
    uint8_t shade;
    uint8_t expected[4];
  };
  // Where column + row is odd the colour shows, otherwise the shade: 0 gives colour 0, 1 gives 8,
  // 2 gives 7 and 3 gives 15. Row 1 thus starts with the colour 7 and row 2 with the shade.
  const DitherCase cases[] = {
      {1, 3, {7, 15, 7, 15}}, {2, 3, {15, 7, 15, 7}}, {1, 0, {7, 0, 7, 0}},
      {1, 1, {7, 8, 7, 8}},   {1, 2, {7, 7, 7, 7}},
  };
  for (const DitherCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.y << " shade " << int{c.shade});
    Paint(4);
    DrawDitherHLine(0, c.y, 4, 7, c.shade);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(Pixel(n, c.y), c.expected[n]) << "column " << n;
    EXPECT_EQ(Pixel(4, c.y), 4);
  }
  Paint(4);
  DrawDitherHLine(638, 0, 20, 1, 3);
  EXPECT_EQ(Pixel(638, 0), 15);
  EXPECT_EQ(Pixel(639, 0), 1);
  // The 18 pixels past the right edge are dropped, not carried over to the start of row 1.
  EXPECT_EQ(Pixel(0, 1), 4);
}

TEST_F(SurfaceTest, DitherVLineAlternatesDownTheColumnAndClipsAtTheBottom) {
  Paint(4);
  DrawDitherVLine(3, 10, 4, 2, 1);
  EXPECT_EQ(Pixel(3, 9), 4);
  EXPECT_EQ(Pixel(3, 10), 2);  // 3 + 10 odd: the colour
  EXPECT_EQ(Pixel(3, 11), 8);
  EXPECT_EQ(Pixel(3, 12), 2);
  EXPECT_EQ(Pixel(3, 13), 8);
  EXPECT_EQ(Pixel(3, 14), 4);

  Paint(4);
  DrawDitherVLine(0, 478, 10, 2, 3);
  EXPECT_EQ(Pixel(0, 478), 15);
  EXPECT_EQ(Pixel(0, 479), 2);
  DrawDitherVLine(0, 0, 0, 2, 3);
  EXPECT_EQ(Pixel(0, 0), 4);
}

TEST_F(SurfaceTest, SavedSizeCountsWholeByteColumnsWithoutClipping) {
  struct SizeCase {
    uint16_t x, y, w, h, units;
  };
  // A unit holds eight pixels of one row. Columns 3 to 12 touch two byte columns, times 2 rows is
  // 4 units; x 636 with width 16 reaches column 651, so byte columns 79 to 81, times 20 rows is
  // 60.
  const SizeCase cases[] = {
      {3, 0, 10, 2, 4},  // columns 0-7 and 8-15
      {160, 248, 440, 88, 4840}, {0, 0, 8, 1, 1},        {7, 0, 2, 1, 2},
      {8, 0, 0, 5, 0},           {636, 470, 16, 20, 60},  // beyond the screen: counted all the same
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(SavedSize(c.x, c.y, c.w, c.h), c.units)
        << "SavedSize(" << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ")";
  }
}

// A pattern in which every pixel differs from its neighbours.
void PaintPattern(Framebuffer& screen) {
  // Neighbours differ by 7 across and 3 down, modulo 16, so an area restored one pixel off would
  // not match.
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      screen.At(x, y) = static_cast<uint8_t>((x * 7 + y * 3) & 15);
}

TEST_F(SurfaceTest, SaveAndRestoreBringBackWholeByteColumns) {
  PaintPattern(machine.screen);
  const Framebuffer before = machine.screen;
  std::vector<StoreUnit> store(SavedSize(3, 5, 10, 4));
  SaveRect(3, 5, 10, 4, store.data());
  Paint(0);
  RestoreRect(3, 5, 10, 4, store.data());
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 24; ++x) {
      // Columns 0-15 of rows 5-8 travel with the rectangle, 3 to 12.
      const bool saved = y >= 5 && y <= 8 && x < 16;
      ASSERT_EQ(Pixel(x, y), saved ? before.At(x, y) : 0) << x << "," << y;
    }
  }
}

TEST_F(SurfaceTest, StoreUnitHoldsTheLeftmostPixelInItsTopNibble) {
  for (int n = 0; n < 16; ++n) machine.screen.At(n, 0) = static_cast<uint8_t>((n + 1) & 15);
  StoreUnit units[2] = {};
  SaveRect(0, 0, 16, 1, units);
  // Pixel 0 holds 1 and pixel 15 holds 16 & 15 = 0, so the nibbles read from left to right like
  // the pixels.
  EXPECT_EQ(units[0], 0x12345678u);
  EXPECT_EQ(units[1], 0x9ABCDEF0u);
  units[0] = 0xFEDCBA98u;
  // Width 1 still writes the whole byte column, pixels 0 to 7; pixel 8 keeps the 9 it had.
  RestoreRect(0, 0, 1, 1, units);
  for (int n = 0; n < 8; ++n) EXPECT_EQ(Pixel(n, 0), 15 - n);
  EXPECT_EQ(Pixel(8, 0), 9);
}

TEST_F(SurfaceTest, SaveAndRestoreClipAtTheScreenEdges) {
  PaintPattern(machine.screen);
  const Framebuffer before = machine.screen;
  // On the screen only byte column 79 and rows 478 and 479 remain, hence 2 units, though SavedSize
  // counts 2 columns by 10 rows = 20. The filler value in the spare units shows whether SaveRect
  // writes past its 2.
  EXPECT_EQ(SaveRectUnits(636, 478, 10, 10), 2u);
  EXPECT_EQ(SaveRectUnits(640, 0, 10, 10), 0u);
  std::vector<StoreUnit> store(SavedSize(636, 478, 10, 10), 0xDEADBEEF);
  SaveRect(636, 478, 10, 10, store.data());
  EXPECT_EQ(store[2], 0xDEADBEEF);  // nothing written beyond the clipped part
  Paint(0);
  RestoreRect(636, 478, 10, 10, store.data());
  // Column 632 lies left of the rectangle but in the same byte column as 636, so it is restored
  // too; 631 is not.
  EXPECT_EQ(Pixel(632, 478), before.At(632, 478));
  EXPECT_EQ(Pixel(639, 479), before.At(639, 479));
  EXPECT_EQ(Pixel(631, 478), 0);
  EXPECT_EQ(Pixel(639, 477), 0);
}

}  // namespace
}  // namespace qh::test
