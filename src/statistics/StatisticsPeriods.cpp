/*
 * Works out where statistics periods end and splits a year into adjoining months or quarters. An
 * end is the first day after the period, not its last day, so one period's end can serve as the
 * next one's start. Day and week steps add to the encoded date directly, while calendar steps
 * decode it, change month and year, and encode it again.
 */
#include "statistics/StatisticsPeriods.h"

#include <cstdio>

namespace qh {

// Captions here and in kYearPartItems must begin with the 4 bytes of 按每, which UnitPhrase skips.
const char* const kTimeUnitItems[kTimeUnitCount] = {
    "按每天  统计", "按每周  统计", "按每半月统计", "按每月  统计",
    "按每季  统计", "按每半年统计", "按每年  统计",
};
const char* const kYearPartItems[2] = {"按每年度月份统计", "按每年度季度统计"};

namespace {

// The first day of the month that follows month/year.
ErrorCode FirstOfNextMonth(int month, int year, EngineDate* date) {
  // December becomes month 0 of the next year, so that month + 1 gives January.
  if (month == 12) {
    month = 0;
    ++year;
  }
  return DateEncode(static_cast<int16_t>(month + 1), 1, static_cast<int16_t>(year), date);
}

// The same day `months` months on; a day the month lacks gives the first
// of the month after.
ErrorCode AddMonths(int months, int16_t month, int16_t day, int16_t year, EngineDate* end) {
  int m = month + months;
  int y = year;
  while (m > 12) {
    m -= 12;
    ++y;
  }
  // From 31 January, one month on is 31 February, which cannot be encoded, so the end becomes 1
  // March.
  if (DateEncode(static_cast<int16_t>(m), day, static_cast<int16_t>(y), end) == 0) return 0;
  return FirstOfNextMonth(m, y, end);
}

}  // namespace

// The result points into the caption and is no copy; a caption shorter than 4 bytes gives an empty
// text.
const char* UnitPhrase(const char* unitCaption) {
  for (int i = 0; i < 4; ++i) {
    if (unitCaption[i] == '\0') return unitCaption + i;
  }
  return unitCaption + 4;
}

ErrorCode PeriodEnd(int16_t unit, StatisticsPeriod& period) {
  // A unit out of range counts as success and leaves period.end untouched.
  if (unit < TimeUnit::Day || unit > TimeUnit::Year) return 0;
  int16_t month = 0, day = 0, year = 0;
  if (ErrorCode e = DateDecode(period.start, &month, &day, &year)) return e;
  switch (unit) {
    case TimeUnit::Day:
      period.end = period.start + 1;
      return 0;
    case TimeUnit::Week:
      period.end = period.start + 7;
      return 0;
    case TimeUnit::HalfMonth:
      // A start on the 10th ends on the 25th; from the 16th on, the end is the 1st of the next
      // month.
      if (day <= 15) {
        period.end = period.start + 15;
        return 0;
      }
      return FirstOfNextMonth(month, year, &period.end);
    case TimeUnit::Month:
      return AddMonths(1, month, day, year, &period.end);
    case TimeUnit::Quarter:
      return AddMonths(3, month, day, year, &period.end);
    case TimeUnit::HalfYear:
      return AddMonths(6, month, day, year, &period.end);
    default:
      return AddMonths(12, month, day, year, &period.end);
  }
}

// Takes only the year from periods[0].start, then overwrites that date with 1 January. The array
// must hold parts elements. Four parts give step 3 and starts in months 1, 4, 7 and 10.
ErrorCode BuildYearPeriods(int16_t parts, StatisticsPeriod* periods,
                           char (*rowNames)[kRowNameSize]) {
  if (parts != 12 && parts != 4) return EngineError::InvalidParameter;
  int16_t month = 0, day = 0, year = 0;
  if (ErrorCode e = DateDecode(periods[0].start, &month, &day, &year)) return e;
  const int step = 12 / parts;
  for (int i = 0; i < parts; ++i) {
    if (ErrorCode e = DateEncode(static_cast<int16_t>(1 + i * step), 1, year, &periods[i].start)) {
      return e;
    }
    if (i > 0) periods[i - 1].end = periods[i].start;
    if (rowNames) {
      std::snprintf(rowNames[i], kRowNameSize, parts == 12 ? "第%d月份" : "第%d季度", i + 1);
    }
  }
  return DateEncode(1, 1, static_cast<int16_t>(year + 1), &periods[parts - 1].end);
}

}  // namespace qh
