// What the statistics offer once the result table is written: the result
// menu (browse or print the result table as a boxed report, with the
// period headings when there is a comparison, or show it as a chart) and
// the chart menu of pie, line and bar charts of the first content field.
#pragma once
#include <cstdint>

#include "reports/TableReport.h"
#include "screen/Window.h"
#include "statistics/StatisticsComputation.h"

namespace qh {

class StatisticsOutput {
 public:
  // name: the report title; headings: the three heading lines, used when
  // the request compares.
  StatisticsOutput(const StatisticsRequest& request, const StatisticsResults& results,
                   const char* name, ReportHeadings headings);

  // The result menu until Esc or "退    出"; then the result table is
  // deleted: 0, or 1 after its engine error was shown.
  uint8_t ShowResults();
  // The chart menu until Esc or "退    出".
  void ChartMenu();

 private:
  void DrawChart(ScreenWindow* chartWindow, int16_t kind);

  const StatisticsRequest& request_;
  const StatisticsResults& results_;
  const char* name_;
  ReportHeadings headings_;
};

}  // namespace qh
