// The period arithmetic of statistics: the time units a period can have,
// the end of a period from its start, and a year split into its months or
// quarters with their row labels.
#pragma once
#include <cstdint>

#include "platform/Types.h"
#include "store/TableStore.h"

namespace qh {

// A statistics period: from start up to, not including, end.
struct StatisticsPeriod {
  EngineDate start = 0;
  EngineDate end = 0;
  bool Contains(EngineDate date) const { return start <= date && date < end; }
};

namespace TimeUnit {
constexpr int16_t Day = 0, Week = 1, HalfMonth = 2, Month = 3, Quarter = 4, HalfYear = 5, Year = 6,
                  None = 7;
}
constexpr int kTimeUnitCount = 7;

// The items of the unit list, in code order ("按每天  统计" ...), and of the
// year-part list ("按每年度月份统计", "按每年度季度统计").
extern const char* const kTimeUnitItems[kTimeUnitCount];
extern const char* const kYearPartItems[2];
// Room for the longest item and its terminating zero.
constexpr int kUnitCaptionSize = 17;
// The unit phrase of a unit caption: its text from the fifth byte on.
const char* UnitPhrase(const char* unitCaption);

// Sets period.end from period.start for the unit: a day or a week later;
// half a month: 15 days from a day up to the 15th, else the first day of
// the next month; a month, quarter, half year or year: the same day that
// many months on, or, when that month is too short for the day, the first
// day of the month after it. Unit 7 leaves the period. An engine error
// for a start that is no date.
ErrorCode PeriodEnd(int16_t unit, StatisticsPeriod& period);

constexpr int kRowNameSize = 50;
// Splits the year that periods[0].start opens (1 January) into 12 months
// or 4 quarters, each ending where the next begins and the last on
// 1 January of the next year; with rowNames, row i gets "第" + (i + 1) +
// "月份" or "季度". 33 for parts other than 12 and 4; an engine error for a
// start that is no date.
ErrorCode BuildYearPeriods(int16_t parts, StatisticsPeriod* periods,
                           char (*rowNames)[kRowNameSize]);

}  // namespace qh
