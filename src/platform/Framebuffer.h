// The 640 x 480 screen in ordinary memory, one byte per pixel holding the
// VGA colour number 0-15, and what the display draws over it: the input
// cursor and the text an input method is composing.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace qh {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// The standard 16-colour VGA palette as 0xRRGGBB; it is never changed.
extern const std::array<uint32_t, 16> kVgaPalette;

// Text-cursor state kept by the cursor helpers: grid row (pixel y / 18),
// column (pixel x / 8) and the shape's start line (0 hidden, 16 one cell,
// 32 two cells). The display draws it as a blinking underline under the cell
// at (8 * column, 18 * row + 16); it is never drawn into the pixels.
// fg and bg are the colours of the field the cursor stands in, which text
// being composed there is shown in.
struct CursorState {
  uint8_t row = 0;
  uint8_t column = 0;
  uint8_t startLine = 0;
  uint8_t fg = 15;
  uint8_t bg = 1;
  int Width() const { return startLine == 16 ? 8 : startLine == 32 ? 16 : 0; }
};

struct Framebuffer {
  std::array<uint8_t, kScreenWidth * kScreenHeight> pixels{};
  CursorState cursor;
  // GB2312 text an input method is composing and has not committed yet;
  // shown at the cursor, never part of the pixels (Composition.h).
  std::string composition;
  uint8_t& At(int x, int y) { return pixels[y * kScreenWidth + x]; }
  uint8_t At(int x, int y) const { return pixels[y * kScreenWidth + x]; }
};

}  // namespace qh
