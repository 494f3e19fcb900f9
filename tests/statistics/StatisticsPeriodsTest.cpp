/*
 * Checks how statistics periods are laid out on the calendar. A period is a start day and an end
 * day, and the end is the first day after it, so neighbouring periods share that date. The tests
 * set a start, let PeriodEnd or BuildYearPeriods fill in the rest, and compare the result with
 * calendar dates. The last test covers the phrases shown for a unit or a part of the year.
 */
#include "statistics/StatisticsPeriods.h"

#include <gtest/gtest.h>

#include <string>

namespace qh::test {
namespace {

// A date that cannot be encoded is reported with EXPECT_EQ, because the ASSERT macros return
// without a value and cannot stand in a function that returns one.
EngineDate Date(int year, int month, int day) {
  EngineDate date = 0;
  EXPECT_EQ(DateEncode(static_cast<int16_t>(month), static_cast<int16_t>(day),
                       static_cast<int16_t>(year), &date),
            0);
  return date;
}

struct EndCase {
  int16_t unit;
  int startYear, startMonth, startDay;
  int endYear, endMonth, endDay;
};

TEST(StatisticsPeriodsTest, APeriodEndsOneUnitAfterTheDayItStarts) {
  // Half months starting by the 15th run 15 days here (1 to 16 March, 15 to 30 March), and later
  // ones end on the first of the next month. A month from 31 March would end on 31 April, so it
  // ends on 1 May.
  const EndCase cases[] = {
      {TimeUnit::Day, 2026, 12, 31, 2027, 1, 1},
      {TimeUnit::Week, 2026, 2, 25, 2026, 3, 4},
      {TimeUnit::HalfMonth, 2026, 3, 16, 2026, 4, 1},
      {TimeUnit::HalfMonth, 2026, 3, 1, 2026, 3, 16},
      {TimeUnit::HalfMonth, 2026, 4, 16, 2026, 5, 1},
      {TimeUnit::HalfMonth, 2026, 3, 15, 2026, 3, 30},
      // From the 16th of February the half month ends with the month.
      {TimeUnit::HalfMonth, 2026, 2, 16, 2026, 3, 1},
      {TimeUnit::HalfMonth, 2024, 2, 16, 2024, 3, 1},
      {TimeUnit::HalfMonth, 2026, 12, 20, 2027, 1, 1},
      {TimeUnit::Month, 2026, 3, 5, 2026, 4, 5},
      {TimeUnit::Month, 2026, 12, 5, 2027, 1, 5},
      {TimeUnit::Quarter, 2026, 11, 30, 2027, 3, 1},  // 30 February: 1 March
      {TimeUnit::HalfYear, 2026, 7, 1, 2027, 1, 1},
      {TimeUnit::Year, 2026, 6, 15, 2027, 6, 15},
      // An end day the month lacks: the period takes in that whole month.
      {TimeUnit::Month, 2026, 1, 31, 2026, 3, 1},
      {TimeUnit::Month, 2024, 1, 31, 2024, 3, 1},
      {TimeUnit::Month, 2026, 3, 31, 2026, 5, 1},
      {TimeUnit::Year, 2024, 2, 29, 2025, 3, 1},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "unit " << c.unit << " from " << c.startYear << "."
                                    << c.startMonth << "." << c.startDay);
    StatisticsPeriod period{Date(c.startYear, c.startMonth, c.startDay), 0};
    const EngineDate start = period.start;
    ASSERT_EQ(PeriodEnd(c.unit, period), 0);
    EXPECT_EQ(period.start, start);
    int16_t month = 0, day = 0, year = 0;
    ASSERT_EQ(DateDecode(period.end, &month, &day, &year), 0);
    // Year, month and day are packed into one number, such as 20270301, so that a failure shows
    // the whole date.
    EXPECT_EQ(year * 10000 + month * 100 + day, c.endYear * 10000 + c.endMonth * 100 + c.endDay);
  }
}

TEST(StatisticsPeriodsTest, NoUnitLeavesThePeriodAndAStartThatIsNoDateIsAnError) {
  // Day 0 is no date, and the end of 1 is a marker that shows whether PeriodEnd wrote to it.
  // Without a unit the start is not even checked, so the same period passes first and fails with
  // Month.
  StatisticsPeriod period{0, 1};
  EXPECT_EQ(PeriodEnd(TimeUnit::None, period), 0);
  EXPECT_EQ(period.end, 1);
  EXPECT_EQ(PeriodEnd(TimeUnit::Month, period), EngineError::InvalidDate);
}

TEST(StatisticsPeriodsTest, AYearSplitsIntoMonthsOrQuartersThatMeetWithTheirLabels) {
  for (int16_t parts : {int16_t{12}, int16_t{4}}) {
    SCOPED_TRACE(parts);
    StatisticsPeriod periods[12];
    char names[12][kRowNameSize] = {};
    // The caller sets just the first start; BuildYearPeriods derives the other starts and all the
    // ends from it.
    periods[0].start = Date(2024, 1, 1);
    ASSERT_EQ(BuildYearPeriods(parts, periods, names), 0);
    // Months per part: with 4 parts the step is 3, so part 1 runs from 1 April to 1 July and the
    // last one ends on 1 January 2025.
    const int step = 12 / parts;
    for (int i = 0; i < parts; ++i) {
      EXPECT_EQ(periods[i].start, Date(2024, 1 + i * step, 1)) << i;
      EXPECT_EQ(periods[i].end,
                i + 1 < parts ? Date(2024, 1 + (i + 1) * step, 1) : Date(2025, 1, 1))
          << i;
    }
    EXPECT_STREQ(names[0], parts == 12 ? "第1月份" : "第1季度");
    EXPECT_STREQ(names[parts - 1], parts == 12 ? "第12月份" : "第4季度");
  }
  StatisticsPeriod compare[12];
  compare[0].start = Date(2023, 1, 1);
  // Null in place of the label array asks for the periods alone.
  ASSERT_EQ(BuildYearPeriods(4, compare, nullptr), 0);
  EXPECT_EQ(compare[3].end, Date(2024, 1, 1));
  EXPECT_EQ(BuildYearPeriods(3, compare, nullptr), EngineError::InvalidParameter);
}

TEST(StatisticsPeriodsTest, TheUnitPhraseFollowsTheTwoLeadingCharacters) {
  EXPECT_STREQ(UnitPhrase(kTimeUnitItems[TimeUnit::Week]), "周  统计");
  EXPECT_STREQ(UnitPhrase(kYearPartItems[0]), "年度月份统计");
  EXPECT_EQ(std::string(UnitPhrase("")), "");
}

}  // namespace
}  // namespace qh::test
