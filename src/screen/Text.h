// Text and glyphs: 8 x 16 ASCII cells and 16 x 16 GB2312 cells drawn as
// pixels; a byte pair with bit 7 set in both bytes is one GB2312 character.
// Also the cursor helpers that keep the input cursor's state.
#pragma once
#include <cstdint>

namespace qh {

// The glyph of a GB2312 code (first byte high) as 16 rows of (left, right)
// bytes; a code below 0xA1A1 is asked for as 0xACA9.
const uint8_t* HanziGlyph(uint16_t code);

void DrawAsciiChar(uint16_t x, uint16_t y, uint8_t ch, uint8_t colour);
void DrawAsciiCharOpaque(uint16_t x, uint16_t y, uint8_t ch, uint8_t fg, uint8_t bg);
void DrawHanzi(uint16_t x, uint16_t y, uint16_t code, uint8_t colour);
void DrawHanziOpaque(uint16_t x, uint16_t y, uint16_t code, uint8_t fg, uint8_t bg);

void DrawText(uint16_t x, uint16_t y, const char* text, uint8_t colour);
void DrawTextOpaque(uint16_t x, uint16_t y, const char* text, uint8_t fg, uint8_t bg);
void DrawTextField(uint16_t x, uint16_t y, const char* text, uint8_t fg, uint8_t bg,
                   uint16_t cells);
void DrawTextRight(uint16_t x, uint16_t y, const char* text, uint8_t fg, uint8_t bg,
                   uint16_t cells);

// Cursor helpers: row = pixel y / 18, column = pixel x / 8; start line 0
// hides the cursor, 16 shows it one cell wide, 32 two cells wide.
void CursorOff();
void CursorOn();
void CursorAt(uint8_t row, uint8_t column);
void CursorShapeAt(uint8_t row, uint8_t column, uint8_t start);
void CursorGet(uint8_t& row, uint8_t& column, uint8_t& start);
// The colours of the field the cursor stands in; text an input method is
// composing is shown at the cursor in them.
void CursorColours(uint8_t fg, uint8_t bg);

}  // namespace qh
