// The fonts the program carries, made at build time from Debian font
// packages: the 8 x 16 ASCII font and the 16 x 16 GB2312 glyph table, with
// glyphs of our own for the unassigned codes the system uses as symbols.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/Devices.h"

namespace qh {

// 128 glyphs of 16 bytes, glyph n at 16n; byte i is row i, bit 7 leftmost.
extern const uint8_t kAsciiFont[128 * 16];

// The glyph service over the built-in GB2312 table. A code with no glyph
// gives the hollow box of 0xACA9.
std::unique_ptr<GlyphSource> MakeFontGlyphSource();

}  // namespace qh
