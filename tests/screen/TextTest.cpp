/*
 * Checks text drawing against the screen itself: each test draws through the text functions, then
 * compares single pixels or the readout, whose lines give x, y, foreground, background ("-" for
 * none) and the text. Tests about glyph data first swap in a source with a known pattern, so the
 * expected pixels can be computed instead of depending on a font. Most paint the screen in a
 * colour the drawing does not use, which makes untouched pixels recognisable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "platform/Fonts.h"
#include "screen/Text.h"

namespace qh::test {
namespace {

// Remembers every code asked for and answers with a fixed pattern: row i
// has i in its left byte and 0x81 in its right byte.
class RecordingGlyphs : public GlyphSource {
 public:
  // Kept in call order with repeats, so a test can see every single request.
  std::vector<uint16_t> asked;
  void Glyph(uint16_t code, uint8_t rows[32]) override {
    asked.push_back(code);
    for (int i = 0; i < 16; ++i) {
      rows[2 * i] = static_cast<uint8_t>(i);
      rows[2 * i + 1] = 0x81;
    }
  }
};

class TextTest : public ScreenTest {
 protected:
  // The machine owns the source; the returned pointer is good only while machine.glyphs still
  // holds it.
  RecordingGlyphs* UseRecordingGlyphs() {
    auto glyphs = std::make_unique<RecordingGlyphs>();
    RecordingGlyphs* raw = glyphs.get();
    machine.glyphs = std::move(glyphs);
    return raw;
  }
};

// The plain literals must reach the drawing code with two bytes per Chinese character, as cells
// are counted that way; shown is UTF-8, like the readout.
struct FieldCase {
  const char* text;
  uint16_t cells;
  const char8_t* shown;
};

// A character that would be cut in half becomes a blank: 中文A in 3 cells gives 中 and one blank. An
// ASCII letter following a Chinese character into the last cell is blank too, so the A appears in
// 6 cells but not in 5.
TEST_F(TextTest, TextFieldFillsExactlyItsCells) {
  const FieldCase cases[] = {
      {"中文A", 4, u8"中文"},   {"中文A", 5, u8"中文 "}, {"中文A", 3, u8"中 "},
      {"中文A", 6, u8"中文A "}, {"A中文", 3, u8"A中"},   {"A中文", 4, u8"A中 "},
      {"中AB", 3, u8"中 "},     {"", 3, u8"   "},        {"ABCDEF", 3, u8"ABC"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(testing::Message() << U8(c.shown) << " in " << c.cells << " cells");
    ResetScreen();
    Paint(4);
    DrawTextField(0, 0, c.text, 15, 1, c.cells);
    EXPECT_EQ(ScreenTextReadout(), "0 0 15 1 " + U8(c.shown) + "\n");
    // Blank cells get the background 1, so even a padded last column differs from the painted 4.
    EXPECT_NE(Pixel(8 * c.cells - 1, 0), 4);
    EXPECT_EQ(Pixel(8 * c.cells, 0), 4);
  }
}

// Only short text moves right: 12.5 in 6 cells gets two blanks in front. Text that is too long
// keeps its start and loses its end.
TEST_F(TextTest, TextRightPadsOnTheLeft) {
  const FieldCase cases[] = {
      {"12.5", 6, u8"  12.5"},  {"1234567", 6, u8"123456"},
      {"中文中", 5, u8"中文 "}, {"ab中", 3, u8"ab "},
      {"", 2, u8"  "},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(testing::Message() << U8(c.shown) << " in " << c.cells << " cells");
    ResetScreen();
    Paint(4);
    DrawTextRight(16, 20, c.text, 0, 7, c.cells);
    EXPECT_EQ(ScreenTextReadout(), "16 20 0 7 " + U8(c.shown) + "\n");
    EXPECT_EQ(Pixel(15, 20), 4);
    EXPECT_EQ(Pixel(16 + 8 * c.cells, 20), 4);
  }
}

TEST_F(TextTest, TwoBytesWithBitSevenFormOneCharacter) {
  DrawText(0, 0, "A啊B", 15);
  // The literal is split because A is a hex digit and would otherwise be read as part of the
  // escape.
  DrawTextOpaque(0, 40,
                 "\xB0"
                 "A",
                 15, 1);  // a lone high byte is one blank cell
  // A lone high byte at the end of the string, drawn without background, adds no line to the
  // readout.
  DrawText(0, 80, "\xB0", 15);
  EXPECT_EQ(ScreenTextReadout(), U8(u8"0 0 15 - A啊B\n"
                                    u8"0 40 15 1  A\n"));
}

// 0xA1A0 and 0xA1A1 stand on either side of the limit. 0xB0A1 is drawn twice and expected twice,
// so a glyph cache would break this test.
TEST_F(TextTest, CodesBelowA1A1AreAskedForAsACA9) {
  RecordingGlyphs* glyphs = UseRecordingGlyphs();
  DrawText(0, 0, "\x81\x81\xB0\xA1\xB0\xA1", 15);
  HanziGlyph(0xA1A0);
  HanziGlyph(0xA1A1);
  DrawHanzi(0, 20, 0x1234, 2);
  EXPECT_EQ(glyphs->asked, (std::vector<uint16_t>{0xACA9, 0xB0A1, 0xB0A1, 0xACA9, 0xA1A1, 0xACA9}));
}

TEST_F(TextTest, HanziRowsAreDrawnLeftByteThenRightByte) {
  UseRecordingGlyphs();
  Paint(4);
  DrawHanzi(3, 2, 0xB0A1, 14);
  DrawHanziOpaque(100, 2, 0xB0A1, 14, 1);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      // Row 5 is 0x0581: columns 5, 7, 8 and 15 are set. The left byte differs in every row, so
      // swapped bytes or rows would show.
      const unsigned bits = static_cast<unsigned>(r) << 8 | 0x81;
      const bool set = (bits & (0x8000u >> c)) != 0;
      ASSERT_EQ(Pixel(3 + c, 2 + r), set ? 14 : 4) << c << "," << r;
      ASSERT_EQ(Pixel(100 + c, 2 + r), set ? 14 : 1) << c << "," << r;
    }
  }
}

TEST_F(TextTest, AsciiGlyphsComeFromTheFontAtAnyColumn) {
  Paint(4);
  DrawAsciiChar(3, 2, 'A', 14);
  DrawAsciiCharOpaque(21, 2, 'A', 14, 1);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 8; ++c) {
      const bool set = (kAsciiFont[16 * 'A' + r] & (0x80 >> c)) != 0;
      ASSERT_EQ(Pixel(3 + c, 2 + r), set ? 14 : 4) << c << "," << r;
      ASSERT_EQ(Pixel(21 + c, 2 + r), set ? 14 : 1) << c << "," << r;
    }
  }
  EXPECT_EQ(Pixel(11, 2), 4);
  EXPECT_EQ(Pixel(3, 18), 4);
}

TEST_F(TextTest, CellsAreClippedAtTheScreenEdges) {
  UseRecordingGlyphs();
  Paint(4);
  // Only 8 columns and 10 rows of this cell are on the screen.
  DrawHanziOpaque(632, 470, 0xB0A1, 14, 1);
  DrawTextOpaque(640, 0, "AB", 14, 1);
  DrawTextOpaque(0, 480, "AB", 14, 1);
  EXPECT_EQ(Pixel(632, 470), 1);
  EXPECT_EQ(Pixel(639, 479), 14);  // row 9 ends in bit 0 of its left byte
  EXPECT_EQ(Pixel(0, 471), 4);     // nothing wrapped into the next row
  EXPECT_EQ(Pixel(0, 0), 4);
  EXPECT_EQ(Pixel(639, 469), 4);
}

TEST_F(TextTest, CursorHelpersKeepTheCursorState) {
  CursorOn();
  CursorAt(15, 34);
  uint8_t row = 0, column = 0, start = 0;
  CursorGet(row, column, start);
  EXPECT_EQ(row, 15);
  EXPECT_EQ(column, 34);
  EXPECT_EQ(start, 16);
  EXPECT_EQ(machine.screen.cursor.Width(), 8);
  CursorOff();
  EXPECT_EQ(machine.screen.cursor.Width(), 0);
  // Setting a shape makes the hidden cursor visible again; start 32 goes with width 16, as 16 did
  // with 8.
  CursorShapeAt(3, 4, 32);
  CursorGet(row, column, start);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(column, 4);
  EXPECT_EQ(start, 32);
  EXPECT_EQ(machine.screen.cursor.Width(), 16);
}

}  // namespace
}  // namespace qh::test
