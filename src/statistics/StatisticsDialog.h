// The statistics dialog ("统计器对话窗口"): the request built step by step,
// grouping field, content fields, time unit or year part, then the period
// and the comparison period, each step in its own list or entry window; and
// its variant for a saved request, which shows the request and asks only
// the dates. Esc at any step gives the whole request up.
#pragma once
#include <cstdint>

#include "controls/FieldCaptionList.h"
#include "screen/Window.h"
#include "statistics/StatisticsComputation.h"

namespace qh {

class StatisticsDialog {
 public:
  // fields: the open description of the table counted.
  StatisticsDialog(StatisticsRequest& request, StatisticsResults& results,
                   const FieldCaptionList& fields);
  ~StatisticsDialog();
  StatisticsDialog(const StatisticsDialog&) = delete;
  StatisticsDialog& operator=(const StatisticsDialog&) = delete;

  // 0 when the request is complete, 1 when it was given up.
  uint8_t Run();
  uint8_t RunSaved();

  // The steps, each 0 to go on and 1 to give up.
  uint8_t ChooseByField();
  uint8_t ChooseContent();
  uint8_t ChooseDateField();
  uint8_t ChooseTimeUnit();
  uint8_t ChooseYearPart();
  uint8_t AskDates(bool saved);
  uint8_t AskYear(bool saved);
  uint8_t EnterDate(StatisticsPeriod& period, bool comparison);
  uint8_t EnterYear(StatisticsPeriod& period);

 private:
  struct ListStepText {
    const char* title;
    uint16_t helpTopic;
  };
  int ChooseField(const ListStepText& text, bool (*offered)(const FieldEntry&), ErrorCode refused);
  void OpenWindow(bool saved);
  void CountDateFields();
  void ShowMarker(int16_t dx, int16_t dy);
  void BlankMarkerRow(int16_t dy);
  void ShowContentCaptions();
  void ShowUnitCaption();
  const FieldEntry& Entry(int16_t field) const { return fields_.entries[field - 1]; }

  StatisticsRequest& request_;
  StatisticsResults& results_;
  const FieldCaptionList& fields_;
  ScreenWindow* window_ = nullptr;
};

// The texts the date and year prompts start with: the last accepted entry
// anywhere in the program's run ("1990.01.01" and "1990" before the first).
const char* LastStatisticsDate();
const char* LastStatisticsYear();

}  // namespace qh
