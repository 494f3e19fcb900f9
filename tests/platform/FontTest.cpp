// The built-in fonts: the ASCII glyphs, Chinese glyphs placed in their cells,
// box-drawing characters that join, our own symbol glyphs and the box shown
// for codes without a glyph.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/Fonts.h"

namespace qh {
namespace {

using Cell = std::array<uint8_t, 32>;

Cell GlyphOf(uint16_t code) {
  Cell cell{};
  MakeFontGlyphSource()->Glyph(code, cell.data());
  return cell;
}

bool Pixel(const Cell& cell, int x, int y) {
  return cell[2 * y + x / 8] & (0x80 >> (x % 8));
}

int Ink(const Cell& cell) {
  int n = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) n += Pixel(cell, x, y);
  }
  return n;
}

struct AsciiCase {
  char ch;
  std::array<uint8_t, 16> rows;
};

TEST(AsciiFont, HasTheBiosGlyphs) {
  const AsciiCase cases[] = {
      {'A',
       {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00,
        0x00}},
      {'-',
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00}},
      {'0',
       {0x00, 0x00, 0x38, 0x6C, 0xC6, 0xC6, 0xD6, 0xD6, 0xC6, 0xC6, 0x6C, 0x38, 0x00, 0x00, 0x00,
        0x00}},
      {'@',
       {0x00, 0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xDE, 0xDE, 0xDE, 0xDC, 0xC0, 0x7C, 0x00, 0x00, 0x00,
        0x00}},
  };
  for (const AsciiCase& c : cases) {
    SCOPED_TRACE(c.ch);
    EXPECT_EQ(0, std::memcmp(&kAsciiFont[static_cast<int>(c.ch) * 16], c.rows.data(), 16));
  }
  // The space is blank.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(0, kAsciiFont[' ' * 16 + i]);
}

TEST(HanziFont, ZhongHasItsStrokesInPlace) {
  const Cell zhong = GlyphOf(0xD6D0);  // 中
  // The vertical stroke runs through the middle columns from top to bottom.
  for (int y = 1; y <= 14; ++y)
    EXPECT_TRUE(Pixel(zhong, 7, y) || Pixel(zhong, 8, y)) << "row " << y;
  // The box around it: its sides are left and right of the middle, with
  // clear space between them and the stroke.
  int left_side = 0, right_side = 0;
  for (int y = 5; y <= 8; ++y) {
    left_side += Pixel(zhong, 2, y) || Pixel(zhong, 3, y);
    right_side += Pixel(zhong, 12, y) || Pixel(zhong, 13, y);
    EXPECT_FALSE(Pixel(zhong, 5, y)) << "row " << y;
    EXPECT_FALSE(Pixel(zhong, 10, y)) << "row " << y;
  }
  EXPECT_EQ(4, left_side);
  EXPECT_EQ(4, right_side);
  // Nothing at the far left outside the box.
  for (int y = 0; y < 16; ++y) EXPECT_FALSE(Pixel(zhong, 0, y)) << "row " << y;
  EXPECT_NE(GlyphOf(0xACA9), zhong);
}

// Box-drawing characters reach the edges of their cell exactly where the
// straight lines run, so that neighbouring cells join.
TEST(HanziFont, BoxDrawingCharactersJoin) {
  const Cell horizontal = GlyphOf(0xA9A4);  // ─
  const Cell vertical = GlyphOf(0xA9A6);    // │
  int line_y = -1, line_x = -1;
  for (int y = 0; y < 16; ++y) {
    if (Pixel(horizontal, 0, y) && Pixel(horizontal, 15, y)) line_y = y;
  }
  for (int x = 0; x < 16; ++x) {
    if (Pixel(vertical, x, 0) && Pixel(vertical, x, 15)) line_x = x;
  }
  ASSERT_GE(line_y, 0) << "the horizontal line does not span the cell";
  ASSERT_GE(line_x, 0) << "the vertical line does not span the cell";
  for (int x = 0; x < 16; ++x) EXPECT_TRUE(Pixel(horizontal, x, line_y));

  struct Joint {
    uint16_t code;
    bool left, right, top, bottom;
  };
  const Joint joints[] = {
      {0xA9A4, true, true, false, false},  // ─
      {0xA9A6, false, false, true, true},  // │
      {0xA9B0, false, true, false, true},  // ┌
      {0xA9B4, true, false, false, true},  // ┐
      {0xA9B8, false, true, true, false},  // └
      {0xA9BC, true, false, true, false},  // ┘
      {0xA9C0, false, true, true, true},   // ├
      {0xA9C8, true, false, true, true},   // ┤
      {0xA9D0, true, true, false, true},   // ┬
      {0xA9D8, true, true, true, false},   // ┴
      {0xA9E0, true, true, true, true},    // ┼
  };
  for (const Joint& j : joints) {
    SCOPED_TRACE(testing::Message() << std::hex << j.code);
    const Cell cell = GlyphOf(j.code);
    EXPECT_EQ(j.left, Pixel(cell, 0, line_y));
    EXPECT_EQ(j.right, Pixel(cell, 15, line_y));
    EXPECT_EQ(j.top, Pixel(cell, line_x, 0));
    EXPECT_EQ(j.bottom, Pixel(cell, line_x, 15));
  }
}

TEST(HanziFont, OwnSymbolGlyphsExistAndDiffer) {
  const uint16_t codes[] = {0xA5FA, 0xA6B9, 0xA6BA, 0xA6BB, 0xA6BC, 0xACA9};
  std::vector<Cell> cells;
  for (uint16_t code : codes) {
    cells.push_back(GlyphOf(code));
    EXPECT_GT(Ink(cells.back()), 10) << std::hex << code;
  }
  for (size_t i = 0; i < cells.size(); ++i) {
    for (size_t j = i + 1; j < cells.size(); ++j) {
      EXPECT_NE(cells[i], cells[j]) << std::hex << codes[i] << " and " << codes[j];
    }
  }
  // The pointer is a triangle pointing right: its rows widen towards the
  // middle from the top and narrow again towards the bottom.
  const Cell pointer = GlyphOf(0xA6BC);
  auto width = [&](int y) {
    int n = 0;
    for (int x = 0; x < 16; ++x) n += Pixel(pointer, x, y);
    return n;
  };
  EXPECT_LT(width(2), width(7));
  EXPECT_LT(width(13), width(8));
}

TEST(HanziFont, CodesWithoutGlyphGiveTheHollowBox) {
  const Cell box = GlyphOf(0xACA9);
  // Hollow: the outline is set, the inside clear.
  EXPECT_TRUE(Pixel(box, 1, 1) && Pixel(box, 14, 1) && Pixel(box, 1, 14) && Pixel(box, 14, 14));
  for (int y = 3; y <= 12; ++y) {
    for (int x = 3; x <= 12; ++x) EXPECT_FALSE(Pixel(box, x, y)) << x << "," << y;
  }
  // Below A1A1, unassigned places of GB2312, and beyond the table.
  const uint16_t codes[] = {0x0000, 0x0041, 0x8181, 0xA1A0, 0xA4F4,
                            0xA9A1, 0xD7FA, 0xA1FF, 0xF8A1, 0xFFFF};
  for (uint16_t code : codes) EXPECT_EQ(box, GlyphOf(code)) << std::hex << code;
  EXPECT_NE(box, GlyphOf(0xB0A1));  // 啊, the first character
}

}  // namespace
}  // namespace qh
