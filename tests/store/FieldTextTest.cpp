// Field values as shown text: numbers fitted to their room, the typed and
// the list forms of dates, and every blank shown as an empty text.
#include <gtest/gtest.h>

#include <string>

#include "store/FieldText.h"
#include "store/TableStoreTestSupport.h"
#include "store/TableWithBuffer.h"

namespace qh::test {
namespace {

TEST(FieldTextTest, ValueTextsAndDates) {
  struct NumberCase {
    double value;
    size_t size;
    const char* text;
  };
  // Ten significant digits at most, fewer when the text must fit its field.
  for (const NumberCase& c :
       {NumberCase{2.5, 11, "2.5"}, NumberCase{10, 11, "10"}, NumberCase{-0.0, 11, "0"},
        NumberCase{1.0 / 3, 16, "0.3333333333"}, NumberCase{1.0 / 3, 11, "0.33333333"},
        NumberCase{-1.0 / 3, 11, "-0.3333333"}, NumberCase{1234567890, 11, "1234567890"},
        NumberCase{BlankNumber(), 11, ""}}) {
    // The size passed on includes the closing NUL: in 11 bytes a third gets ten characters,
    // "0.33333333", and the minus sign costs its negative one more digit. With 16 bytes the limit
    // of ten significant digits applies instead.
    char number[16];
    FormatNumberText(c.value, number, c.size);
    EXPECT_STREQ(number, c.text) << c.value << " in " << c.size;
  }
  // Ten characters of a typed date and the closing NUL fill this exactly.
  char text[11];
  EngineDate date = 0;
  ASSERT_EQ(EncodeDateText("1996.03.05", &date), 0);
  FormatDateText(date, text, sizeof text);
  EXPECT_STREQ(text, "1996.03.05");
  ASSERT_EQ(EncodeDateText("0096.12.31", &date), 0);
  FormatDateText(date, text, sizeof text);
  EXPECT_STREQ(text, "1996.12.31") << "a year below 100 is in the 1900s";
  EXPECT_EQ(EncodeDateText("1995.02.29", &date), EngineError::InvalidDate);
  // The buffer still holds the previous date here, so the blank date has to clear it.
  FormatDateText(kBlankDate, text, sizeof text);
  EXPECT_STREQ(text, "");
}

TEST(FieldTextTest, ListDatesHaveNoLeadingZeros) {
  EngineDate date = 0;
  ASSERT_EQ(EncodeDateText("2026.01.05", &date), 0);
  char text[16];
  FormatListDateText(date, text, sizeof text);
  EXPECT_STREQ(text, "2026.1.5");
  FormatListDateText(kBlankDate, text, sizeof text);
  EXPECT_STREQ(text, "");
  FormatShortText(kBlankShort, text, sizeof text);
  EXPECT_STREQ(text, "");
  FormatShortText(-12, text, sizeof text);
  EXPECT_STREQ(text, "-12");
}

class FieldShownTextTest : public EngineTest {};

TEST_F(FieldShownTextTest, EveryTypeAndItsBlank) {
  // One column for each kind of value that can be shown; the cases below refer to them by number,
  // counting from 1.
  Create("VALUES", {"Name", "Amount", "Money", "Signed", "Count"}, {"A8", "N", "$", "D", "S"});
  TableWithBuffer values;
  ASSERT_EQ(values.Open("VALUES"), 0);
  EngineDate date = 0;
  ASSERT_EQ(DateEncode(3, 5, 1996, &date), 0);
  const RecordHandle buffer = values.Buffer();
  ASSERT_EQ(RecordBufferClear(buffer), 0);
  ASSERT_EQ(FieldPutText(buffer, 1, "合同A"), 0);
  ASSERT_EQ(FieldPutNumber(buffer, 2, 2.5), 0);
  ASSERT_EQ(FieldPutNumber(buffer, 3, 1.0 / 3), 0);
  ASSERT_EQ(FieldPutDate(buffer, 4, date), 0);
  ASSERT_EQ(FieldPutShort(buffer, 5, 42), 0);
  ASSERT_EQ(RecordInsert(values.Table(), buffer), 0);
  // Clearing the buffer makes every field blank, so the second record inserted is blank
  // throughout.
  ASSERT_EQ(RecordBufferClear(buffer), 0);
  ASSERT_EQ(RecordInsert(values.Table(), buffer), 0);

  struct Case {
    uint16_t field;
    char type;
    DateForm dates;
    // This text is expected from the first record; the second record goes through the same cases
    // and must give an empty text each time. Field 4 appears twice to cover both date forms.
    const char* filled;
  } cases[] = {
      {1, 'A', DateForm::Typed, "合同A"},        {2, 'N', DateForm::Typed, "2.5"},
      {3, '$', DateForm::Typed, "0.3333333333"}, {4, 'D', DateForm::Typed, "1996.03.05"},
      {4, 'D', DateForm::List, "1996.3.5"},      {5, 'S', DateForm::Typed, "42"},
  };
  // The checks rely on the records coming back in the order they were inserted: the filled one
  // first, then the blank one.
  ASSERT_EQ(RecordFirst(values.Table()), 0);
  ASSERT_EQ(RecordGet(values.Table(), buffer), 0);
  for (const Case& c : cases) {
    char text[32];
    ASSERT_EQ(FieldGetShownText(buffer, c.field, c.type, text, sizeof text, c.dates), 0);
    EXPECT_STREQ(text, c.filled) << "field " << c.field;
  }
  ASSERT_EQ(RecordNext(values.Table()), 0);
  ASSERT_EQ(RecordGet(values.Table(), buffer), 0);
  for (const Case& c : cases) {
    // The "x" makes the check fail if a blank field leaves the caller's buffer untouched.
    char text[32] = "x";
    ASSERT_EQ(FieldGetShownText(buffer, c.field, c.type, text, sizeof text, c.dates), 0);
    EXPECT_STREQ(text, "") << "blank field " << c.field;
  }
  char text[8] = "x";
  // The table has five fields, so number 9 is an error, and the text must be emptied even then, so
  // that a caller who shows it regardless shows nothing stale.
  EXPECT_EQ(FieldGetShownText(buffer, 9, 'A', text, sizeof text), EngineError::InvalidFieldHandle);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(values.Close(), 0);
}

}  // namespace
}  // namespace qh::test
