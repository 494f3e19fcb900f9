// The text, number and date fields: key rules, what the field shows, where
// the input cursor stands and with which shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ControlTestSupport.h"
#include "controls/Fields.h"
#include "screen/Text.h"

namespace qh::test {
namespace {

// Sends keys to single fields through HandleKey and compares three things: the stored text, the
// cells on the screen and the input cursor. A result of 1 hands the key to the owner, 0 means the
// field used or ignored it. A field must be activated before it edits. Positions count bytes,
// which are also screen cells, so a Chinese character takes two of each.
constexpr uint16_t kX = 80, kY = 72;  // already on the cell grid (y = 4 * 18)
// A cell is 8 pixels wide and 18 high, which puts the field at row 4, column 10.
constexpr uint8_t kRow = kY / 18, kColumn = kX / 8;

// The start value tells the cursor's shape: 0 is no cursor, 16 the narrow one, 32 the wide one
// over a Chinese character.
struct CursorSeen {
  uint8_t row, column, start;
};

CursorSeen Cursor() {
  CursorSeen c{};
  CursorGet(c.row, c.column, c.start);
  return c;
}

// Only the result of the last key comes back; those of earlier keys are lost, and an empty text
// gives 0. Going through FieldControl lets the same helper serve text, number and date fields.
uint8_t Type(FieldControl& field, const std::string& gb) {
  uint8_t result = 0;
  for (KeyCode key : KeysOf(gb)) result = field.HandleKey(key);
  return result;
}

class FieldsTest : public ScreenTest {
 protected:
  // Filling a field leaves its cursor at position 0, so the tests that start with a text begin
  // editing in front of it.
  std::unique_ptr<TextField> ActiveText(uint16_t maxLen, const char* text = "") {
    auto field = TextFieldCreate(kX, kY, maxLen, 12, 1);
    field->SetText(text);
    field->Activate();
    return field;
  }
};

// ------------------------------------------------------------ text field

TEST_F(FieldsTest, FullTextFieldTakesOneAsciiAfterTwoChineseThenNothing) {
  // The two Chinese characters use 4 of the 5 bytes, which leaves room for exactly one ASCII
  // character.
  auto field = ActiveText(5);
  Type(*field, "中文");
  EXPECT_EQ(field->Length(), 4);
  Type(*field, "A");
  EXPECT_EQ(field->Length(), 5);
  // 5 + 2 > 5, and the field is full for ASCII as well.
  EXPECT_EQ(Type(*field, "字"), 0);
  EXPECT_EQ(Type(*field, "B"), 0);
  EXPECT_STREQ(field->GetText(), "中文A");
  EXPECT_EQ(field->Cursor(), 5);
  EXPECT_EQ(RowText(kX, kY, 5), U8(u8"中文A"));
  // Characters that do not fit are dropped without a sound.
  EXPECT_TRUE(machine.tones->tones.empty());
}

TEST_F(FieldsTest, BackspaceRemovesAWholeChineseCharacterAndErasesItsCells) {
  auto field = ActiveText(8);
  // 1 + 2 + 1 bytes put the cursor at 4. The first Backspace takes one byte, to 3, the second
  // takes the pair, to 1.
  Type(*field, "A中B");
  ASSERT_EQ(field->Cursor(), 4);
  field->HandleKey(Key::Backspace);
  EXPECT_STREQ(field->GetText(), "A中");
  EXPECT_EQ(field->Cursor(), 3);
  field->HandleKey(Key::Backspace);
  EXPECT_STREQ(field->GetText(), "A");
  EXPECT_EQ(field->Cursor(), 1);
  // The whole width is compared, so a half character left behind on the screen would show up.
  EXPECT_EQ(RowText(kX, kY, 8), "A       ");
  const CursorSeen c = Cursor();
  EXPECT_EQ(c.column, kColumn + 1);
  EXPECT_EQ(c.start, 16);
}

TEST_F(FieldsTest, RightAndLeftStepOverChineseWithAWideCursor) {
  auto field = ActiveText(8, "中文");
  EXPECT_EQ(Cursor().start, 32);  // 中 under the cursor at the start
  field->HandleKey(Key::Right);
  EXPECT_EQ(field->Cursor(), 2);
  CursorSeen c = Cursor();
  EXPECT_EQ(c.row, kRow);
  EXPECT_EQ(c.column, kColumn + 2);
  EXPECT_EQ(c.start, 32);
  field->HandleKey(Key::Right);
  EXPECT_EQ(field->Cursor(), 4);
  // Past the last character nothing lies under the cursor, so it is narrow again.
  EXPECT_EQ(Cursor().start, 16);
  field->HandleKey(Key::Right);  // at the end: stays
  EXPECT_EQ(field->Cursor(), 4);
  field->HandleKey(Key::Left);
  EXPECT_EQ(field->Cursor(), 2);
  EXPECT_EQ(Cursor().start, 32);
}

TEST_F(FieldsTest, InsertInTheMiddleMovesTheRestRight) {
  auto field = ActiveText(8, "AC");
  field->HandleKey(Key::Right);
  Type(*field, "中");
  EXPECT_STREQ(field->GetText(), "A中C");
  EXPECT_EQ(field->Cursor(), 3);
  // C has moved from position 1 to 3 and is now under the cursor, hence the narrow shape.
  EXPECT_EQ(Cursor().start, 16);
  EXPECT_EQ(RowText(kX, kY, 8), U8(u8"A中C    "));
}

TEST_F(FieldsTest, DelRemovesTheCharacterUnderTheCursor) {
  auto field = ActiveText(6, "中文A");
  field->HandleKey(Key::Del);
  EXPECT_STREQ(field->GetText(), "文A");
  EXPECT_EQ(field->Cursor(), 0);
  EXPECT_EQ(Cursor().start, 32);  // now 文 is under it
  EXPECT_EQ(RowText(kX, kY, 6), U8(u8"文A   "));
  // The text is now 3 bytes long: the first step goes over the pair, from 0 to 2, the second over
  // A to the end at 3.
  field->HandleKey(Key::Right);
  field->HandleKey(Key::Right);
  field->HandleKey(Key::Del);  // at the end: nothing
  EXPECT_STREQ(field->GetText(), "文A");
}

TEST_F(FieldsTest, TextFieldKeysForTheOwnerAndIgnoredKeys) {
  struct Case {
    KeyCode key;
    uint8_t result;
  };
  // The four keys with result 1 are the ones a text field passes on; the others must change
  // neither text nor cursor.
  const Case cases[] = {
      {Key::Enter, 1}, {Key::Esc, 1},  {Key::Up, 1},  {Key::Down, 1},
      {Key::Tab, 0},   {Key::Home, 0}, {Key::End, 0}, {Key::PgUp, 0},
      {Key::Ins, 0},   {Key::F4, 0},   {7, 0},        {0x4141, 0},  // not a GB2312 pair
  };
  // A fresh field for each key, because a key for the owner switches the cursor off and would
  // spoil the next case.
  for (const Case& c : cases) {
    auto field = ActiveText(6, "AB");
    EXPECT_EQ(field->HandleKey(c.key), c.result) << c.key;
    EXPECT_STREQ(field->GetText(), "AB") << c.key;
    // A key for the owner leaves the cursor off; an ignored one puts it back.
    EXPECT_EQ(Cursor().start, c.result == 1 ? 0 : 16) << c.key;
  }
}

TEST_F(FieldsTest, InactiveTextFieldGivesEveryKeyToTheOwnerAndShowsNoCursor) {
  auto field = TextFieldCreate(kX, kY, 6, 12, 1);
  field->SetText("AB");
  // An inactive text field answers 1 even for a printable character and does not store it. Number
  // and date fields differ: inactive, they answer 0 to Enter.
  EXPECT_EQ(field->HandleKey('C'), 1);
  EXPECT_STREQ(field->GetText(), "AB");
  EXPECT_EQ(Cursor().start, 0);
  field->Activate();
  EXPECT_EQ(Cursor().start, 16);
  field->Deactivate();
  EXPECT_EQ(Cursor().start, 0);
  EXPECT_EQ(ScreenTextReadout().find("cursor"), std::string::npos);
}

TEST_F(FieldsTest, FillingAnotherFieldLeavesTheActiveFieldsCursor) {
  auto active = ActiveText(6, "AB");
  auto text = TextFieldCreate(kX, kY + 18, 6, 12, 1);
  auto date = DateFieldCreate(kX, kY + 36, 12, 1);
  // Neither of these two fields is active, so filling or resetting them must not move the one
  // cursor of the screen.
  text->SetText("CD");
  text->Reset();
  date->SetText("1996.05.17");
  const CursorSeen c = Cursor();
  EXPECT_EQ(c.row, kRow);
  EXPECT_EQ(c.column, kColumn);
  EXPECT_EQ(c.start, 16);
}

TEST_F(FieldsTest, SetTextCutsAtWholeCharactersWithinTheField) {
  struct Case {
    const char* given;
    const char* kept;
    const char8_t* shown;
  };
  // The field holds 5 bytes. A text of 6 that ends in a pair is cut to 4, not 5, since half a pair
  // would be left otherwise; the free cell is shown blank.
  const Case cases[] = {
      {"ABCDEFG", "ABCDE", u8"ABCDE"},
      {"ABCD中", "ABCD", u8"ABCD "},  // the pair at the edge is
                                      // left out whole
      {"中文字", "中文", u8"中文 "},
      {"中", "中", u8"中   "},
      {"", "", u8"     "},
  };
  for (const Case& c : cases) {
    auto field = ActiveText(5, c.given);
    EXPECT_STREQ(field->GetText(), c.kept) << c.kept;
    EXPECT_EQ(field->Cursor(), 0);
    EXPECT_EQ(RowText(kX, kY, 5), U8(c.shown)) << c.kept;
  }
}

TEST_F(FieldsTest, ResetEmptiesTheField) {
  auto field = ActiveText(4, "中A");
  // Moves the cursor to 2 first, so that its return to 0 is the work of Reset.
  field->HandleKey(Key::Right);
  field->Reset();
  EXPECT_STREQ(field->GetText(), "");
  EXPECT_EQ(field->Cursor(), 0);
  EXPECT_EQ(Cursor().start, 16);
  EXPECT_EQ(RowText(kX, kY, 4), "    ");
}

TEST_F(FieldsTest, FieldIsPlacedOnTheCellGrid) {
  // Both coordinates are rounded down: 85 to 10 * 8 and 80 to 4 * 18.
  auto field = TextFieldCreate(85, 80, 3, 12, 2);  // to (80, 72)
  field->SetText("AB");
  field->Activate();
  field->HandleKey(Key::Right);
  const ShownRun run = RunAt(80, 72);
  EXPECT_EQ(run.text, "AB ");
  EXPECT_EQ(run.fg, "12");
  EXPECT_EQ(run.bg, "2");
  const CursorSeen c = Cursor();
  EXPECT_EQ(c.row, 4);
  EXPECT_EQ(c.column, 11);
}

TEST_F(FieldsTest, FieldWithoutItsBufferStaysUndrawnAndHarmless) {
  FailNothrowAllocation(1);  // the object is had, its buffer not
  auto field = TextFieldCreate(kX, kY, 5, 12, 1);
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->Valid());
  field->SetText("AB");
  field->Activate();
  // Activate has no effect without a buffer: the key is answered as by an inactive text field.
  EXPECT_EQ(field->HandleKey('C'), 1);
  EXPECT_STREQ(field->GetText(), "");
  EXPECT_EQ(ScreenTextReadout(), "");

  FailNothrowAllocation(1);
  auto number = NumberFieldCreate(kX, kY, 5, 12, 1);
  ASSERT_NE(number, nullptr);
  EXPECT_FALSE(number->Valid());
  EXPECT_EQ(ScreenTextReadout(), "");

  // Now the object itself cannot be had, and the create function returns null. A caller thus has
  // two failures to tell apart: no field at all, and a field that is not Valid.
  FailNothrowAllocation(0);
  EXPECT_EQ(DateFieldCreate(kX, kY, 12, 1), nullptr);
}

// ---------------------------------------------------------- number field

TEST_F(FieldsTest, NumberFieldTakesDigitsAndConditionSignsOnly) {
  struct Case {
    const char* typed;
    const char* kept;
  };
  const Case cases[] = {
      {">=100", ">=100"},
      {"1.5", "1.5"},
      {"a1b2", "12"},
      {"中5文", "5"},
      {"-3|+4", "-3|+4"},
      {"!#%&<> ", "!#%&<> "},
      {"12345678901", "123456789"},  // full at maxLen
  };
  for (const Case& c : cases) {
    auto field = NumberFieldCreate(kX, kY, 9, 12, 1);
    field->Activate();
    // Refused characters give 0 as well, such as the letters and the digits beyond the ninth, so
    // the owner never gets them.
    EXPECT_EQ(Type(*field, c.typed), 0) << c.typed;
    EXPECT_STREQ(field->GetText(), c.kept) << c.typed;
    EXPECT_EQ(RowText(kX, kY, 9).substr(0, std::string(c.kept).size()), c.kept);
  }
}

TEST_F(FieldsTest, NumberFieldGivesOnlyEnterToTheOwner) {
  auto field = NumberFieldCreate(kX, kY, 6, 12, 1);
  EXPECT_EQ(field->HandleKey(Key::Enter), 0);  // inactive
  field->Activate();
  // Unlike the text field, the number field keeps Esc, Up and Down to itself; its owner cannot
  // count on seeing them.
  for (KeyCode key : {Key::Esc, Key::Up, Key::Down, Key::Tab, Key::Home})
    EXPECT_EQ(field->HandleKey(key), 0) << key;
  EXPECT_EQ(field->HandleKey(Key::Enter), 1);
  EXPECT_EQ(Cursor().start, 0);
}

TEST_F(FieldsTest, NumberFieldEditsOneByteAtATime) {
  auto field = NumberFieldCreate(kX, kY, 6, 12, 1);
  field->Activate();
  Type(*field, "1234");
  // From 4 the cursor goes to 3, Backspace removes the 3 and leaves it at 2, and Del then removes
  // the 4 under it.
  field->HandleKey(Key::Left);
  field->HandleKey(Key::Backspace);
  EXPECT_STREQ(field->GetText(), "124");
  EXPECT_EQ(field->Cursor(), 2);
  field->HandleKey(Key::Del);
  EXPECT_STREQ(field->GetText(), "12");
  EXPECT_EQ(RowText(kX, kY, 6), "12    ");
  const CursorSeen c = Cursor();
  EXPECT_EQ(c.column, kColumn + 2);
  EXPECT_EQ(c.start, 16);
}

// ------------------------------------------------------------ date field

TEST_F(FieldsTest, DateFieldClampsImpossibleMonthsAndDays) {
  struct Case {
    const char* given;
    const char* shown;
  };
  // A month of 0 or above 12 becomes 12, and a day of 0 or beyond the month's end becomes its last
  // day. The month has to be settled first, as the day's limit depends on it: 1995.00.00 turns
  // into month 12, then day 31. A short text is completed from 0000.00.00, so 1995 takes the same
  // path.
  const Case cases[] = {
      {"1996.02.30", "1996.02.29"}, {"1995.02.29", "1995.02.28"}, {"1995.13.05", "1995.12.05"},
      {"1995.04.31", "1995.04.30"}, {"1900.02.29", "1900.02.29"},  // every fourth year leaps
      {"1995.06.31", "1995.06.30"}, {"1995.01.31", "1995.01.31"}, {"1996.02.31", "1996.02.29"},
      {"1995.00.00", "1995.12.31"}, {"1995.02.00", "1995.02.28"}, {"1995.04.99", "1995.04.30"},
      {"1995", "1995.12.31"},  // the rest is the initial text
  };
  for (const Case& c : cases) {
    auto field = DateFieldCreate(kX, kY, 12, 1);
    field->SetText(c.given);
    EXPECT_EQ(RunAt(kX, kY).text, c.shown) << c.given;
    EXPECT_STREQ(field->GetText(), c.shown) << c.given;
  }
}

TEST_F(FieldsTest, TypingADateSkipsTheDots) {
  auto field = DateFieldCreate(kX, kY, 12, 1);
  EXPECT_EQ(RunAt(kX, kY).text, "0000.00.00");
  field->Activate();
  // The eight digits go to positions 0 to 3, 5, 6, 8 and 9; 4 and 7 hold the dots. After the last
  // digit the cursor has nowhere further to go and stays on 9.
  EXPECT_EQ(Type(*field, "19950609"), 0);
  EXPECT_EQ(field->Position(), 9);
  EXPECT_EQ(Cursor().column, kColumn + 9);
  EXPECT_EQ(RowText(kX, kY, 10), "1995.06.09");
  Type(*field, "8");  // the last position is overwritten, the cursor stays
  EXPECT_EQ(field->Position(), 9);
  EXPECT_STREQ(field->GetText(), "1995.06.08");
}

TEST_F(FieldsTest, DateFieldCursorMovesOverTheDots) {
  auto field = DateFieldCreate(kX, kY, 12, 1);
  field->Activate();
  // The steps follow one another on the same field, so each position depends on the one before.
  // Right goes from 3 to 5 and from 6 to 8, Left the same way back, and at either end the cursor
  // stays.
  const std::vector<std::pair<KeyCode, uint16_t>> steps = {
      {Key::Left, 0},  {Key::Right, 1}, {Key::Right, 2}, {Key::Right, 3}, {Key::Right, 5},
      {Key::Right, 6}, {Key::Right, 8}, {Key::Right, 9}, {Key::Right, 9}, {Key::Left, 8},
      {Key::Left, 6},  {Key::Left, 5},  {Key::Left, 3},  {Key::Left, 2},
  };
  for (auto [key, position] : steps) {
    EXPECT_EQ(field->HandleKey(key), 0);
    EXPECT_EQ(field->Position(), position);
    EXPECT_EQ(Cursor().column, kColumn + position);
  }
}

TEST_F(FieldsTest, EnterChecksTheTypedDateAndEndsTheEditing) {
  auto field = DateFieldCreate(kX, kY, 12, 1);
  EXPECT_EQ(field->HandleKey(Key::Enter), 0);  // inactive
  field->Activate();
  // 1995 is no leap year, so Enter turns day 30 of February into 28.
  Type(*field, "19950230");
  EXPECT_EQ(field->HandleKey('a'), 0);  // ignored
  EXPECT_EQ(field->HandleKey(Key::Enter), 1);
  EXPECT_EQ(RunAt(kX, kY).text, "1995.02.28");
  EXPECT_EQ(Cursor().start, 0);
}

TEST_F(FieldsTest, DateResetKeepsTheDateAndGoesBackToTheStart) {
  auto field = DateFieldCreate(kX, kY, 12, 1);
  field->SetText("1996.05.17");
  field->Activate();
  field->HandleKey(Key::Right);
  // For a date, Reset only moves the cursor from 1 back to 0, whereas a text field also loses its
  // text.
  field->Reset();
  EXPECT_EQ(field->Position(), 0);
  EXPECT_EQ(Cursor().column, kColumn);
  EXPECT_STREQ(field->GetText(), "1996.05.17");
}

TEST_F(FieldsTest, FieldsReportNoSelectedValue) {
  auto text = TextFieldCreate(kX, kY, 4, 12, 1);
  auto number = NumberFieldCreate(kX, kY + 18, 4, 12, 1);
  auto date = DateFieldCreate(kX, kY + 36, 12, 1);
  // The list only borrows the pointers; the three fields stay owned by the variables above. A
  // field has no entries to choose from, and -1 says so through the common base.
  for (FieldControl* field : std::vector<FieldControl*>{text.get(), number.get(), date.get()})
    EXPECT_EQ(field->SelectedValue(), -1);
}

}  // namespace
}  // namespace qh::test
