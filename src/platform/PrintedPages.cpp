/*
 * Turns a print stream into pages of placed glyphs, then into 1-bit rasters. ReadPrintStream
 * interprets the bytes and gives each glyph a column counted in 8-pixel cells. MeasurePrintedPages
 * finds one size for the whole document, and RasterizePrintedPage draws a single page at that
 * size. Reading and drawing share the same cell arithmetic, so a change to glyph widths must keep
 * GlyphCells and the drawing scale in step.
 */
#include "platform/PrintedPages.h"

#include <algorithm>

#include "platform/Fonts.h"

namespace qh {
namespace {

struct ControlString {
  const char* bytes;
  size_t length;
};

// The print driver's heading commands.
constexpr ControlString kWideTitle{"\x60\x40\x44\x3E\x60", 5};
// Must stay as long as kWideTitle: the reader skips either string by kWideTitle.length.
constexpr ControlString kWideOrganisation{"\x60\x40\x44\x5F\x60", 5};
constexpr ControlString kWideEnd{"\x60\x40\x41", 3};
constexpr ControlString kSeparatorRule{"\x60\x3D\x60", 3};

// A control string cut off by the end of the stream compares unequal, without reading past the
// end.
bool StartsWith(const std::string& bytes, size_t at, ControlString control) {
  return bytes.compare(at, control.length, control.bytes, control.length) == 0;
}

bool IsPairByte(uint8_t byte) {
  return byte >= 0xA1 && byte != 0xFF;
}

// An ASCII glyph takes one cell and a pair two; wide doubles either, so a wide pair takes four.
int GlyphCells(const PrintedGlyph& glyph) {
  return (glyph.code > 0xFF ? 2 : 1) * (glyph.wide ? 2 : 1);
}

// Ink outside the bitmap is dropped. Pixel 35 of a row is bit 3 of word 1.
void SetInk(PrintedPageBitmap& bitmap, int x, int y) {
  if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return;
  bitmap.words[static_cast<size_t>(y * bitmap.stride + x / 32)] |= 1u << (x % 32);
}

// Draws glyph rows of `bytesPerRow` bytes (bit 7 leftmost), each pixel
// `scale` pixels wide.
void DrawRows(PrintedPageBitmap& bitmap, int x, int y, const uint8_t* rows, int bytesPerRow,
              int scale) {
  for (int row = 0; row < 16; ++row) {
    for (int b = 0; b < bytesPerRow; ++b) {
      const uint8_t bits = rows[row * bytesPerRow + b];
      for (int bit = 0; bit < 8; ++bit) {
        if (!(bits & (0x80 >> bit))) continue;
        const int px = x + (b * 8 + bit) * scale;
        for (int s = 0; s < scale; ++s) SetInk(bitmap, px + s, y + row);
      }
    }
  }
}

}  // namespace

// The wide setting lasts across line and page ends until kWideEnd, while the column starts again
// at each of them.
std::vector<PrintedPage> ReadPrintStream(const std::string& bytes) {
  std::vector<PrintedPage> pages;
  PrintedPage page;
  PrintedLine line;
  bool wide = false;
  int column = 0;
  const auto endLine = [&] {
    page.lines.push_back(std::move(line));
    line = PrintedLine();
    column = 0;
  };
  const auto put = [&](uint16_t code) {
    PrintedGlyph glyph{code, static_cast<uint16_t>(std::min(column, 0xFFFF)), wide};
    column += GlyphCells(glyph);
    // A space moves the column but stores no glyph, so trailing spaces do not widen the page.
    if (code != ' ') line.glyphs.push_back(glyph);
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    // A 0x60 that begins none of the control strings falls through and prints as an ordinary
    // character.
    if (byte == 0x60) {
      if (StartsWith(bytes, i, kWideTitle) || StartsWith(bytes, i, kWideOrganisation)) {
        wide = true;
        // One less than the length, because the loop's own step adds the last byte.
        i += kWideTitle.length - 1;
        continue;
      }
      if (StartsWith(bytes, i, kWideEnd)) {
        wide = false;
        i += kWideEnd.length - 1;
        continue;
      }
      if (StartsWith(bytes, i, kSeparatorRule)) {
        line.rule = true;
        i += kSeparatorRule.length - 1;
        continue;
      }
    }
    if (byte == '\n') {
      endLine();
    } else if (byte == '\f') {
      // Only a line holding something is closed here, so a form feed right after a line feed adds
      // no blank line. The page itself is kept even when empty.
      if (!line.glyphs.empty() || line.rule) endLine();
      pages.push_back(std::move(page));
      page = PrintedPage();
      column = 0;
    } else if (byte == '\r') {
      // The line stays open, so text after a carriage return is printed over what it already
      // holds.
      column = 0;
    } else if (byte == '\t') {
      // Goes to the next multiple of 8: column 3 moves to 8, and column 8 to 16.
      column = (column / 8 + 1) * 8;
    } else if (IsPairByte(byte) && i + 1 < bytes.size() &&
               IsPairByte(static_cast<uint8_t>(bytes[i + 1]))) {
      put(static_cast<uint16_t>(byte << 8 | static_cast<uint8_t>(bytes[i + 1])));
      ++i;
    } else if (byte >= 0x20) {
      // A byte the fonts have no glyph for takes its cell blank.
      put(byte < 0x7F ? byte : ' ');
    }
  }
  // Keeps a last line and page that no line feed or form feed ended.
  if (!line.glyphs.empty() || line.rule) endLine();
  if (!page.lines.empty()) pages.push_back(std::move(page));
  return pages;
}

PrintedPageSize MeasurePrintedPages(const std::vector<PrintedPage>& pages) {
  PrintedPageSize size;
  for (const PrintedPage& page : pages) {
    size.lines = std::max(size.lines, static_cast<int>(page.lines.size()));
    for (const PrintedLine& line : page.lines) {
      for (const PrintedGlyph& glyph : line.glyphs) {
        size.columns = std::max(size.columns, glyph.column + GlyphCells(glyph));
      }
    }
  }
  return size;
}

// Takes the size of the whole document rather than of this page, so that all pages match. The
// bitmap is cleared first and may be reused; overprinted glyphs merge, since ink is only ever
// added.
void RasterizePrintedPage(const PrintedPage& page, PrintedPageSize size, GlyphSource& glyphs,
                          PrintedPageBitmap& bitmap) {
  bitmap.width = size.columns * 8;
  bitmap.height = size.lines * 16;
  bitmap.stride = (bitmap.width + 31) / 32;
  bitmap.words.assign(static_cast<size_t>(bitmap.stride) * static_cast<size_t>(bitmap.height), 0);
  uint8_t hanzi[32];
  for (size_t n = 0; n < page.lines.size(); ++n) {
    const PrintedLine& line = page.lines[n];
    const int y = static_cast<int>(n) * 16;
    if (line.rule) {
      // The rule is two pixels thick, in the middle of the 16-pixel line.
      for (int x = 0; x < bitmap.width; ++x) {
        SetInk(bitmap, x, y + 7);
        SetInk(bitmap, x, y + 8);
      }
    }
    for (const PrintedGlyph& glyph : line.glyphs) {
      const int x = glyph.column * 8;
      const int scale = glyph.wide ? 2 : 1;
      if (glyph.code > 0xFF) {
        glyphs.Glyph(glyph.code, hanzi);
        DrawRows(bitmap, x, y, hanzi, 2, scale);
      } else if (glyph.code < 128) {
        DrawRows(bitmap, x, y, kAsciiFont + 16 * glyph.code, 1, scale);
      }
    }
  }
}

}  // namespace qh
