/*
 * Draws text on the framebuffer in cells 8 pixels wide and 16 high, a Chinese character taking
 * two. The string functions walk the bytes in TextCells, which hands each character to AsciiCell
 * or HanziCell; these fetch the glyph, write it with PutGlyph and then report it to the text
 * record. The drawing functions open a TextCallScope first, so that one call's characters can join
 * into one run of the readout. The cursor functions at the end only change the cursor state kept
 * with the screen.
 */
#include "screen/Text.h"

#include <algorithm>
#include <cstring>

#include "platform/Fonts.h"
#include "platform/Gb2312.h"
#include "platform/Machine.h"
#include "screen/ScreenText.h"

namespace qh {
namespace {

// Tested before colours are cut to 4 bits. The opaque functions mask their background first, so
// 0xFF passed to them means colour 15, not transparent.
constexpr uint8_t kTransparent = 0xFF;
constexpr uint8_t kBlankRows[32] = {};

// The glyph service's answer; overwritten by every request.
uint8_t glyphRows[32];

// Puts one glyph of 8 or 16 pixels a row into the cell at (x, y): set bits in
// fg, the others in bg unless bg is kTransparent. Only pixels on the screen
// are written.
void PutGlyph(uint16_t x, uint16_t y, const uint8_t* rows, int bytesPerRow, uint8_t fg,
              uint8_t bg) {
  if (x >= kScreenWidth || y >= kScreenHeight) return;
  const int columns = std::min(8 * bytesPerRow, kScreenWidth - x);
  const int height = std::min(16, kScreenHeight - y);
  const uint8_t f = fg & 0x0F;
  uint8_t* p = TheMachine().screen.pixels.data() + y * kScreenWidth + x;
  for (int r = 0; r < height; ++r, p += kScreenWidth) {
    // An 8-pixel row is moved to the high byte so that one mask serves both widths: row 0x81
    // becomes 0x8100, which sets columns 0 and 7.
    unsigned bits = bytesPerRow == 1 ? rows[r] << 8 : (rows[2 * r] << 8) | rows[2 * r + 1];
    if (bg == kTransparent) {
      for (int c = 0; c < columns; ++c)
        if (bits & (0x8000u >> c)) p[c] = f;
    } else {
      const uint8_t b = bg & 0x0F;
      for (int c = 0; c < columns; ++c) p[c] = (bits & (0x8000u >> c)) ? f : b;
    }
  }
}

// One ASCII cell. A byte of 128 or more has no glyph in the ASCII font: it
// is drawn, and reported, as a blank.
void AsciiCell(uint16_t x, uint16_t y, uint8_t ch, uint8_t fg, uint8_t bg) {
  const uint8_t* rows = ch < 128 ? kAsciiFont + 16 * ch : kBlankRows;
  PutGlyph(x, y, rows, 1, fg, bg);
  // Control codes are drawn with their font glyph but recorded as '?', since a raw newline would
  // break the readout's lines.
  char shown = ch >= 128 ? ' ' : (ch < 0x20 || ch == 0x7F) ? '?' : static_cast<char>(ch);
  // This must follow PutGlyph, because the record captures the cell's pixels as they are now.
  RecordCharDrawn(x, y, &shown, 1, fg & 0x0F, bg == kTransparent ? bg : bg & 0x0F);
}

void HanziCell(uint16_t x, uint16_t y, uint16_t code, uint8_t fg, uint8_t bg) {
  // The same substitution as in HanziGlyph, so that the record names the character really drawn.
  const uint16_t asked = code < 0xA1A1 ? 0xACA9 : code;
  PutGlyph(x, y, HanziGlyph(code), 2, fg, bg);
  const char bytes[2] = {static_cast<char>(asked >> 8), static_cast<char>(asked & 0xFF)};
  RecordCharDrawn(x, y, bytes, 2, fg & 0x0F, bg == kTransparent ? bg : bg & 0x0F);
}

// Draws the text from (x, y) while it lasts and cells remain (the cell rules
// of a field); returns the cells left over.
uint16_t TextCells(uint16_t& x, uint16_t y, const char* text, uint8_t fg, uint8_t bg,
                   uint16_t cells) {
  if (text == nullptr) return cells;
  const char* p = text;
  while (*p != '\0' && cells > 0) {
    if (IsGb2312Pair(p)) {
      // The cell left over is returned, so a field can blank it instead of showing half a
      // character.
      if (cells < 2) break;
      HanziCell(x, y,
                static_cast<uint16_t>(static_cast<uint8_t>(p[0]) << 8 | static_cast<uint8_t>(p[1])),
                fg, bg);
      // x is the caller's variable: after the loop it stands where the padding has to start.
      x = static_cast<uint16_t>(x + 16);
      cells = static_cast<uint16_t>(cells - 2);
      p += 2;
      // A Chinese character that leaves exactly one cell ends the text.
      if (cells == 1) break;
    } else {
      AsciiCell(x, y, static_cast<uint8_t>(*p), fg, bg);
      x = static_cast<uint16_t>(x + 8);
      --cells;
      ++p;
    }
  }
  return cells;
}

void Blanks(uint16_t x, uint16_t y, uint8_t fg, uint8_t bg, uint16_t cells) {
  for (; cells > 0; --cells, x = static_cast<uint16_t>(x + 8)) AsciiCell(x, y, ' ', fg, bg);
}

void WholeText(uint16_t x, uint16_t y, const char* text, uint8_t fg, uint8_t bg) {
  if (text == nullptr) return;
  TextCallScope call;
  TextCells(x, y, text, fg, bg, 0xFFFF);
}

}  // namespace

const uint8_t* HanziGlyph(uint16_t code) {
  if (code < 0xA1A1) code = 0xACA9;
  GlyphSource* source = TheMachine().glyphs.get();
  if (source != nullptr) {
    source->Glyph(code, glyphRows);
  } else {
    std::memset(glyphRows, 0, sizeof glyphRows);
  }
  // The shared buffer is returned, so a caller must use or copy the rows before asking for another
  // glyph.
  return glyphRows;
}

void DrawAsciiChar(uint16_t x, uint16_t y, uint8_t ch, uint8_t colour) {
  TextCallScope call;
  AsciiCell(x, y, ch, colour, kTransparent);
}

void DrawAsciiCharOpaque(uint16_t x, uint16_t y, uint8_t ch, uint8_t fg, uint8_t bg) {
  TextCallScope call;
  AsciiCell(x, y, ch, fg, bg & 0x0F);
}

void DrawHanzi(uint16_t x, uint16_t y, uint16_t code, uint8_t colour) {
  TextCallScope call;
  HanziCell(x, y, code, colour, kTransparent);
}

void DrawHanziOpaque(uint16_t x, uint16_t y, uint16_t code, uint8_t fg, uint8_t bg) {
  TextCallScope call;
  HanziCell(x, y, code, fg, bg & 0x0F);
}

void DrawText(uint16_t x, uint16_t y, const char* text, uint8_t colour) {
  WholeText(x, y, text, colour, kTransparent);
}

void DrawTextOpaque(uint16_t x, uint16_t y, const char* text, uint8_t fg, uint8_t bg) {
  WholeText(x, y, text, fg, bg & 0x0F);
}

void DrawTextField(uint16_t x, uint16_t y, const char* text, uint8_t fg, uint8_t bg,
                   uint16_t cells) {
  TextCallScope call;
  bg &= 0x0F;
  uint16_t left = TextCells(x, y, text, fg, bg, cells);
  Blanks(x, y, fg, bg, left);
}

void DrawTextRight(uint16_t x, uint16_t y, const char* text, uint8_t fg, uint8_t bg,
                   uint16_t cells) {
  TextCallScope call;
  bg &= 0x0F;
  const size_t length = text == nullptr ? 0 : std::strlen(text);
  // Bytes equal cells here, as a Chinese character has two of each. "123" in 8 cells gives 5
  // blanks, then the text at x + 40; a longer text keeps its start and loses its end.
  if (length < cells) {
    auto missing = static_cast<uint16_t>(cells - length);
    Blanks(x, y, fg, bg, missing);
    x = static_cast<uint16_t>(x + 8 * missing);
    cells = static_cast<uint16_t>(length);
  }
  uint16_t left = TextCells(x, y, text, fg, bg, cells);
  // Cells can remain even so: "A" and a Chinese character in 2 cells leave one to blank.
  Blanks(x, y, fg, bg, left);
}

void CursorOff() {
  TheMachine().screen.cursor.startLine = 0;
}

void CursorOn() {
  TheMachine().screen.cursor.startLine = 16;
}

// Counted in text cells, not pixels: the readout gives row 2, column 5 as x 40, y 52.
void CursorAt(uint8_t row, uint8_t column) {
  CursorState& cursor = TheMachine().screen.cursor;
  cursor.row = row;
  cursor.column = column;
}

void CursorShapeAt(uint8_t row, uint8_t column, uint8_t start) {
  TheMachine().screen.cursor.startLine = start;
  CursorAt(row, column);
}

void CursorGet(uint8_t& row, uint8_t& column, uint8_t& start) {
  const CursorState& cursor = TheMachine().screen.cursor;
  row = cursor.row;
  column = cursor.column;
  start = cursor.startLine;
}

void CursorColours(uint8_t fg, uint8_t bg) {
  CursorState& cursor = TheMachine().screen.cursor;
  cursor.fg = fg;
  cursor.bg = bg;
}

}  // namespace qh
