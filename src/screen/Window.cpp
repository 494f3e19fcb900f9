/*
 * Shows and hides rectangles on the screen and keeps the pixels they cover. WindowShow saves the
 * covered area in a block from StoreAlloc before it draws the frame and shadow; WindowHide copies
 * it back and returns the block through StoreFree. Since a window restores what it found,
 * overlapping windows must be hidden in the reverse order of showing. The text calls do nothing
 * for a null or hidden window and otherwise draw relative to its corner. All blocks come from one
 * static store.
 */
#include "screen/Window.h"

#include <array>
#include <cstddef>
#include <new>

#include "screen/ScreenText.h"
#include "screen/Text.h"

namespace qh {
namespace {

// The off-screen store. Its capacity and block rules are those of the video
// memory beyond the visible page: 27120 units, a 12-unit header before each
// block's data. The data lives here; the block list is kept beside it.
constexpr uint16_t kStoreUnits = 27120;
constexpr uint16_t kHeaderUnits = 12;

// Blocks tile the store without gaps: a header starts where the previous block's data ends, so the
// sizes plus 12 units a block add up to 27120.
struct Block {
  uint16_t header;  // unit offset of the block's header
  uint16_t size;    // data units after the header
  bool used;
};

struct OffscreenStore {
  std::array<StoreUnit, kStoreUnits> units{};
  std::vector<Block> blocks;  // in address order, which is also list order

  // An empty list means not yet set up; freeing never empties it, because a merge erases only the
  // second of two blocks.
  void EnsureSetUp() {
    if (blocks.empty()) blocks.push_back({0, kStoreUnits - kHeaderUnits, false});
  }
  StoreUnit* Data(const Block& b) { return units.data() + b.header + kHeaderUnits; }
};

OffscreenStore& Store() {
  static OffscreenStore store;
  return store;
}

// The mask drops the no-save and shadow bits, so 0x83 gives 3. Another stray bit makes the value 4
// or more and gives the flat frame, as 0x14 does.
uint8_t FrameStyle(uint8_t style) {
  uint8_t s = style & 0x77;
  return s >= 4 ? 0 : s;
}

bool HasShadow(const ScreenWindow& win) {
  return (win.style & WindowStyle::Shadow) != 0;
}
bool SavesBackground(const ScreenWindow& win) {
  return (win.style & WindowStyle::NoSave) == 0;
}

// The rectangle saved under a window: the frame plus the shadow area.
uint16_t SavedWidth(const ScreenWindow& win) {
  return static_cast<uint16_t>(win.width + (HasShadow(win) ? 8 : 0));
}
uint16_t SavedHeight(const ScreenWindow& win) {
  return static_cast<uint16_t>(win.height + (HasShadow(win) ? 16 : 0));
}

bool Shown(const ScreenWindow* win) {
  return win != nullptr && win->shown != 0;
}

// The sum is made in int, so a negative delta works: origin 120 with delta -8 gives 120, the
// window's own edge.
uint16_t At(uint16_t origin, int16_t delta) {
  return static_cast<uint16_t>(origin + delta + 8);
}

}  // namespace

ScreenWindow* WindowCreate(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t colour,
                           uint8_t style) {
  // The caller owns the window until WindowDestroy; nothing is drawn yet.
  auto* win = new (std::nothrow) ScreenWindow;
  if (win == nullptr) return nullptr;
  win->style = style;
  win->x = x;
  win->y = y;
  win->width = w;
  win->height = h;
  win->colour = colour;
  return win;
}

int WindowShow(ScreenWindow* win) {
  if (win == nullptr) return -1;
  if (win->shown) return 0;
  const uint16_t sw = SavedWidth(*win), sh = SavedHeight(*win);
  if (SavesBackground(*win)) {
    const uint16_t units = SavedSize(win->x, win->y, sw, sh);
    // The save must fit its block. A failure here or in StoreAlloc returns before anything is
    // drawn and leaves shown at 0.
    if (SaveRectUnits(win->x, win->y, sw, sh) > units) return -1;
    StoreUnit* block = StoreAlloc(units);
    if (block == nullptr) return -1;
    SaveRect(win->x, win->y, sw, sh, block);
    win->saved = block;
  }
  DrawFrame(FrameStyle(win->style), win->x, win->y, win->width, win->height,
            static_cast<uint8_t>(win->colour));
  if (HasShadow(*win)) {
    // The right strip starts 16 pixels down and the bottom strip 8 pixels in, the latter taking
    // the corner. Both end at the edges of the saved rectangle: a 352 x 220 window saves 360 x
    // 236.
    FillRect(static_cast<uint16_t>(win->x + win->width), static_cast<uint16_t>(win->y + 16), 8,
             static_cast<uint16_t>(win->height - 16), 0);
    FillRect(static_cast<uint16_t>(win->x + 8), static_cast<uint16_t>(win->y + win->height),
             win->width, 16, 0);
  }
  win->shown = 1;
  return 0;
}

void WindowHide(ScreenWindow* win) {
  if (!Shown(win)) return;
  if (SavesBackground(*win)) {
    // Restoring must come before StoreFree, after which the block can be handed out again.
    RestoreRect(win->x, win->y, SavedWidth(*win), SavedHeight(*win), win->saved);
    StoreFree(win->saved);
    win->saved = nullptr;
  } else {
    // With no saved background, the place is left as a raised frame in colour 7.
    DrawFrame(1, win->x, win->y, win->width, win->height, 7);
  }
  win->shown = 0;
}

void WindowDestroy(ScreenWindow* win) {
  if (win == nullptr) return;
  // Hiding first returns the block, which could not be freed once the pointer in the window is
  // gone. A window held inside another object is only hidden, not passed here, because of the
  // delete.
  WindowHide(win);
  delete win;
}

void WindowChar(ScreenWindow* win, int16_t dx, int16_t dy, uint8_t ch, uint8_t colour) {
  if (Shown(win)) DrawAsciiChar(At(win->x, dx), At(win->y, dy), ch, colour);
}

void WindowCharOpaque(ScreenWindow* win, int16_t dx, int16_t dy, uint8_t ch, uint8_t fg,
                      uint8_t bg) {
  if (Shown(win)) DrawAsciiCharOpaque(At(win->x, dx), At(win->y, dy), ch, fg, bg);
}

void WindowHanzi(ScreenWindow* win, int16_t dx, int16_t dy, uint16_t code, uint8_t colour) {
  if (Shown(win)) DrawHanzi(At(win->x, dx), At(win->y, dy), code, colour);
}

void WindowHanziOpaque(ScreenWindow* win, int16_t dx, int16_t dy, uint16_t code, uint8_t fg,
                       uint8_t bg) {
  if (Shown(win)) DrawHanziOpaque(At(win->x, dx), At(win->y, dy), code, fg, bg);
}

void WindowText(ScreenWindow* win, int16_t dx, int16_t dy, const char* text, uint8_t colour) {
  if (Shown(win)) DrawText(At(win->x, dx), At(win->y, dy), text, colour);
}

void WindowTextOpaque(ScreenWindow* win, int16_t dx, int16_t dy, const char* text, uint8_t fg,
                      uint8_t bg) {
  if (Shown(win)) DrawTextOpaque(At(win->x, dx), At(win->y, dy), text, fg, bg);
}

void WindowTextField(ScreenWindow* win, int16_t dx, int16_t dy, const char* text, uint8_t fg,
                     uint8_t bg, uint16_t cells) {
  if (Shown(win)) DrawTextField(At(win->x, dx), At(win->y, dy), text, fg, bg, cells);
}

void WindowFillOp(ScreenWindow* win, int16_t dx, int16_t dy, uint16_t w, uint16_t h, uint8_t colour,
                  uint8_t op) {
  if (win != nullptr) FillRectOp(At(win->x, dx), At(win->y, dy), w, h, colour, op);
}

void DrawFrame(uint8_t style, uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t colour) {
  if (style < 1 || style > 3) {
    FillRect(x, y, w, h, colour);
    return;
  }
  // Leaves a 4-pixel border for the rings; w and h must be at least 8, as the differences are cast
  // to unsigned.
  FillRect(static_cast<uint16_t>(x + 4), static_cast<uint16_t>(y + 4), static_cast<uint16_t>(w - 8),
           static_cast<uint16_t>(h - 8), colour);
  // Shades of the top, right, bottom and left lines of ring k.
  auto shades = [style](int k) -> std::array<uint8_t, 4> {
    switch (style) {
      case 1:
        return {3, 1, 0, 2};
      case 2:
        return {0, 2, 3, 1};
      default: {
        auto a = static_cast<uint8_t>(k), b = static_cast<uint8_t>(3 - k);
        return {a, b, b, a};
      }
    }
  };
  // Ring 0 lies next to the interior, ring 3 on the outer edge. For w = 352 the top line starts at
  // x + 3 and is 346 long in ring 0, but starts at x and is 352 long in ring 3.
  for (int k = 0; k < 4; ++k) {
    const std::array<uint8_t, 4> s = shades(k);
    const auto left = static_cast<uint16_t>(x + 3 - k);
    const auto top = static_cast<uint16_t>(y + 3 - k);
    const auto across = static_cast<uint16_t>(w - 6 + 2 * k);
    const auto down = static_cast<uint16_t>(h - 6 + 2 * k);
    DrawDitherHLine(left, top, across, colour, s[0]);
    DrawDitherVLine(static_cast<uint16_t>(x + w - 4 + k), top, down, colour, s[1]);
    DrawDitherHLine(left, static_cast<uint16_t>(y + h - 4 + k), across, colour, s[2]);
    DrawDitherVLine(left, top, down, colour, s[3]);
  }
}

StoreUnit* StoreAlloc(uint16_t units) {
  if (units == 0) return nullptr;
  OffscreenStore& store = Store();
  store.EnsureSetUp();
  auto& blocks = store.blocks;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    Block& b = blocks[i];
    if (b.used || b.size < units) continue;
    // A remainder too small for a header stays in the block: 100 units asked of a free 110 take
    // all 110. Taken from the first 27108, they leave a free block with its header at 112 and
    // 26996 units.
    if (b.size - units >= kHeaderUnits) {
      Block rest{static_cast<uint16_t>(b.header + kHeaderUnits + units),
                 static_cast<uint16_t>(b.size - units - kHeaderUnits), false};
      b.size = units;
      blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
    }
    // The insert can move the vector's elements, so the block is reached by index again and not
    // through b.
    blocks[i].used = true;
    return store.Data(blocks[i]);
  }
  return nullptr;
}

void StoreFree(StoreUnit* data) {
  if (data == nullptr) return;
  OffscreenStore& store = Store();
  auto& blocks = store.blocks;
  std::size_t i = 0;
  while (i < blocks.size() && store.Data(blocks[i]) != data) ++i;
  // Not a block of the store, or already free: nothing to do.
  if (i == blocks.size() || !blocks[i].used) return;
  blocks[i].used = false;
  ForgetSavedArea(data);
  auto mergeWithNext = [&](std::size_t at) {
    blocks[at].size = static_cast<uint16_t>(blocks[at].size + blocks[at + 1].size + kHeaderUnits);
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(at) + 1);
  };
  // Merging with the next block first keeps i and i - 1 valid for the second merge. No two free
  // neighbours remain, and each merge turns one header's 12 units back into data.
  if (i + 1 < blocks.size() && !blocks[i + 1].used) mergeWithNext(i);
  if (i > 0 && !blocks[i - 1].used) mergeWithNext(i - 1);
}

std::vector<StoreBlockInfo> StoreBlocks() {
  OffscreenStore& store = Store();
  store.EnsureSetUp();
  std::vector<StoreBlockInfo> out;
  out.reserve(store.blocks.size());
  for (const Block& b : store.blocks) out.push_back({b.size, b.used});
  return out;
}

void OffscreenStoreReset() {
  OffscreenStore& store = Store();
  store.blocks.clear();
  store.EnsureSetUp();
}

void ClearWorkArea() {
  FillRect(kWorkArea.x, kWorkArea.y, kWorkArea.width, kWorkArea.height, 7);
}

}  // namespace qh
