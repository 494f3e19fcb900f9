// The condition rows on the screen: entering a condition twice, clearing
// it, the date row's default range, F5's taking of what was typed, and
// what the rows draw.
#include <gtest/gtest.h>

#include <string>

#include "controls/ControlTestSupport.h"
#include "query/ConditionRow.h"
#include "screen/ScreenFixture.h"

namespace qh {
namespace {

using test::KeysOf;

// Drives text, number and date condition rows inside one shown window, over a scripted machine
// whose key queue, tones and clock the tests set or read. A row is filled either by OpenEditor
// followed by EditKey calls, or at once by FromText; both can leave it marked active, and Parse
// then checks the condition. EditKey answers 1 while the row wants more keys and 0 when entry is
// finished. Alerts are observed only as growth in the count of recorded tones, so tests note the
// count before the step they judge.
class ConditionRowTest : public test::ScreenTest {
 protected:
  ConditionRowTest() { WindowShow(&window); }
  // Runs before the base fixture is destroyed, so the window is hidden while the machine still
  // exists.
  ~ConditionRowTest() override { WindowHide(&window); }
  void Type(ConditionRow& row, const std::string& text) {
    for (KeyCode key : KeysOf(text)) EXPECT_EQ(row.EditKey(key), 1);
  }
  size_t Tones() const { return machine.tones->tones.size(); }

  ScreenWindow window{0x09, 0, 144, 50, 496, 370, 7, nullptr};
};

TEST_F(ConditionRowTest, EnterTwiceKeepsTheNewTextAndSoundsTheAlertTheSecondTime) {
  TextConditionRow row(&window, 0, "客户名称");
  EXPECT_STREQ(row.Label(), "  客户名称: ");
  row.OpenEditor(0);
  Type(row, "北京");
  EXPECT_EQ(row.EditKey(Key::Enter), 0);
  EXPECT_TRUE(row.IsActive());
  // The two-byte mark takes the place of the two leading blanks, so the label keeps its width.
  EXPECT_STREQ(row.Label(), "\xA5\xFA客户名称: ");
  const size_t tones = Tones();
  row.OpenEditor(0);
  Type(row, "市");
  EXPECT_EQ(row.EditKey(Key::Enter), 0);
  EXPECT_STREQ(row.ConditionText(), "市北京") << "typed at the start of the text";
  EXPECT_GT(Tones(), tones) << "already marked";
}

TEST_F(ConditionRowTest, ClearingAnUnmarkedRowOnlySoundsTheAlert) {
  NumberConditionRow row(&window, 0, "金额");
  row.ClearCondition();
  EXPECT_GT(Tones(), 0u);
  EXPECT_FALSE(row.IsActive());
  // The first character is the mark, 1 for active; the rest is the condition, here >5.
  row.FromText("1>5");
  ASSERT_TRUE(row.IsActive());
  const size_t tones = Tones();
  row.ClearCondition();
  row.Reset();
  EXPECT_EQ(Tones(), tones);
  EXPECT_FALSE(row.IsActive());
  EXPECT_STREQ(row.ConditionText(), "");
}

TEST_F(ConditionRowTest, TakingTheEditorsTextMarksTheRowOnlyWhenSomethingWasTyped) {
  TextConditionRow text(&window, 0, "客户名称");
  text.OpenEditor(0);
  text.TakeEditorText();
  EXPECT_FALSE(text.IsActive()) << "nothing typed";
  Type(text, "北京");
  text.TakeEditorText();
  EXPECT_TRUE(text.IsActive());
  EXPECT_STREQ(text.ConditionText(), "北京");
  EXPECT_EQ(Tones(), 0u);

  DateConditionRow date(&window, 1, "签定时间");
  date.OpenEditor(1);
  date.TakeEditorText();
  EXPECT_FALSE(date.IsActive()) << "the default range untouched";
  // A single key is enough for the range to count as typed.
  date.EditKey('2');
  date.TakeEditorText();
  EXPECT_TRUE(date.IsActive());
}

TEST_F(ConditionRowTest, DateRowStartsAYearBackFromTodayAndChecksItsRange) {
  struct Case {
    DateTime today;
    const char* from;
    const char* to;
    ErrorCode parse;
  };
  // A year back from 29 February 1996 gives 1995.02.29, a day that does not exist, so the
  // untouched default range fails to parse.
  const Case cases[] = {{{1996, 3, 5}, "1995.03.05", "1996.03.05", 0},
                        {{1996, 2, 29}, "1995.02.29", "1996.02.29", EngineError::InvalidDate}};
  for (const Case& c : cases) {
    machine.fixedClock->now = c.today;
    DateConditionRow row(&window, 0, "签定时间");
    EXPECT_STREQ(row.FromDateText(), c.from);
    EXPECT_STREQ(row.ToDateText(), c.to);
    // Queued before Parse, so that the wait for a key on failure finds its answer.
    if (c.parse != 0) machine.queue->Push(Key::Enter);
    EXPECT_EQ(row.Parse(), c.parse == 0 ? 0 : 1);
  }
  DateConditionRow row(&window, 0, "签定时间");
  // The mark, then two dates of ten characters each with nothing between them.
  row.FromText("11996.05.171996.05.17");
  EXPECT_EQ(row.Parse(), 0) << "one day";
  EXPECT_FALSE(MeetsDate(row.Compiled(), 729000));
  row.FromText("11996.05.181996.05.17");
  machine.queue->Push(Key::Enter);
  EXPECT_EQ(row.Parse(), 1);
}

TEST_F(ConditionRowTest, DateEntryTakesTheFromDateThenTheToDate) {
  DateConditionRow row(&window, 0, "签定时间");
  row.OpenEditor(0);
  for (KeyCode key : KeysOf("19950101")) EXPECT_EQ(row.EditKey(key), 1);
  // Enter on the first date stores it but leaves the row unmarked; only the second Enter marks it.
  EXPECT_EQ(row.EditKey(Key::Enter), 1) << "on to the second date";
  EXPECT_STREQ(row.FromDateText(), "1995.01.01");
  EXPECT_FALSE(row.IsActive());
  for (KeyCode key : KeysOf("19951231")) EXPECT_EQ(row.EditKey(key), 1);
  EXPECT_EQ(row.EditKey(Key::Enter), 0);
  EXPECT_STREQ(row.ToDateText(), "1995.12.31");
  EXPECT_TRUE(row.IsActive());
  EXPECT_FALSE(row.IsEditing());
}

TEST_F(ConditionRowTest, RowsDrawTheirLabelAndCondition) {
  TextConditionRow text(&window, 0, "客户名称");
  // The closing 0 asks for a fuzzy match and is not part of the text drawn.
  text.FromText("1北京0");
  text.DrawRow(0);
  DateConditionRow date(&window, 1, "签定时间");
  date.DrawRow(1);
  // Row r at window y (r + 1) * 18 - 4, the window's text 8 pixels inside.
  const std::string first = test::RowText(152, 72, 40);
  // With the window at 144, 50, row 0 is read at x 144 + 8 = 152 and y 50 + 8 + 14 = 72; row 1 is
  // 18 lower, at 90.
  EXPECT_NE(first.find(test::U8(u8"客户名称: 北京")), std::string::npos) << first;
  const std::string second = test::RowText(152, 90, 40);
  EXPECT_NE(second.find(test::U8(u8"签定时间: 1995.05.17")), std::string::npos) << second;
  EXPECT_NE(second.find("1996.05.17"), std::string::npos) << second;
}

}  // namespace
}  // namespace qh
