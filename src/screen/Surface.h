// The drawing surface: solid spans and rectangles, raster-operation fills,
// dithered lines for bevelled frames, and copies of screen rectangles to and
// from the off-screen store. Coordinates are unsigned 16-bit: a start at or
// beyond the screen edge draws nothing, only the far end of a run is clipped.
#pragma once
#include <cstdint>

namespace qh {

// One store unit: the 8 pixels of one row that share a VGA byte address, all
// four planes (4 bits a pixel, leftmost pixel in the top nibble).
using StoreUnit = uint32_t;

void DrawSpan(uint16_t x, uint16_t y, uint16_t length, uint8_t colour);
void FillRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t colour);
// op & 3: 0 replace, 1 AND, 2 OR, 3 XOR.
void FillRectOp(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t colour, uint8_t op);
// Shade 0 black, 1 dark grey, 2 light grey, 3 white.
void DrawDitherHLine(uint16_t x, uint16_t y, uint16_t length, uint8_t colour, uint8_t shade);
void DrawDitherVLine(uint16_t x, uint16_t y, uint16_t length, uint8_t colour, uint8_t shade);
uint16_t SavedSize(uint16_t x, uint16_t y, uint16_t w, uint16_t h);
// The units SaveRect and RestoreRect really copy after clipping; a caller
// that allocated SavedSize units checks that they suffice (they always do
// unless the 16-bit arithmetic of SavedSize wrapped).
uint32_t SaveRectUnits(uint16_t x, uint16_t y, uint16_t w, uint16_t h);
void SaveRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, StoreUnit* dest);
void RestoreRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const StoreUnit* src);

}  // namespace qh
