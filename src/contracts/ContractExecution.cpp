#include "contracts/ContractExecution.h"

#include <memory>

#include "contracts/ContractChange.h"
#include "contracts/ContractEditor.h"
#include "contracts/ContractPickers.h"
#include "screen/CreateTask.h"
#include "screen/MessageBox.h"
#include "screen/Window.h"
#include "store/TableCatalog.h"

namespace qh {

namespace {

void RunExecutionEditor(uint16_t workSlot, uint8_t mode) {
  if (auto editor = CreateTask<ExecutionEditor>(workSlot, mode)) editor->ExecutionRun();
}

}  // namespace

ExecutionEditor::ExecutionEditor(uint16_t slot, uint8_t mode)
    : gridMode(mode), workSlot(slot), contracts(ContractsInForce(slot)) {
  PlaceOverScratchTable(slot, workPath, sizeof workPath, scratchName, sizeof scratchName);
}

ExecutionEditor::~ExecutionEditor() {
  ClearWorkArea();
}

void ExecutionEditor::ExecutionRun() {
  if (failed || CheckEngine(EmptyScratchTableLike(scratchName, workPath)) != 0) return;
  if (!PickContractNumber(InForceContractPicker(contracts, pickColumns, "合同编号"), number,
                          sizeof number)) {
    return;
  }
  if (!LoadExecution()) return;

  FormOpen(CatalogSlot::Scratch, false);
  if (failed) return;
  HeaderShowReadOnly();
  GridShow();
  // Tab stays in the grid.
  while (!failed && GridEdit(gridMode) == 1) {
  }
  if (failed || AskSaveContract() != 1) return;
  SaveExecution();
}

bool ExecutionEditor::LoadExecution() {
  bool listed = false;
  if (CheckEngine(TableHolds(contracts.list, number, &listed)) != 0) {
    return false;
  }
  if (!listed) {
    // Gone from the work list since it was picked (another instance).
    ShowError(EngineError::RecordNotFound);
    return false;
  }
  if (CheckEngine(EmptyScratchTableLike(scratchName, workPath)) != 0) return false;
  bool headerRead = false;
  LoadLines(workPath, scratchName, &headerRead);
  if (failed) return false;
  if (!headerRead) {
    // A contract in force without lines: its header is in its list record.
    TableWithBuffer list;
    if (CheckEngine(list.Open(contracts.list.c_str())) == 0 &&
        CheckEngine(FieldPutText(list.Buffer(), 1, number)) == 0 &&
        CheckEngine(FieldSearch(list.Table(), list.Buffer(), 1, 0)) == 0 &&
        CheckEngine(RecordGet(list.Table(), list.Buffer())) == 0) {
      CheckEngine(HeaderGet(list.Buffer()));
    }
    CheckEngine(list.Close());
  }
  return !failed;
}

ErrorCode ExecutionEditor::WriteExecutionLines(TableHandle lines, RecordHandle buffer) {
  if (ErrorCode error = DeleteRecordsOf(lines, buffer, number)) return error;
  return InsertLinesWithHeader(lines, buffer);
}

// A line added in the grid has none of the header (fields 1-11 are not in
// the form), so every line gets the loaded header. The old lines are
// replaced in one change: a failure leaves them all where they were, and
// the edited lines stay in the scratch table.
void ExecutionEditor::SaveExecution() {
  if (CheckEngine(SumLineTotals()) != 0) return;
  ErrorCode error = 0, flagError = 0;
  {
    ContractChange change;
    TableWithBuffer* lines = nullptr;
    error = change.Open(workPath, &lines);
    if (error == 0) error = WriteExecutionLines(lines->Table(), lines->Buffer());
    if (error == 0) {
      change.MarkChanged({workSlot});
      flagError = change.FlagError();
      error = change.Commit();
    }
  }
  if (CheckEngine(error) != 0) return;
  // Shown, but a missing CHANFLAG never stops the save.
  ShowError(flagError);
}

void RunExecutionRegistration(uint16_t workSlot) {
  RunExecutionEditor(workSlot, ExecutionEditor::kRegister);
}

void RunExecutionChange(uint16_t workSlot) {
  RunExecutionEditor(workSlot, ExecutionEditor::kChange);
}

}  // namespace qh
