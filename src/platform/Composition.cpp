/*
 * Places the composing text at the input cursor and draws it into a copy of the surface's pixels.
 * CompositionPlace turns the cursor's cell into pixels and cuts the text to the room left;
 * PixelsWithComposition then walks the text by that cell count, one cell for a single byte and two
 * for a GB2312 pair. The surface itself is read through a const reference and stays unchanged.
 */
#include "platform/Composition.h"

#include <memory>

#include "platform/Fonts.h"
#include "platform/Gb2312.h"

namespace qh {
namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kRowHeight = 18;
constexpr int kUnderlineRow = 15;

// One glyph row of `cells` cells (8 bits a cell, bit 7 leftmost) drawn
// opaque at (x, y).
void DrawRow(ScreenPixels& pixels, int x, int y, uint16_t bits, int cells, uint8_t fg, uint8_t bg) {
  const int width = cells * kCellWidth;
  for (int i = 0; i < width; ++i) {
    // The leftmost pixel comes from the highest bit in use: bit 15 for two cells, bit 7 for one.
    const bool set = (bits >> (width - 1 - i)) & 1;
    pixels[static_cast<size_t>(y) * kScreenWidth + x + i] = set ? fg : bg;
  }
}

}  // namespace

CompositionBox CompositionPlace(const Framebuffer& screen) {
  const CursorState& cursor = screen.cursor;
  if (screen.composition.empty() || cursor.Width() == 0) return {};
  CompositionBox box;
  box.x = kCellWidth * cursor.column;
  // Rows are 18 pixels apart although glyphs are 16 high, so row 2 starts at y = 36.
  box.y = kRowHeight * cursor.row;
  if (box.x >= kScreenWidth || box.y + kCellHeight > kScreenHeight) return {};
  const int room = (kScreenWidth - box.x) / kCellWidth;
  const std::string& text = screen.composition;
  // A byte length serves as a cell count, because a pair is two bytes and also two cells wide.
  box.cells =
      static_cast<int>(Gb2312PrefixLength(text.c_str(), text.size(), static_cast<size_t>(room)));
  return box;
}

void PixelsWithComposition(const Framebuffer& screen, ScreenPixels& pixels) {
  // Copied before the early return, so the caller gets the full picture even with no composition.
  pixels = screen.pixels;
  const CompositionBox box = CompositionPlace(screen);
  if (box.cells == 0) return;
  // Made on the first composition drawn and kept for later calls.
  static const std::unique_ptr<GlyphSource> glyphs = MakeFontGlyphSource();
  const uint8_t fg = screen.cursor.fg & 0x0F, bg = screen.cursor.bg & 0x0F;
  const std::string& text = screen.composition;
  int x = box.x;
  for (size_t i = 0, cell = 0; cell < static_cast<size_t>(box.cells);) {
    const auto first = static_cast<uint8_t>(text[i]);
    if (IsGb2312Pair(text.c_str() + i)) {
      uint8_t rows[32];
      glyphs->Glyph(static_cast<uint16_t>(first << 8 | static_cast<uint8_t>(text[i + 1])), rows);
      for (int r = 0; r < kCellHeight; ++r) {
        // The left byte goes into the high half: 0x80 and 0x01 give 0x8001, which sets the
        // outermost pixel on each side.
        DrawRow(pixels, x, box.y + r, static_cast<uint16_t>(rows[2 * r] << 8 | rows[2 * r + 1]), 2,
                fg, bg);
      }
      i += 2;
      cell += 2;
      x += 2 * kCellWidth;
      continue;
    }
    // A byte without a glyph of its own is shown as a blank.
    const uint8_t* glyph = first < 0x80 ? &kAsciiFont[first * kCellHeight] : nullptr;
    for (int r = 0; r < kCellHeight; ++r) {
      DrawRow(pixels, x, box.y + r, glyph ? glyph[r] : 0, 1, fg, bg);
    }
    ++i;
    ++cell;
    x += kCellWidth;
  }
  // The underline marks the text as not yet typed.
  const size_t underline = static_cast<size_t>(box.y + kUnderlineRow) * kScreenWidth + box.x;
  // Drawn after the glyphs, as it covers their last row (15), which DrawRow would otherwise
  // overwrite with its opaque background.
  for (int i = 0; i < box.cells * kCellWidth; ++i) pixels[underline + i] = fg;
}

}  // namespace qh
