// Screen windows: rectangles with a frame, an optional shadow and a
// background colour, whose showing saves the screen under them in the
// off-screen store and whose hiding puts it back. Window text is placed
// 8 pixels inside the top-left corner.
#pragma once
#include <cstdint>
#include <vector>

#include "screen/Surface.h"

namespace qh {

// Style bits 0-1 (of style & 0x77) frame: 0 flat, 1 raised, 2 sunken,
// 3 graded bevel; bit 3 no background save; bit 7 shadow.
namespace WindowStyle {
constexpr uint8_t Flat = 0x00, Raised = 0x01, Sunken = 0x02, Bevel = 0x03, NoSave = 0x08,
                  Shadow = 0x80;
// The usual window of the tasks and lists, and the message boxes'.
constexpr uint8_t BevelShadow = Bevel | Shadow, RaisedShadow = Raised | Shadow;
}  // namespace WindowStyle

// The main screen's work area, the region the tasks draw in and clear.
struct ScreenRect {
  uint16_t x, y, width, height;
};
constexpr ScreenRect kWorkArea{144, 50, 496, 370};
// Fills the work area with colour 7, as every task leaves it when it ends.
void ClearWorkArea();

struct ScreenWindow {
  uint8_t style = 0;
  int16_t shown = 0;
  uint16_t x = 0, y = 0, width = 0, height = 0;
  uint16_t colour = 7;
  StoreUnit* saved = nullptr;
};

ScreenWindow* WindowCreate(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t colour,
                           uint8_t style);
// 0 when shown (or already shown), -1 when the store had no room.
int WindowShow(ScreenWindow* win);
void WindowHide(ScreenWindow* win);
void WindowDestroy(ScreenWindow* win);

void WindowChar(ScreenWindow* win, int16_t dx, int16_t dy, uint8_t ch, uint8_t colour);
void WindowCharOpaque(ScreenWindow* win, int16_t dx, int16_t dy, uint8_t ch, uint8_t fg,
                      uint8_t bg);
void WindowHanzi(ScreenWindow* win, int16_t dx, int16_t dy, uint16_t code, uint8_t colour);
void WindowHanziOpaque(ScreenWindow* win, int16_t dx, int16_t dy, uint16_t code, uint8_t fg,
                       uint8_t bg);
void WindowText(ScreenWindow* win, int16_t dx, int16_t dy, const char* text, uint8_t colour);
void WindowTextOpaque(ScreenWindow* win, int16_t dx, int16_t dy, const char* text, uint8_t fg,
                      uint8_t bg);
void WindowTextField(ScreenWindow* win, int16_t dx, int16_t dy, const char* text, uint8_t fg,
                     uint8_t bg, uint16_t cells);
void WindowFillOp(ScreenWindow* win, int16_t dx, int16_t dy, uint16_t w, uint16_t h, uint8_t colour,
                  uint8_t op);

void DrawFrame(uint8_t style, uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t colour);

// The off-screen store: 27120 units holding a first-fit list of blocks, each
// a 12-unit header and its data; initially one free block of 27108 units.
StoreUnit* StoreAlloc(uint16_t units);
void StoreFree(StoreUnit* data);

// For tests and diagnostics: the blocks in list order.
struct StoreBlockInfo {
  uint16_t size;
  bool used;
};
std::vector<StoreBlockInfo> StoreBlocks();
// Back to the single free block, dropping every saved background (start-up
// and tests; windows still marked shown must not be hidden afterwards).
void OffscreenStoreReset();

}  // namespace qh
