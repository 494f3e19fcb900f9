#include "screen/Surface.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/Machine.h"
#include "screen/ScreenText.h"

namespace qh {
namespace {

uint8_t* Row(uint16_t y) {
  return TheMachine().screen.pixels.data() + y * kScreenWidth;
}

uint8_t ShadeColour(uint8_t shade) {
  return static_cast<uint8_t>(((shade & 1) ? 8 : 0) + ((shade & 2) ? 7 : 0));
}

// Pixels a horizontal run from x really covers: the far end is clipped to the
// screen edge. Counted in int so that a length near 65535 cannot wrap round.
int ClippedLength(uint16_t x, uint16_t length) {
  return std::min<int>(length, kScreenWidth - x);
}

// Rows of a fill: r from y while r < y + h, compared as unsigned 16-bit
// values, so a height that wrapped below zero fills nothing.
uint16_t FillEnd(uint16_t y, uint16_t h) {
  auto end = static_cast<uint16_t>(y + h);
  return std::min<uint16_t>(end, kScreenHeight);
}

// The rectangle SaveRect and RestoreRect copy after clipping, in byte columns.
struct CopyArea {
  uint16_t firstColumn = 0, columns = 0, rows = 0;
};

CopyArea Clip(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
  CopyArea area;
  if (x >= kScreenWidth || y >= kScreenHeight) return area;
  int width = std::min<int>(w, kScreenWidth - x);
  int height = std::min<int>(h, kScreenHeight - y);
  area.firstColumn = x / 8;
  area.columns = static_cast<uint16_t>((x + width + 7) / 8 - x / 8);
  area.rows = static_cast<uint16_t>(height);
  return area;
}

// One store unit from the 8 pixels of a byte column and back, eight pixels
// at a time: pixel i is byte i of a little-endian 64-bit word.
static_assert(std::endian::native == std::endian::little);

StoreUnit PackUnit(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  v &= 0x0F0F0F0F0F0F0F0FULL;
  // Each 16-bit lane k becomes pixel 2k in its high nibble, 2k + 1 in its low.
  v = ((v & 0x000F000F000F000FULL) << 4) | ((v >> 8) & 0x000F000F000F000FULL);
  v = (v | (v >> 8)) & 0x0000FFFF0000FFFFULL;
  v = (v | (v >> 16)) & 0xFFFFFFFFULL;
  return __builtin_bswap32(static_cast<uint32_t>(v));
}

void UnpackUnit(StoreUnit unit, uint8_t* p) {
  uint64_t v = __builtin_bswap32(unit);
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFULL;
  v = (v | (v << 8)) & 0x00FF00FF00FF00FFULL;
  v = ((v >> 4) & 0x000F000F000F000FULL) | ((v & 0x000F000F000F000FULL) << 8);
  std::memcpy(p, &v, 8);
}

}  // namespace

void DrawSpan(uint16_t x, uint16_t y, uint16_t length, uint8_t colour) {
  if (x >= kScreenWidth || y >= kScreenHeight || length == 0) return;
  std::memset(Row(y) + x, colour & 0x0F, ClippedLength(x, length));
}

void FillRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t colour) {
  if (x >= kScreenWidth || w == 0) return;
  int n = ClippedLength(x, w);
  for (uint16_t r = y, end = FillEnd(y, h); r < end; ++r) std::memset(Row(r) + x, colour & 0x0F, n);
}

void FillRectOp(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t colour, uint8_t op) {
  if (x >= kScreenWidth || w == 0) return;
  const uint8_t c = colour & 0x0F;
  const int n = ClippedLength(x, w);
  for (uint16_t r = y, end = FillEnd(y, h); r < end; ++r) {
    uint8_t* p = Row(r) + x;
    switch (op & 3) {
      case 0:
        std::memset(p, c, n);
        break;
      case 1:
        for (int i = 0; i < n; ++i) p[i] &= c;
        break;
      case 2:
        for (int i = 0; i < n; ++i) p[i] |= c;
        break;
      default:
        for (int i = 0; i < n; ++i) p[i] ^= c;
        break;
    }
  }
}

void DrawDitherHLine(uint16_t x, uint16_t y, uint16_t length, uint8_t colour, uint8_t shade) {
  if (x >= kScreenWidth || y >= kScreenHeight || length == 0) return;
  // Pixel (n, y) takes the colour when n + y is odd, the shade when even.
  const uint8_t values[2] = {ShadeColour(shade), static_cast<uint8_t>(colour & 0x0F)};
  uint8_t* p = Row(y);
  const int end = x + ClippedLength(x, length);
  for (int n = x; n < end; ++n) p[n] = values[(n + y) & 1];
}

void DrawDitherVLine(uint16_t x, uint16_t y, uint16_t length, uint8_t colour, uint8_t shade) {
  if (x >= kScreenWidth || y >= kScreenHeight || length == 0) return;
  const uint8_t values[2] = {ShadeColour(shade), static_cast<uint8_t>(colour & 0x0F)};
  const int end = y + std::min<int>(length, kScreenHeight - y);
  for (int r = y; r < end; ++r) Row(static_cast<uint16_t>(r))[x] = values[(x + r) & 1];
}

uint16_t SavedSize(uint16_t x, uint16_t, uint16_t w, uint16_t h) {
  auto right = static_cast<uint16_t>(x + w + 7);
  auto perRow = static_cast<uint16_t>(right / 8 - x / 8);
  return static_cast<uint16_t>(perRow * h);
}

uint32_t SaveRectUnits(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
  CopyArea area = Clip(x, y, w, h);
  return static_cast<uint32_t>(area.columns) * area.rows;
}

void SaveRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, StoreUnit* dest) {
  CopyArea area = Clip(x, y, w, h);
  if (dest == nullptr) return;
  NoteAreaSaved(static_cast<uint16_t>(area.firstColumn * 8), y,
                static_cast<uint16_t>(area.columns * 8), area.rows, dest);
  for (uint16_t r = 0; r < area.rows; ++r) {
    const uint8_t* p = Row(static_cast<uint16_t>(y + r)) + area.firstColumn * 8;
    for (uint16_t c = 0; c < area.columns; ++c, p += 8) *dest++ = PackUnit(p);
  }
}

void RestoreRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const StoreUnit* src) {
  CopyArea area = Clip(x, y, w, h);
  if (src == nullptr) return;
  const StoreUnit* const from = src;
  for (uint16_t r = 0; r < area.rows; ++r) {
    uint8_t* p = Row(static_cast<uint16_t>(y + r)) + area.firstColumn * 8;
    for (uint16_t c = 0; c < area.columns; ++c, p += 8) UnpackUnit(*src++, p);
  }
  NoteAreaRestored(static_cast<uint16_t>(area.firstColumn * 8), y,
                   static_cast<uint16_t>(area.columns * 8), area.rows, from);
}

}  // namespace qh
