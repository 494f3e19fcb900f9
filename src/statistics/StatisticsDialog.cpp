/*
 * Asks the user step by step for a statistics request and writes the answers into it. Run asks for
 * the grouping field, the amounts and then either a time range or the parts of a year, depending
 * on the type of the grouping field; RunSaved takes a filled request and asks only for its dates
 * or year. Choices from lists go through RunListStep, typed dates and years through EnterDate and
 * EnterYear. A step that returns 1 ends the dialog, with the request left as far as it was filled.
 */
#include "statistics/StatisticsDialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/ChoiceList.h"
#include "controls/Fields.h"
#include "query/QueryWindow.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/StatusLine.h"
#include "screen/SystemErrors.h"
#include "screen/Text.h"

namespace qh {
namespace {

constexpr uint8_t kDialogColour = 9, kTitleColour = 15, kQuestionColour = 14, kAnswerColour = 12;
constexpr const char* kMarker = "\xA6\xB9";
constexpr const char* kListHelp =
    "请输入您的选择，↑、↓键移动，PageUp、PageDn键上下翻页，Home键到头，End 键到尾，Enter "
    "键完成，Esc 退出";

// The date and year the prompts start with, kept for the whole run.
char lastDate[11] = "1990.01.01";
// Room for 4 digits and the terminator; EnterYear replaces the text with each completed entry.
char lastYear[5] = "1990";

// One list step: a framed list window with a choice list of items and a
// title window beside it.
struct ListStep {
  uint16_t x, y, width, height;  // the list window
  uint16_t titleX, titleY, titleWidth;
  const char* title;
  int16_t listDy;
  uint16_t cells, rows;
  uint16_t helpTopic;  // 0: keys without help
};

// The list is filled by `fill`; keys go to it until an entry is chosen
// that `accept` takes (its position) or Esc (-1). Windows and the help line
// are cleared after.
int RunListStep(const ListStep& step, const std::function<void(ListControl&)>& fill,
                const std::function<bool(int)>& accept) {
  OwnedWindow listWindow =
      ShowQueryWindow(step.x, step.y, step.width, step.height, 12, WindowStyle::RaisedShadow);
  OwnedWindow titleWindow =
      ShowQueryWindow(step.titleX, step.titleY, step.titleWidth, 36, 7, WindowStyle::BevelShadow);
  // A window that cannot be made gives -1, which the caller cannot tell from Esc.
  if (!listWindow || !titleWindow) return -1;
  WindowTextOpaque(titleWindow.get(), 0, 0, step.title, kAnswerColour, 7);
  std::unique_ptr<ChoiceList> list = ChoiceListCreate(listWindow.get(), 8, step.listDy, step.cells,
                                                      step.rows, 0, 7, 14, 2, WindowStyle::Sunken);
  if (!list) {
    ShowError(SystemError::OutOfMemory);
    return -1;
  }
  fill(*list);
  list->Activate();
  ShowHelpLine(kListHelp);
  int chosen = -1;
  for (;;) {
    const KeyCode key = step.helpTopic ? ReadKeyWithHelp(step.helpTopic) : ReadKey();
    if (key == Key::Esc) break;
    // A result of 1 means that the user has settled on an entry; after other results the list
    // stays open.
    if (list->HandleKey(key) != 1) continue;
    const int position = list->SelectedValue();
    // A refused entry leaves the list open for another choice; showing the reason is left to
    // accept.
    if (accept(position)) {
      chosen = position;
      break;
    }
  }
  // Taken down in the reverse order of creation, so the list goes before the window it stands in.
  list.reset();
  titleWindow.reset();
  listWindow.reset();
  ShowHelpLine("");
  return chosen;
}

// Grouping fields: alphanumeric or dates, not kind E.
bool IsGrouping(const FieldEntry& entry) {
  return (entry.type[0] == 'A' || entry.type[0] == 'D') && entry.kind != 'E';
}

// Used both for the content list and to decide whether the field after a content field may be
// totalled with it.
bool IsAmount(const FieldEntry& entry) {
  return entry.type[0] == 'N' || entry.type[0] == '$';
}

// Decimal digits of text[from, from + count); non-digits read as 0, so an
// impossible date is left for the engine to refuse.
int16_t Digits(const char* text, int from, int count) {
  // From 1990.03.15, position 5 and count 2 give 3; 19a0 read as a year gives 1900. Callers ask
  // for at most 4 digits, so the value fits 16 bits.
  int value = 0;
  for (int i = from; i < from + count && text[i] != '\0'; ++i) {
    value = value * 10 + (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : 0);
  }
  return static_cast<int16_t>(value);
}

// Only the pointer is captured, so the item array must last until the list has been filled.
std::function<void(ListControl&)> Items(const char* const* items, int count) {
  return [items, count](ListControl& list) {
    for (int i = 0; i < count; ++i) list.SetText(items[i]);
  };
}

// For lists in which no entry is refused.
bool AnyEntry(int) {
  return true;
}

}  // namespace

// Points to the buffer that the date prompt writes, so the text changes with the next completed
// entry.
const char* LastStatisticsDate() {
  return lastDate;
}
const char* LastStatisticsYear() {
  return lastYear;
}

// The references are kept, so the three objects must outlive the dialog. The results are needed
// only for the row names of a year.
StatisticsDialog::StatisticsDialog(StatisticsRequest& request, StatisticsResults& results,
                                   const FieldCaptionList& fields)
    : request_(request), results_(results), fields_(fields) {}

// Run and RunSaved destroy the window themselves when they succeed and set window_ to null. After
// a cancelled or failed step it is still open and goes here.
StatisticsDialog::~StatisticsDialog() {
  if (window_) WindowDestroy(window_);
}

// With saved, byField must already name a field, because its caption is part of the question.
void StatisticsDialog::OpenWindow(bool saved) {
  window_ = WindowCreate(144, 104, 336, 126, kDialogColour, WindowStyle::Sunken);
  if (window_ == nullptr) return;
  WindowShow(window_);
  WindowTextOpaque(window_, 16, 0, "━━━━━ 统计器对话窗口 ━━━━━", kTitleColour, kDialogColour);
  std::string question = "按 ";
  if (saved) {
    question += Entry(request_.byField).caption;
    question += " 统计   　　　";
  } else {
    question += "什么内容 统计 什么内容";
  }
  WindowTextOpaque(window_, 16, 18, question.c_str(), kQuestionColour, kDialogColour);
  WindowTextOpaque(window_, 16, 54, "统计时间为  什么时间范围", kQuestionColour, kDialogColour);
  WindowTextOpaque(window_, 16, 90, "■请按步骤与计算机统计器对话", kTitleColour, kDialogColour);
}

void StatisticsDialog::CountDateFields() {
  // Room for three: later date fields are not offered.
  request_.dateFieldCount = 0;
  for (uint16_t i = 0; i < fields_.fieldCount && request_.dateFieldCount < 3; ++i) {
    if (fields_.entries[i].type[0] == 'D') {
      // Entries count from 0 and the request's field numbers from 1, so entry 4 is stored as 5.
      request_.dateFields[request_.dateFieldCount++] = static_cast<int16_t>(i + 1);
    }
  }
}

void StatisticsDialog::ShowMarker(int16_t dx, int16_t dy) {
  WindowTextOpaque(window_, dx, dy, kMarker, kTitleColour, kDialogColour);
}

// An empty text 36 cells wide in the window's own colour wipes the marker wherever it stood in the
// row.
void StatisticsDialog::BlankMarkerRow(int16_t dy) {
  WindowTextField(window_, 16, dy, "", kDialogColour, kDialogColour, 36);
}

void StatisticsDialog::ShowContentCaptions() {
  std::string captions = Entry(request_.contentFields[0]).caption;
  if (request_.extraCount == 1) {
    captions += " 和 ";
    captions += Entry(request_.contentFields[1]).caption;
  }
  WindowTextOpaque(window_, 152, 18, captions.c_str(), kAnswerColour, kDialogColour);
}

// Also wipes the marker under the time range, so it serves as the end of that step.
void StatisticsDialog::ShowUnitCaption() {
  WindowTextField(window_, 112, 54, request_.unitCaption, kAnswerColour, kDialogColour, 16);
  BlankMarkerRow(72);
}

// The marker moves to the part of the question at hand, and the answer is then written over that
// part. IsGrouping lets only the types A and D through, so the else branch below is the date case.
uint8_t StatisticsDialog::Run() {
  OpenWindow(false);
  CountDateFields();
  ShowMarker(64, 36);
  if (ChooseByField()) return 1;
  WindowTextOpaque(window_, 40, 18, Entry(request_.byField).caption, kAnswerColour, kDialogColour);
  BlankMarkerRow(36);
  ShowMarker(176, 36);
  if (ChooseContent()) return 1;
  ShowContentCaptions();
  BlankMarkerRow(36);
  ShowMarker(152, 72);
  if (Entry(request_.byField).type[0] == 'A') {
    if (ChooseTimeUnit()) return 1;
    ShowUnitCaption();
    // Without a date field ChooseTimeUnit has already set the period {0, 1} and no comparison, so
    // there is nothing to ask.
    if (request_.dateFieldCount > 0 && AskDates(false)) return 1;
  } else {
    if (ChooseYearPart()) return 1;
    ShowUnitCaption();
    if (AskYear(false)) return 1;
  }
  ShowUnitCaption();
  // Comes after the questions because the number of fields depends on whether a comparison was
  // chosen.
  request_.resultFieldCount = request_.ResultFieldCount();
  WindowDestroy(window_);
  window_ = nullptr;
  return 0;
}

// Follows the display steps of Run, but the fields, the unit and the wish to compare come from the
// request, which must be filled before the call.
uint8_t StatisticsDialog::RunSaved() {
  OpenWindow(true);
  ShowMarker(64, 36);
  WindowTextOpaque(window_, 40, 18, Entry(request_.byField).caption, kAnswerColour, kDialogColour);
  BlankMarkerRow(36);
  ShowMarker(176, 36);
  ShowContentCaptions();
  BlankMarkerRow(36);
  ShowMarker(152, 72);
  ShowUnitCaption();
  if (Entry(request_.byField).type[0] == 'A') {
    // The same setting that ChooseDateField makes: no comparison, and the period {0, 1} for
    // records whose date stays 0 in the computation.
    if (request_.dateFieldCount < 1) {
      request_.compareUnit = TimeUnit::None;
      request_.periods[0] = {0, 1};
    } else if (AskDates(true)) {
      return 1;
    }
  } else if (AskYear(true)) {
    return 1;
  }
  ShowUnitCaption();
  request_.resultFieldCount = request_.ResultFieldCount();
  WindowDestroy(window_);
  window_ = nullptr;
  return 0;
}

// A field chosen by caption from the fields `offered` takes; -1 when the
// list was left with Esc, -2 when the entry maps to no field (157 shown).
int StatisticsDialog::ChooseField(const ListStepText& text, bool (*offered)(const FieldEntry&),
                                  ErrorCode refused) {
  // The list holds only the offered fields, so a position in it is not a field index; choice keeps
  // the link between the two.
  FieldChoice choice;
  const ListStep step{480, 72, 112, 234, 416, 306, 208, text.title, 18, 8, 10, text.helpTopic};
  int field = -1;
  const int chosen = RunListStep(
      step,
      [&](ListControl& list) {
        for (uint16_t i = 0; i < fields_.fieldCount; ++i) {
          if (offered(fields_.entries[i])) choice.Add(list, fields_, i);
        }
      },
      [&](int position) {
        field = choice.FieldAt(static_cast<int16_t>(position));
        // An entry without a field is accepted in order to end the list; its error is shown
        // further down, once the list's windows are gone.
        if (field < 0 || offered(fields_.entries[field])) return true;
        ShowError(refused);
        return false;
      });
  if (chosen < 0) return -1;
  if (field < 0) {
    ShowError(SystemError::SelectorResultWrong);
    return -2;
  }
  return field;
}

uint8_t StatisticsDialog::ChooseByField() {
  const int field =
      ChooseField({"请输入按什么内容进行统计", 11}, IsGrouping, SystemError::CannotGroupByItem);
  // Both -1 and -2 end the step. Otherwise the result is an index from 0, hence the 1 added for
  // the request.
  if (field < 0) return 1;
  request_.byField = static_cast<int16_t>(field + 1);
  return 0;
}

uint8_t StatisticsDialog::ChooseContent() {
  // Reset so that a second amount is counted only when it is confirmed below.
  request_.extraCount = 0;
  const int field =
      ChooseField({"请输入您要进行统计的内容", 12}, IsAmount, SystemError::CannotTotalItem);
  if (field < 0) return 1;
  request_.contentFields[0] = static_cast<int16_t>(field + 1);
  // A field of kind Y is totalled with the field after it, when there is
  // such a field and it holds amounts too.
  const bool related = field + 1 < fields_.fieldCount && IsAmount(fields_.entries[field + 1]);
  if (fields_.entries[field].kind == 'Y' && related) {
    const std::string question = std::string("是否统计相关的") + fields_.entries[field + 1].caption;
    // An answer other than 0 adds the field, unlike the comparison questions, which need exactly
    // 1.
    if (AskYesNo(question.c_str(), true) != 0) {
      request_.extraCount = 1;
      // The field after the chosen one, counted from 1: with index 3 chosen, the request holds the
      // fields 4 and 5.
      request_.contentFields[1] = static_cast<int16_t>(field + 2);
    }
  }
  return 0;
}

// Decides which date places the records: with none the period becomes {0, 1}, a single one is
// taken unasked, and two or three are put to the user. It returns 0 on each path, so the caller
// need not test it.
uint8_t StatisticsDialog::ChooseDateField() {
  if (request_.dateFieldCount == 0) {
    request_.compareUnit = TimeUnit::None;
    request_.periods[0] = {0, 1};
    return 0;
  }
  if (request_.dateFieldCount == 1) {
    request_.timeField = request_.dateFields[0];
    return 0;
  }
  const ListStep step{480, 144, 112, 100, 384, 244, 224, "请输入按哪一个时间进行统计", 10, 8, 3, 0};
  const int chosen = RunListStep(
      step,
      [this](ListControl& list) {
        for (int i = 0; i < request_.dateFieldCount; ++i) {
          list.SetText(Entry(request_.dateFields[i]).caption);
        }
      },
      AnyEntry);
  // Esc is no cancel here: the first date field places the records.
  request_.timeField =
      request_.dateFields[chosen >= 0 && chosen < request_.dateFieldCount ? chosen : 0];
  return 0;
}

// Without a date field the time range is not asked for, and timeUnit and unitCaption stay as they
// were.
uint8_t StatisticsDialog::ChooseTimeUnit() {
  ChooseDateField();
  if (request_.dateFieldCount == 0) return 0;
  const ListStep step{480, 72, 144, 180, 416, 252, 208, "请输入统计的时间范围", 18, 12, 7, 9};
  const int chosen = RunListStep(step, Items(kTimeUnitItems, kTimeUnitCount), AnyEntry);
  if (chosen < 0 || chosen >= kTimeUnitCount) return 1;
  // The position itself is the unit, so kTimeUnitItems must keep the order of the TimeUnit values.
  request_.timeUnit = static_cast<int16_t>(chosen);
  std::snprintf(request_.unitCaption, sizeof request_.unitCaption, "%s", kTimeUnitItems[chosen]);
  return 0;
}

uint8_t StatisticsDialog::ChooseYearPart() {
  const ListStep step{400, 180, 176, 90, 384, 270, 208, "请输入统计的时间范围", 18, 16, 2, 10};
  const int chosen = RunListStep(step, Items(kYearPartItems, 2), AnyEntry);
  if (chosen < 0 || chosen > 1) return 1;
  std::snprintf(request_.unitCaption, sizeof request_.unitCaption, "%s", kYearPartItems[chosen]);
  // A yearParts other than 0 also switches the computation to year rows: the first entry gives 12
  // of them, the second 4.
  request_.yearParts = chosen == 0 ? 12 : 4;
  request_.timeUnit = chosen == 0 ? TimeUnit::Month : TimeUnit::Quarter;
  return 0;
}

// EnterDate sets only the start and PeriodEnd completes the period from the unit, so the two must
// run in this order. For a saved request compareUnit decides whether a comparison date is wanted,
// and the yes or no question is left out.
uint8_t StatisticsDialog::AskDates(bool saved) {
  if (EnterDate(request_.periods[0], false)) return 1;
  if (ShowError(PeriodEnd(request_.timeUnit, request_.periods[0]))) return 1;
  if (!saved) {
    const std::string question =
        std::string("是否需要和某") + UnitPhrase(request_.unitCaption) + "相比较";
    if (AskYesNo(question.c_str(), false) != 1) {
      request_.compareUnit = TimeUnit::None;
      return 0;
    }
  } else if (!request_.Compares()) {
    return 0;
  }
  // Repeats until the comparison starts no later than the statistics; the same start is allowed.
  // Esc in the prompt leaves the loop with 1.
  for (;;) {
    if (EnterDate(request_.comparePeriods[0], true)) return 1;
    if (request_.comparePeriods[0].start <= request_.periods[0].start) break;
    ShowError(SystemError::DatesOutOfOrder);
  }
  // The comparison takes over the unit of the statistics, so both periods are measured alike.
  request_.compareUnit = request_.timeUnit;
  return ShowError(PeriodEnd(request_.compareUnit, request_.comparePeriods[0])) ? 1 : 0;
}

uint8_t StatisticsDialog::AskYear(bool saved) {
  if (EnterYear(request_.periods[0])) return 1;
  // The row names go into the results at this point because the computation itself does not name
  // year rows.
  if (ShowError(BuildYearPeriods(request_.yearParts, request_.periods, results_.rowNames))) {
    return 1;
  }
  if (!saved) {
    if (AskYesNo("是否需要和某年相比较", false) != 1) {
      request_.compareUnit = TimeUnit::None;
      return 0;
    }
  } else if (!request_.Compares()) {
    return 0;
  }
  for (;;) {
    if (EnterYear(request_.comparePeriods[0])) return 1;
    // Tested before BuildYearPeriods gets the comparison year, so a refused year has not been
    // divided into parts.
    if (request_.comparePeriods[0].start <= request_.periods[0].start) break;
    ShowError(SystemError::DatesOutOfOrder);
  }
  request_.compareUnit = request_.timeUnit;
  // No names are passed, as a row keeps the name it got from the statistics year.
  return ShowError(BuildYearPeriods(request_.yearParts, request_.comparePeriods, nullptr)) ? 1 : 0;
}

uint8_t StatisticsDialog::EnterDate(StatisticsPeriod& period, bool comparison) {
  OwnedWindow window = ShowQueryWindow(160, 246, 288, 72, 7, WindowStyle::RaisedShadow);
  if (!window) return 1;
  WindowTextOpaque(window.get(), 16, 36,
                   comparison ? "请输入被分析比较数据的开始时间：" : "请输入被统计数据的起始时间：",
                   kAnswerColour, 7);
  std::unique_ptr<DateField> field = DateFieldCreate(static_cast<uint16_t>(window->x + 64),
                                                     static_cast<uint16_t>(window->y + 36), 14, 2);
  if (!field) {
    ShowError(SystemError::OutOfMemory);
    return 1;
  }
  field->Activate();
  field->SetText(lastDate);
  for (;;) {
    const KeyCode key = ReadKey();
    // Leaving here drops what was typed: lastDate and period change only after the field was
    // completed.
    if (key == Key::Esc) return 1;
    if (field->HandleKey(key) == 1) break;
  }
  // Stored before the date is checked, so a refused date is offered again at the next prompt.
  std::snprintf(lastDate, sizeof lastDate, "%s", field->GetText());
  // Field and window go before the check, so that its message does not appear on top of them.
  field.reset();
  window.reset();
  EngineDate start = 0;
  // The call takes month, day and year in this order: 1990.03.15 gives 3, 15 and 1990. A date that
  // the engine refuses is shown and ends the step with 1, and period keeps its old start.
  if (ShowError(DateEncode(Digits(lastDate, 5, 2), Digits(lastDate, 8, 2), Digits(lastDate, 0, 4),
                           &start))) {
    return 1;
  }
  period.start = start;
  return 0;
}

uint8_t StatisticsDialog::EnterYear(StatisticsPeriod& period) {
  OwnedWindow window = ShowQueryWindow(160, 246, 256, 72, 7, WindowStyle::RaisedShadow);
  if (!window) return 1;
  WindowTextOpaque(window.get(), 16, 36, "请输入年份：", kAnswerColour, 7);
  std::unique_ptr<TextField> field = TextFieldCreate(
      static_cast<uint16_t>(window->x + 64), static_cast<uint16_t>(window->y + 36), 4, 14, 1);
  if (!field || !field->Valid()) {
    ShowError(SystemError::OutOfMemory);
    return 1;
  }
  field->Activate();
  field->SetText(lastYear);
  for (;;) {
    const KeyCode key = ReadKey();
    if (key == Key::Esc) return 1;
    if (field->HandleKey(key) == 1) break;
  }
  // Like the date, the year is stored before it is checked.
  std::snprintf(lastYear, sizeof lastYear, "%s", field->GetText());
  field.reset();
  window.reset();
  EngineDate start = 0;
  // A year stands for its first day, so 1990 becomes the date 1990.01.01.
  if (ShowError(DateEncode(1, 1, Digits(lastYear, 0, 4), &start))) return 1;
  period.start = start;
  return 0;
}

}  // namespace qh
