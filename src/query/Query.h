// The query object: one query over one catalogued table. The user ticks the
// fields that carry conditions and types the conditions in the condition
// window, chooses the fields to show; the whole table is scanned and every
// record that meets all conditions is copied into the scratch table
// TMPTABLE, which is offered for saving under a name, browsed or printed,
// and deleted at the end. The statistics task is a Query with its own
// versions of the three virtual operations, and calls the other steps on
// itself.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "controls/FieldCaptionList.h"
#include "query/ConditionRow.h"
#include "screen/Window.h"
#include "store/TableScan.h"
#include "store/TableStore.h"

namespace qh {

constexpr uint8_t kMaxConditionFields = 18;
constexpr uint16_t kConditionWindowRows = 19;

class Query : public FieldCaptionList {
 public:
  // Flags all "0", no rows, no name; 19 visible rows; no result table.
  explicit Query(uint16_t tableSlot);
  // Destroys the condition rows and the windows, closes the table.
  ~Query() override;

  // The menu over the result: browse, print or leave.
  virtual uint8_t ShowResultMenu();
  // Asks for a name and saves the query's choice of fields under it.
  virtual uint8_t NameAndSave();
  // The free query of "合同万能查询"; 0, or 1 when it ended early.
  virtual uint8_t RunFreeQuery();

  // A query saved under `name` in table catalogSlot (35), run again with
  // conditions typed anew.
  uint8_t RunSavedQuery(const char* savedName, uint16_t catalogSlot);

  // ---- The condition entry, in calling order.
  uint8_t OpenConditionWindow();
  // Ticks condition fields in a check list of captions (free query only).
  uint8_t ChooseConditionFields();
  // One row per ticked field, in field order, chained both ways; 0, or 1
  // when a row could not be had (140 shown).
  uint8_t BuildConditionRows();
  // 0 when the query is to run (F5), 1 when it is given up (Esc).
  uint8_t EditConditions();
  void AskFuzzy();
  void CloseConditionWindow();

  // ---- The result.
  // Ticks the fields to show besides the condition fields; 1 when none.
  uint8_t ChooseDisplayFields();
  void SelectAllFields();
  uint8_t CreateResultTable();
  // Copies every record that meets the conditions into TMPTABLE (reading
  // them first unless PrepareConditionTests just did); 0, or 1 after a
  // failure was shown.
  uint8_t ScanTable();
  uint8_t DeleteResultTable();

  // Reads every marked condition into its terms (147 or 148 shown): 0, or
  // 1. Then RecordMeetsConditions tells whether a record of the table, in
  // a buffer, meets them all (no condition: every record does).
  uint8_t PrepareConditionTests();
  ErrorCode RecordMeetsConditions(RecordHandle record, bool* meets) const;
  // The fields (1 ...) of the prepared tests in the order they are tested:
  // after ScanTable, the order it chose from a sample of the table.
  std::vector<uint16_t> TestedFields() const;

  // The condition field (entry index) of each row, in row order.
  uint16_t RowField(uint16_t row) const { return rowFields[row]; }
  uint16_t RowCount() const { return rowCount; }

  std::unique_ptr<ConditionRow> conditionRows[kCaptionListFields];
  ConditionRow* currentRow = nullptr;
  ConditionRow* previousRow = nullptr;
  ScreenWindow conditionWindow{WindowStyle::Raised | WindowStyle::NoSave,
                               0,
                               kWorkArea.x,
                               kWorkArea.y,
                               kWorkArea.width,
                               kWorkArea.height,
                               7,
                               nullptr};
  char resultTableName[9] = "TMPTABLE";
  char displayFlags[kCaptionListFields + 1] = {};
  uint8_t displayCount = 0;
  char conditionFlags[kCaptionListFields + 1] = {};
  uint8_t conditionCount = 0;
  char name[37] = {};
  uint8_t rowsBuilt = 0;
  TableHandle resultTable = 0;
  RecordHandle resultRecord = 0;
  uint16_t firstVisibleRow = 0;
  uint16_t visibleRows = kConditionWindowRows;
  uint16_t resultState = 0;

 protected:
  // Draws every visible row, the current one with its editor open.
  void DrawAllRows();
  // After a move: the previous current row drawn plain, the new one opened
  // (every row when the visible part scrolled).
  void RedrawAfterMove(bool scrolled);
  // Moves the current row by up to `steps` rows (negative: up).
  void MoveCurrentRow(int steps);
  // Toggles field `field`'s flag in flags and the count.
  static void ToggleFlag(char* flags, uint8_t& count, int field);
  void DestroyRows();
  // The steps after the condition entry that both runs share: 0 when the
  // result table was made and scanned.
  uint8_t MakeResult();
  // Closes the condition window and the caption list of a run given up; 1.
  uint8_t GiveUpRun();
  // The result as a boxed report under the query's name, on the screen
  // or the printer.
  void BrowseResult();
  void PrintResult();

  uint16_t rowFields[kCaptionListFields] = {};
  uint16_t rowCount = 0;
  // The conditions were read by PrepareConditionTests for the coming scan.
  bool conditionsPrepared = false;

 private:
  // One condition to test per record: the field's slot in the scan that
  // reads it, the field, its type and the row's condition compiled. What
  // every record's test reads comes first.
  struct FieldTest {
    uint16_t slot = 0;
    uint16_t field = 0;
    char type = 0;
    CompiledCondition condition;
  };
  // The same test on a record a TableScan is at (each test's field read by
  // its slot). The scan calls it on several threads at once: it only reads.
  bool ScannedRecordMeetsConditions(const ScannedRecord& record) const;
  static bool MeetsTest(const FieldTest& test, const ScannedRecord& record);
  // Puts first the tests that turn down the most records of a sample of the
  // scanned table for what they cost; every test must pass, so the order
  // never changes which records are taken.
  ErrorCode OrderTestsBySample(TableScan& scan);

  std::vector<FieldTest> tests_;
};

// The menu actions "2.合同万能查询" and "1.合同条件查询" on the work table's
// slot: build the query, run it, destroy it (140 when it cannot be had).
void RunFreeQueryTask(uint16_t workSlot);
void RunSavedQueryTask(uint16_t workSlot);

}  // namespace qh
