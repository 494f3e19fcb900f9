// The glyph service over the built-in GB2312 table (FontTables.h).
#include <cstring>

#include "platform/FontTables.h"
#include "platform/Fonts.h"

namespace qh {
namespace {

const uint8_t* TableGlyph(uint16_t code) {
  const int row = code >> 8, col = code & 0xFF;
  // A code outside the table gets the box glyph instead. The nested call ends there provided
  // kHanziBoxCode itself lies within these ranges.
  if (row < kHanziFirstRow || row > kHanziLastRow || col < kHanziFirstCol || col > kHanziLastCol) {
    return TableGlyph(kHanziBoxCode);
  }
  return kHanziFont[row - kHanziFirstRow][col - kHanziFirstCol];
}

class FontGlyphSource final : public GlyphSource {
 public:
  // Copies 16 rows of two bytes, so `rows` must have room for 32 bytes.
  void Glyph(uint16_t code, uint8_t rows[32]) override { std::memcpy(rows, TableGlyph(code), 32); }
};

}  // namespace

std::unique_ptr<GlyphSource> MakeFontGlyphSource() {
  return std::make_unique<FontGlyphSource>();
}

}  // namespace qh
