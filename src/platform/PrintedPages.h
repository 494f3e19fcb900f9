// How the dot-matrix printer reads the byte stream it is sent: ASCII in
// the 8 x 16 font, a GB2312 pair as the screen's own 16 x 16 glyph, a line
// feed a new line, a form feed a new page, and the heading control strings
// of the print driver (a wide font for the title and the organisation, a
// rule for the separator line). The PDF printer draws these pages, and
// tests compare what a PDF viewer shows against the same raster.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Devices.h"

namespace qh {

// The page width the wide paper takes, in 8-pixel columns; a page holding
// longer lines is made wider rather than cutting them.
constexpr int kPrintedPageColumns = 148;

struct PrintedGlyph {
  uint16_t code = 0;  // an ASCII byte, or a GB2312 code (first byte high)
  uint16_t column = 0;
  bool wide = false;  // drawn twice as wide
};

struct PrintedLine {
  std::vector<PrintedGlyph> glyphs;
  bool rule = false;  // the heading separator: a line across the page
};

struct PrintedPage {
  std::vector<PrintedLine> lines;
};

std::vector<PrintedPage> ReadPrintStream(const std::string& bytes);

// The size every page of a document is drawn at: the widest line (at
// least kPrintedPageColumns) and the longest page.
struct PrintedPageSize {
  int columns = kPrintedPageColumns;
  int lines = 1;
};
PrintedPageSize MeasurePrintedPages(const std::vector<PrintedPage>& pages);

// One page as a 1-bit raster of columns x 8 by lines x 16 pixels: rows of
// `stride` 32-bit words, pixel x of a row in bit x % 32 of word x / 32 (the
// order of cairo's A1 images on this machine).
struct PrintedPageBitmap {
  int width = 0, height = 0, stride = 0;
  std::vector<uint32_t> words;
  bool Ink(int x, int y) const {
    return (words[static_cast<size_t>(y * stride + x / 32)] >> (x % 32)) & 1u;
  }
};
void RasterizePrintedPage(const PrintedPage& page, PrintedPageSize size, GlyphSource& glyphs,
                          PrintedPageBitmap& bitmap);

}  // namespace qh
