/*
 * Runs a statistic over the work table, from the choice of the request to the result menu. Both
 * kinds of run hold the caption list open while the dialog, the conditions and the computation
 * work, and close it on each way out. ComputeStatistics creates the result table and sets
 * statisticsTableCreated, ShowResultMenu clears the flag, and the destructor deletes a table that
 * is still marked. The functions at the end wrap a run in a task object and clear the work area
 * after it.
 */
#include "statistics/StatisticsTask.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controls/Fields.h"
#include "platform/WorkPacer.h"
#include "query/QueryWindow.h"
#include "query/SavedQueries.h"
#include "screen/CreateTask.h"
#include "screen/MessageBox.h"
#include "screen/Text.h"
#include "statistics/StatisticsDialog.h"
#include "statistics/StatisticsHeadings.h"
#include "statistics/StatisticsOutput.h"
#include "statistics/StatisticsRequests.h"
#include "store/TableCatalog.h"
#include "store/TableChangeGroup.h"
#include "store/TableWithBuffer.h"

namespace qh {
namespace {

// The turning glyph of the progress window, one step per frame; the step
// is kept from run to run.
constexpr uint16_t kProgressGlyphs[4] = {0xA6B9, 0xA6BC, 0xA6BA, 0xA6BB};
uint32_t progressStep = 0;

void ShowProgress(ScreenWindow* window) {
  // The counter runs on and the remainder picks the glyph; wrapping at 2^32, a multiple of 4, does
  // not break the sequence.
  WindowHanziOpaque(window, 64, 36, kProgressGlyphs[progressStep++ % 4], 12, 7);
}

const char* ResultTablePath() {
  return TableCatalog[CatalogSlot::StatisticsResult];
}

}  // namespace

StatisticsTask::StatisticsTask(uint16_t tableSlot) : Query(tableSlot) {}

StatisticsTask::~StatisticsTask() {
  // The flag is still set when a run failed after creating the table and did not reach the result
  // menu.
  if (statisticsTableCreated) ShowError(TableDelete(ResultTablePath()));
}

uint8_t StatisticsTask::RunFreeQuery() {
  if (FieldCaptionListOpen(slot) != 0) return 1;
  CursorOff();
  StatisticsDialog dialog(request, results, *this);
  // Each step starts only after the one before returned 0, so leaving the dialog skips the
  // conditions and the pass over the table.
  if (dialog.Run() != 0 || AskOtherConditions() != 0 || ComputeStatistics() != 0) {
    FieldCaptionListClose();
    return 1;
  }
  FieldCaptionListClose();
  // The result is not tested: a user who gives no name, or whose save failed, still gets the
  // results. It comes before the menu because the output uses the name.
  NameAndSave();
  ShowResultMenu();
  return 0;
}

uint8_t StatisticsTask::RunSavedStatistics(const char* savedName) {
  if (FieldCaptionListOpen(slot) != 0) return 1;
  std::memset(name, 0, sizeof name);
  // At most sizeof name - 1 bytes are copied, so the zeros set just before leave the text
  // terminated.
  std::memcpy(name, savedName, WholeCharacterPrefix(savedName, sizeof name - 1));
  if (LoadSavedQuery(*this, name, kSavedConditionSlot) != 0 ||
      LoadStatisticsSettings(slot, name, *this, request) != 0) {
    FieldCaptionListClose();
    return 1;
  }
  CursorOff();
  StatisticsDialog dialog(request, results, *this);
  uint8_t failed = dialog.RunSaved();
  // A request saved without conditions has no values to ask for and goes straight to the
  // computation.
  if (!failed && conditionCount > 0) {
    failed = OpenConditionWindow();
    if (!failed) {
      // EditConditions is skipped when no rows were built. Its failure still passes through
      // CloseConditionWindow below, since the window is open by then.
      failed = BuildConditionRows() != 0 || (RowCount() > 0 && EditConditions() != 0);
      if (!failed) AskFuzzy();
      CloseConditionWindow();
    }
  }
  if (failed || ComputeStatistics() != 0) {
    FieldCaptionListClose();
    return 1;
  }
  FieldCaptionListClose();
  ShowResultMenu();
  return 0;
}

uint8_t StatisticsTask::AskOtherConditions() {
  if (AskYesNo("对被统计的数据还有无其它限制条件", false) == 1) {
    if (OpenConditionWindow() != 0) return 1;
    ChooseConditionFields();
    if (BuildConditionRows() != 0) {
      CloseConditionWindow();
      return 1;
    }
    if (RowCount() > 0) {
      CursorOn();
      if (EditConditions() != 0) {
        CloseConditionWindow();
        return 1;
      }
      CursorOff();
      AskFuzzy();
    }
    CloseConditionWindow();
  }
  // Every field belongs to the counted records; a saved request keeps that.
  SelectAllFields();
  return 0;
}

uint8_t StatisticsTask::ComputeStatistics() {
  // Must precede the pass, in which the counts callback tests each record it is given with
  // RecordMeetsConditions.
  if (PrepareConditionTests() != 0) return 1;
  StatisticsComputation computation(request, *this, results);
  {
    // The window belongs to this inner block, so it is gone before the result table is created and
    // written.
    OwnedWindow progress = ShowQueryWindow(256, 72, 256, 72, 7, WindowStyle::RaisedShadow);
    if (progress == nullptr) return 1;
    WindowTextOpaque(progress.get(), 16, 18, "正在统计，请等待 ......", 12, 7);
    ShowProgress(progress.get());
    WorkPacer pacer;
    const auto counts = [this](RecordHandle record, bool& meets) {
      return RecordMeetsConditions(record, &meets);
    };
    // Handed to Compute as its progress callback; it returns at once until the pacer says a redraw
    // is due.
    const auto turn = [&] {
      if (!pacer.Due()) return;
      ShowProgress(progress.get());
      PresentDuringWork();
    };
    if (computation.Compute(table, counts, turn) != 0) return 1;
  }
  if (computation.CreateResultTable(ResultTablePath()) != 0) return 1;
  // Set as soon as the table exists, so that a failure in the steps below still leaves it to the
  // destructor.
  statisticsTableCreated = 1;
  // Heading lines are needed for comparing requests; their width follows from the type text of the
  // first result field.
  if (request.Compares()) {
    std::vector<std::string> names, types;
    computation.ResultFields(names, types);
    BuildHeadingLines(request, *this, FieldWidth(types[0].c_str()), headingLines);
  }
  if (computation.WriteResultRows(ResultTablePath()) != 0) return 1;
  // The records were counted where they lie: there is no copy to delete.
  resultState = 0;
  return 0;
}

uint8_t StatisticsTask::NameAndSave() {
  uint8_t overwrite = 0;
  if (AskQueryName(*this, &overwrite, kSavedConditionSlot) == 0) return 1;
  // The conditions and the settings are one saved statistics: both
  // records are written in one change, or neither.
  TableChangeGroup group;
  TableWithBuffer conditions, settings;
  ErrorCode error = conditions.Open(TableCatalog[kSavedConditionSlot]);
  // Each table joins the group before anything is written to it, so that both writes belong to the
  // change Commit completes.
  if (error == 0) error = group.Join(conditions.Table());
  if (error == 0) error = WriteSavedQuery(conditions, *this, overwrite);
  if (error == 0) error = settings.Open(TableCatalog[kSavedStatisticsSlot]);
  if (error == 0) error = group.Join(settings.Table());
  if (error == 0) error = WriteStatisticsSettings(settings, slot, name, overwrite != 0, request);
  // Both tables are closed before the commit, and an error at any step skips the steps after it,
  // Commit included.
  if (error == 0) error = conditions.Close();
  if (error == 0) error = settings.Close();
  if (error == 0) error = group.Commit();
  return ShowError(error) != 0 ? 1 : 0;
}

uint8_t StatisticsTask::ShowResultMenu() {
  StatisticsOutput output(request, results, name, headingLines);
  const uint8_t failed = output.ShowResults();
  // ShowResults deletes the table at its end; clearing the flag even after a failure keeps the
  // destructor from trying a second time.
  statisticsTableCreated = 0;
  resultState = failed ? 2 : 0;
  return failed;
}

namespace {

template <class Run>
void RunStatisticsTask(uint16_t workSlot, Run run) {
  std::unique_ptr<StatisticsTask> task = CreateTask<StatisticsTask>(workSlot);
  if (task == nullptr) return;
  run(*task);
  // Destroyed here and not at the end of the scope, because the destructor may still delete a
  // table and show an error, which must come before the work area is cleared.
  task.reset();
  ClearWorkArea();
}

}  // namespace

void RunFreeStatisticsTask(uint16_t workSlot) {
  RunStatisticsTask(workSlot, [](StatisticsTask& task) { task.RunFreeQuery(); });
}

void RunSavedStatisticsTask(uint16_t workSlot) {
  char savedName[kSavedNameBytes] = {};
  // Picking comes before the task is created, so backing out leaves the work area untouched.
  if (PickSavedQuery(workSlot, savedName, kSavedStatisticsSlot) == 0) return;
  RunStatisticsTask(workSlot, [&](StatisticsTask& task) { task.RunSavedStatistics(savedName); });
}

}  // namespace qh
