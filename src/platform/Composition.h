// The text an input method is composing, shown over the screen from the
// input cursor's cell in the colours of the field the cursor stands in,
// underlined, until it is committed or cancelled. It is drawn only into what
// the display shows and into screenshots, never into the surface, so that
// nothing of it reaches the field or stays behind.
#pragma once
#include <array>
#include <cstdint>

#include "platform/Framebuffer.h"

namespace qh {

// Where the composition shows: its top-left pixel and its width in cells
// (cut at the screen's right edge); cells 0 when nothing shows (no
// composition, or no input cursor to show it at).
struct CompositionBox {
  int x = 0, y = 0, cells = 0;
};
CompositionBox CompositionPlace(const Framebuffer& screen);

using ScreenPixels = std::array<uint8_t, kScreenWidth * kScreenHeight>;

// The surface's pixels with the composition drawn over them.
void PixelsWithComposition(const Framebuffer& screen, ScreenPixels& pixels);

}  // namespace qh
