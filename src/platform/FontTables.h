// The built-in GB2312 glyph table. It is generated at build time by
// tools/make_fonts.cpp from a Debian bitmap font; only the glyph service and
// the generator itself use it.
#pragma once
#include <cstdint>

namespace qh {

// The GB2312 rows and columns the table covers (first byte, second byte).
inline constexpr int kHanziFirstRow = 0xA1;
inline constexpr int kHanziLastRow = 0xF7;
inline constexpr int kHanziFirstCol = 0xA1;
inline constexpr int kHanziLastCol = 0xFE;
inline constexpr int kHanziRows = kHanziLastRow - kHanziFirstRow + 1;
inline constexpr int kHanziCols = kHanziLastCol - kHanziFirstCol + 1;

// The hollow box shown for every code without a glyph of its own.
inline constexpr uint16_t kHanziBoxCode = 0xACA9;

// One 32-byte glyph per place, rows interleaved as GlyphSource delivers
// them. Places the font has no glyph for already hold the hollow box.
extern const uint8_t kHanziFont[kHanziRows][kHanziCols][32];

}  // namespace qh
