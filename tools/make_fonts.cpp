// Makes the font tables the program carries, at build time:
//   make_fonts <ascii.psf.gz> <gb2312.pcf.gz> <out.cpp>
// The ASCII font is the first 128 glyphs of a PSF1 console font (8 x 16),
// with three glyphs redrawn as the VGA BIOS has them. The GB2312 table takes
// every glyph of a 16 x 16 PCF bitmap font, placed on a common baseline, and
// adds our own glyphs for the unassigned codes the program uses as symbols.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/FontTables.h"

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "make_fonts: %s\n", why.c_str());
  std::exit(1);
}

Bytes ReadGzip(const char* path) {
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) Fail(std::string("cannot open ") + path);
  Bytes data;
  uint8_t buffer[65536];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
  gzclose(file);
  if (n < 0) Fail(std::string("cannot read ") + path);
  return data;
}

// ---- ASCII ---------------------------------------------------------------

struct AsciiFix {
  char ch;
  uint8_t rows[16];
};

// The console font draws these three differently from the VGA BIOS font.
const AsciiFix kAsciiFixes[] = {
    {'-',
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00}},
    {'0',
     {0x00, 0x00, 0x38, 0x6C, 0xC6, 0xC6, 0xD6, 0xD6, 0xC6, 0xC6, 0x6C, 0x38, 0x00, 0x00, 0x00,
      0x00}},
    {'@',
     {0x00, 0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xDE, 0xDE, 0xDE, 0xDC, 0xC0, 0x7C, 0x00, 0x00, 0x00,
      0x00}},
};

Bytes MakeAscii(const Bytes& psf) {
  // PSF1: magic 36 04, mode, bytes per glyph; glyphs follow the header.
  if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04) Fail("ASCII font is not PSF1");
  if (psf[3] != 16) Fail("ASCII font is not 8 x 16");
  if (psf.size() < 4 + 128 * 16) Fail("ASCII font is too short");
  Bytes font(psf.begin() + 4, psf.begin() + 4 + 128 * 16);
  for (const AsciiFix& fix : kAsciiFixes) {
    for (int i = 0; i < 16; ++i) font[static_cast<size_t>(fix.ch) * 16 + i] = fix.rows[i];
  }
  return font;
}

// ---- PCF -------------------------------------------------------------------

// Table types and format bits of the PCF file format.
constexpr uint32_t kPcfAccelerators = 1u << 1;
constexpr uint32_t kPcfMetrics = 1u << 2;
constexpr uint32_t kPcfBitmaps = 1u << 3;
constexpr uint32_t kPcfEncodings = 1u << 5;
constexpr uint32_t kPcfBdfAccelerators = 1u << 8;
constexpr uint32_t kPcfCompressedMetrics = 0x100;
constexpr uint32_t kPcfByteMsb = 1u << 2;
constexpr uint32_t kPcfBitMsb = 1u << 3;

struct Metrics {
  int left = 0, right = 0, width = 0, ascent = 0, descent = 0;
};

class PcfFont {
 public:
  explicit PcfFont(Bytes data) : data_(std::move(data)) {
    if (data_.size() < 8 || data_[0] != 1 || data_[1] != 'f' || data_[2] != 'c' ||
        data_[3] != 'p') {
      Fail("GB2312 font is not PCF");
    }
    ReadAscent();
    ReadMetrics();
    ReadBitmaps();
    ReadEncodings();
  }

  // The glyph of a GB2312 code (both bytes with bit 7) as a 16 x 16 cell;
  // false when the font has none.
  bool Cell(int first, int second, uint8_t cell[32]) const {
    int glyph = GlyphIndex(first, second);
    if (glyph < 0) return false;
    const Metrics& m = metrics_[glyph];
    const int stride = Stride(m);
    const Bytes bits = GlyphBits(glyph, stride, m.ascent + m.descent);
    for (int i = 0; i < 32; ++i) cell[i] = 0;
    for (int r = 0; r < m.ascent + m.descent; ++r) {
      const int y = ascent_ - m.ascent + r;
      for (int c = 0; c < m.right - m.left; ++c) {
        const int x = m.left + c;
        const bool set = bits[r * stride + c / 8] & (0x80 >> (c % 8));
        if (set && x >= 0 && x < 16 && y >= 0 && y < 16) cell[2 * y + x / 8] |= 0x80 >> (x % 8);
      }
    }
    return true;
  }

 private:
  struct Table {
    uint32_t format = 0;
    size_t offset = 0;
  };

  uint8_t U8(size_t pos) const {
    if (pos >= data_.size()) Fail("GB2312 font is truncated");
    return data_[pos];
  }
  uint32_t U16(size_t pos, uint32_t format) const {
    return (format & kPcfByteMsb) ? (U8(pos) << 8) | U8(pos + 1) : U8(pos) | (U8(pos + 1) << 8);
  }
  uint32_t U32(size_t pos, uint32_t format) const {
    return (format & kPcfByteMsb) ? (U16(pos, format) << 16) | U16(pos + 2, format)
                                  : U16(pos, format) | (U16(pos + 2, format) << 16);
  }
  int16_t S16(size_t pos, uint32_t format) const { return static_cast<int16_t>(U16(pos, format)); }

  // Finds a table in the table of contents; each table repeats its format
  // word (always least significant byte first) at its start.
  bool Find(uint32_t type, Table& table) const {
    const uint32_t count = U32(4, 0);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t entry = 8 + 16 * static_cast<size_t>(i);
      if (U32(entry, 0) != type) continue;
      table.offset = U32(entry + 12, 0);
      table.format = U32(table.offset, 0);
      return true;
    }
    return false;
  }
  Table Need(uint32_t type, const char* name) const {
    Table table;
    if (!Find(type, table)) Fail(std::string("GB2312 font has no ") + name + " table");
    return table;
  }

  void ReadAscent() {
    Table t;
    if (!Find(kPcfBdfAccelerators, t)) t = Need(kPcfAccelerators, "accelerators");
    // Format, eight flag bytes, then the font's ascent and descent.
    ascent_ = static_cast<int32_t>(U32(t.offset + 12, t.format));
  }

  void ReadMetrics() {
    const Table t = Need(kPcfMetrics, "metrics");
    const bool compressed = t.format & kPcfCompressedMetrics;
    const uint32_t count = compressed ? U16(t.offset + 4, t.format) : U32(t.offset + 4, t.format);
    size_t pos = t.offset + (compressed ? 6 : 8);
    metrics_.resize(count);
    for (Metrics& m : metrics_) {
      if (compressed) {
        m = {U8(pos) - 0x80, U8(pos + 1) - 0x80, U8(pos + 2) - 0x80, U8(pos + 3) - 0x80,
             U8(pos + 4) - 0x80};
        pos += 5;
      } else {
        m = {S16(pos, t.format), S16(pos + 2, t.format), S16(pos + 4, t.format),
             S16(pos + 6, t.format), S16(pos + 8, t.format)};
        pos += 12;
      }
      if (m.right < m.left || m.ascent + m.descent < 0) Fail("GB2312 font has a bad glyph metric");
    }
  }

  void ReadBitmaps() {
    const Table t = Need(kPcfBitmaps, "bitmaps");
    bitmap_format_ = t.format;
    const uint32_t count = U32(t.offset + 4, t.format);
    if (count != metrics_.size()) Fail("GB2312 font has bitmaps and metrics that differ in number");
    offsets_.resize(count);
    for (uint32_t i = 0; i < count; ++i)
      offsets_[i] = U32(t.offset + 8 + 4 * static_cast<size_t>(i), t.format);
    // After the offsets come the data sizes for the four paddings, then the data.
    bitmap_data_ = t.offset + 8 + 4 * static_cast<size_t>(count) + 16;
  }

  void ReadEncodings() {
    const Table t = Need(kPcfEncodings, "encodings");
    encoding_format_ = t.format;
    min_second_ = static_cast<int>(U16(t.offset + 4, t.format));
    max_second_ = static_cast<int>(U16(t.offset + 6, t.format));
    min_first_ = static_cast<int>(U16(t.offset + 8, t.format));
    max_first_ = static_cast<int>(U16(t.offset + 10, t.format));
    encoding_data_ = t.offset + 14;  // after the default character
  }

  // GB2312.1980-0 fonts index rows and columns by the bytes without their
  // high bit (0x21-0x7E); some fonts use the bytes as they are. The range of
  // first bytes tells which.
  int GlyphIndex(int first, int second) const {
    if (max_first_ < 0x80) {
      first &= 0x7F;
      second &= 0x7F;
    }
    if (first < min_first_ || first > max_first_ || second < min_second_ || second > max_second_)
      return -1;
    const size_t slot = static_cast<size_t>(first - min_first_) * (max_second_ - min_second_ + 1) +
                        static_cast<size_t>(second - min_second_);
    const uint32_t glyph = U16(encoding_data_ + 2 * slot, encoding_format_);
    if (glyph == 0xFFFF) return -1;
    if (glyph >= metrics_.size()) Fail("GB2312 font encodes a glyph it does not have");
    return static_cast<int>(glyph);
  }

  // Bytes per bitmap row: the ink width rounded up to the glyph padding.
  int Stride(const Metrics& m) const {
    const int pad = 1 << (bitmap_format_ & 3);
    return ((m.right - m.left + 7) / 8 + pad - 1) / pad * pad;
  }

  // A glyph's rows with bit 7 of the first byte as the leftmost pixel,
  // whatever bit and byte order the file stores them in.
  Bytes GlyphBits(int glyph, int stride, int rows) const {
    Bytes bits(static_cast<size_t>(stride) * rows);
    const size_t start = bitmap_data_ + offsets_[glyph];
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = U8(start + i);
    if (!(bitmap_format_ & kPcfBitMsb)) {
      for (uint8_t& b : bits) {
        uint8_t r = 0;
        for (int k = 0; k < 8; ++k) r |= ((b >> k) & 1) << (7 - k);
        b = r;
      }
    }
    // Rows are stored in scan units; the byte order inside a unit follows
    // the byte-order bit, which matters only when it differs from the bit order.
    const size_t unit = size_t{1} << ((bitmap_format_ >> 4) & 3);
    if (unit > 1 && !(bitmap_format_ & kPcfByteMsb) != !(bitmap_format_ & kPcfBitMsb)) {
      for (size_t i = 0; i + unit <= bits.size(); i += unit) {
        for (size_t a = i, z = i + unit - 1; a < z; ++a, --z) std::swap(bits[a], bits[z]);
      }
    }
    return bits;
  }

  Bytes data_;
  int ascent_ = 0;
  std::vector<Metrics> metrics_;
  uint32_t bitmap_format_ = 0;
  std::vector<uint32_t> offsets_;
  size_t bitmap_data_ = 0;
  uint32_t encoding_format_ = 0;
  int min_first_ = 0, max_first_ = 0, min_second_ = 0, max_second_ = 0;
  size_t encoding_data_ = 0;
};

// ---- Our own glyphs --------------------------------------------------------

struct OwnGlyph {
  uint16_t code;
  const char* picture[16];  // '#' a set pixel, '.' a clear one
};

const OwnGlyph kOwnGlyphs[] = {
    {0xA5FA,  // the condition mark: a tick
     {"................", "................", "..............##", ".............###",
      "............###.", "...........###..", "..........###...", ".##......###....",
      ".###....###.....", "..###..###......", "...######.......", "....####........",
      ".....##.........", "................", "................", "................"}},
    {0xA6B9,  // activity step 1: the bar upright
     {"................", ".......##.......", ".......##.......", ".......##.......",
      ".......##.......", ".......##.......", ".......##.......", ".......##.......",
      ".......##.......", ".......##.......", ".......##.......", ".......##.......",
      ".......##.......", ".......##.......", "................", "................"}},
    {0xA6BA,  // activity step 2: the bar leaning right
     {"................", "............##..", "...........###..", "...........##...",
      "..........###...", "..........##....", ".........###....", ".........##.....",
      "........###.....", "........##......", ".......###......", ".......##.......",
      "......###.......", "......##........", "................", "................"}},
    {0xA6BB,  // activity step 3: the bar lying
     {"................", "................", "................", "................",
      "................", "................", "................", "..############..",
      "..############..", "................", "................", "................",
      "................", "................", "................", "................"}},
    {0xA6BC,  // activity step 4, and the pointer before a chosen line
     {"................", "...#............", "...##...........", "...###..........",
      "...####.........", "...#####........", "...######.......", "...#######......",
      "...#######......", "...######.......", "...#####........", "...####.........",
      "...###..........", "...##...........", "...#............", "................"}},
    {qh::kHanziBoxCode,  // the hollow box for every code without a glyph
     {"................", ".##############.", ".#............#.", ".#............#.",
      ".#............#.", ".#............#.", ".#............#.", ".#............#.",
      ".#............#.", ".#............#.", ".#............#.", ".#............#.",
      ".#............#.", ".#............#.", ".##############.", "................"}},
};

void DrawOwn(const OwnGlyph& own, uint8_t cell[32]) {
  for (int i = 0; i < 32; ++i) cell[i] = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      if (own.picture[y][x] == '#') cell[2 * y + x / 8] |= 0x80 >> (x % 8);
    }
  }
}

// ---- Output ------------------------------------------------------------------

// Writes bytes as a braced list, sixteen to a line.
void WriteBytes(std::FILE* out, const uint8_t* bytes, size_t count, const char* indent) {
  std::fprintf(out, "{");
  for (size_t i = 0; i < count; ++i) {
    std::fprintf(out, "%s0x%02X,", i % 16 == 0 ? indent : " ", bytes[i]);
  }
  std::fprintf(out, "}");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) Fail("usage: make_fonts <ascii.psf.gz> <gb2312.pcf.gz> <out.cpp>");
  const Bytes ascii = MakeAscii(ReadGzip(argv[1]));
  const PcfFont hanzi(ReadGzip(argv[2]));

  uint8_t box[32];
  for (const OwnGlyph& own : kOwnGlyphs) {
    if (own.code == qh::kHanziBoxCode) DrawOwn(own, box);
  }
  std::vector<uint8_t> table(static_cast<size_t>(qh::kHanziRows) * qh::kHanziCols * 32);
  int found = 0;
  for (int row = 0; row < qh::kHanziRows; ++row) {
    for (int col = 0; col < qh::kHanziCols; ++col) {
      uint8_t* cell = &table[(static_cast<size_t>(row) * qh::kHanziCols + col) * 32];
      if (hanzi.Cell(qh::kHanziFirstRow + row, qh::kHanziFirstCol + col, cell)) {
        ++found;
      } else {
        for (int i = 0; i < 32; ++i) cell[i] = box[i];
      }
    }
  }
  if (found < 7000) Fail("GB2312 font has too few glyphs: " + std::to_string(found));
  // Ours replace whatever the font has there: the box code, for one, holds
  // an extension character in some GB2312 fonts.
  for (const OwnGlyph& own : kOwnGlyphs) {
    const int row = (own.code >> 8) - qh::kHanziFirstRow,
              col = (own.code & 0xFF) - qh::kHanziFirstCol;
    DrawOwn(own, &table[(static_cast<size_t>(row) * qh::kHanziCols + col) * 32]);
  }

  std::FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) Fail(std::string("cannot write ") + argv[3]);
  std::fprintf(out,
               "// Generated by tools/make_fonts.cpp from %s and %s. Do not edit.\n"
               "#include \"platform/FontTables.h\"\n"
               "#include \"platform/Fonts.h\"\n\n"
               "namespace qh {\n\nconst uint8_t kAsciiFont[128 * 16] = ",
               argv[1], argv[2]);
  WriteBytes(out, ascii.data(), ascii.size(), "\n    ");
  std::fprintf(out,
               ";\n\n// Row by row of first bytes, then column by column of second bytes.\n"
               "const uint8_t kHanziFont[kHanziRows][kHanziCols][32] = {");
  for (int row = 0; row < qh::kHanziRows; ++row) {
    std::fprintf(out, "\n  {  // first byte 0x%02X", qh::kHanziFirstRow + row);
    for (int col = 0; col < qh::kHanziCols; ++col) {
      std::fprintf(out, "\n    ");
      WriteBytes(out, &table[(static_cast<size_t>(row) * qh::kHanziCols + col) * 32], 32,
                 "\n      ");
      std::fprintf(out, ",");
    }
    std::fprintf(out, "\n  },");
  }
  std::fprintf(out, "\n};\n\n}  // namespace qh\n");
  if (std::fclose(out) != 0) Fail(std::string("cannot write ") + argv[3]);
  return 0;
}
