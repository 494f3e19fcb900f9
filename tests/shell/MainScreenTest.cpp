// The main screen's panels and captions, the title and the date line.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "ShellTestSupport.h"
#include "platform/Charset.h"
#include "screen/ScreenText.h"
#include "shell/MainScreen.h"

namespace qh {
namespace {

using test::RunAt;
using test::U8;

// Checks the date line, the weekday name and the drawn main screen by their results: the bytes
// written to a buffer, the text runs read back from the screen, and single pixels. The date comes
// from the test machine's fixed clock, so a test sets the clock before it formats or draws.
// Expected texts are UTF-8, and GB2312 output is converted before comparing.
struct DateCase {
  DateTime date;
  const char8_t* line;
};

class DateLineTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateLineTest, YearMonthDayAndWeekday) {
  test::TestMachine machine;
  machine.fixedClock->now = GetParam().date;
  // A Chinese character takes two bytes in GB2312: 8 digits, 2 blanks and 6 characters make 8 + 2
  // + 12 = 22 bytes, and the terminator makes 23.
  char buffer[23];
  // Filled with a non-zero byte, so that the length of 22 comes out only if FormatDateLine writes
  // the terminator itself.
  std::memset(buffer, 'X', sizeof buffer);
  FormatDateLine(buffer);
  EXPECT_EQ(Gb2312ToUtf8(buffer), U8(GetParam().line));
  EXPECT_EQ(std::strlen(buffer), 22u);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, DateLineTest,
    ::testing::Values(DateCase{{2026, 12, 22, 9, 0, 0}, u8"2026年12月22日  星期二"},
                      DateCase{{2027, 1, 1, 9, 0, 0}, u8"2027年01月01日  星期五"},
                      DateCase{{2026, 3, 1, 0, 0, 0}, u8"2026年03月01日  星期日"},
                      DateCase{{1996, 5, 17, 23, 59, 0}, u8"1996年05月17日  星期五"},
                      DateCase{{2024, 2, 29, 9, 0, 0}, u8"2024年02月29日  星期四"},
                      DateCase{{2026, 10, 31, 9, 0, 0}, u8"2026年10月31日  星期六"}),
    [](const auto& info) {
      // 22 December 2026 gives 20261222, so the test is named Day20261222.
      const DateTime& d = info.param.date;
      return "Day" + std::to_string(d.year * 10000 + d.month * 100 + d.day);
    });

TEST(WeekdayTest, ADateTheCalendarCannotConvertHasNoWeekdayName) {
  // Two blanks stand where the weekday's character would be, which keeps the name at its usual six
  // bytes.
  EXPECT_EQ(Gb2312ToUtf8(WeekdayName({INT_MAX, 12, INT_MAX, 0, 0, 0})), U8(u8"星期  "));
  EXPECT_EQ(Gb2312ToUtf8(WeekdayName({2026, 12, 21, 0, 0, 0})), U8(u8"星期一"));
}

TEST(MainScreenTest, PanelsCaptionsTitleAndDate) {
  test::TestMachine machine;
  machine.fixedClock->now = {2026, 12, 22, 9, 0, 0};
  ResetScreen();
  DrawMainScreen();
  DrawTitleAndDate();
  const auto runs = test::ParseReadout(ScreenTextReadout());
  const auto status = RunAt(runs, 32, 62);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->text, U8(u8"系统状态"));
  EXPECT_EQ(status->fg, 0);
  EXPECT_EQ(status->bg, 7);
  const auto prompt = RunAt(runs, 32, 128);
  ASSERT_TRUE(prompt.has_value());
  EXPECT_EQ(prompt->text, U8(u8"提示信息"));
  const auto title = RunAt(runs, 128, 5);
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(title->text, U8(u8"启衡商务管理系统【销售合同管理子系统】"));
  EXPECT_EQ(title->fg, 0);
  EXPECT_EQ(title->bg, -1);
  const auto date = RunAt(runs, 432, 5);
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(date->text, U8(u8"2026年12月22日  星期二"));
  EXPECT_EQ(date->fg, 12);
  EXPECT_EQ(date->bg, 7);
  // Raised panels: grey inside, white top edge; rows 450-479 untouched.
  const Framebuffer& s = machine.screen;
  EXPECT_EQ(s.At(300, 200), 7);
  EXPECT_EQ(s.At(70, 300), 7);
  EXPECT_EQ(s.At(300, 420), 15);
  EXPECT_EQ(s.At(300, 465), 0);
}

}  // namespace
}  // namespace qh
