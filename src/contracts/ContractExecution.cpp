#include "contracts/ContractExecution.h"

#include <memory>
#include <new>

#include "contracts/ContractChange.h"
#include "contracts/ContractEditor.h"
#include "contracts/ContractPickers.h"
#include "screen/MessageBox.h"
#include "screen/Surface.h"
#include "store/TableCatalog.h"

namespace qh {

namespace {

constexpr uint16_t kScratchSlot = 38;

void RunExecutionEditor(uint16_t workSlot, uint8_t mode) {
  std::unique_ptr<ExecutionEditor> editor(new (std::nothrow) ExecutionEditor(workSlot, mode));
  if (editor == nullptr) {
    ShowError(140);
    return;
  }
  editor->ExecutionRun();
}

}  // namespace

ExecutionEditor::ExecutionEditor(uint16_t slot, uint8_t mode)
    : gridMode(mode), workSlot(slot), contracts(ContractsInForce(slot)) {
  left = 144;
  top = 262;
  width = 496;
  height = 158;
  windowRows = 8;
  gridLeft = 144;
  gridTop = 126;
  gridWidth = 488;
  gridRows = 5;
  if (slot >= kCatalogSlots) {
    failed = 1;
    return;
  }
  CopyHeaderText(workPath, sizeof workPath, TableCatalog[slot]);
  CopyHeaderText(scratchName, sizeof scratchName, ScratchTableName(workPath).c_str());
  CopyHeaderText(TableCatalog[kScratchSlot], kCatalogSlotSize, scratchName);
}

ExecutionEditor::~ExecutionEditor() {
  FillRect(144, 50, 496, 370, 7);
}

void ExecutionEditor::ExecutionRun() {
  if (failed || CheckEngine(EmptyScratchTableLike(scratchName, workPath)) != 0) return;
  {
    auto picker = InForceContractPicker(contracts, pickColumns, "合同编号");
    if (picker == nullptr) {
      CheckEngine(140);
      return;
    }
    if (picker->Run() != 1) return;
    if (picker->Record() == -1) {
      picker.reset();
      ShowError(89);
      return;
    }
    CopyHeaderText(number, sizeof number, picker->Text());
  }
  if (!LoadExecution()) return;

  FormOpen(kScratchSlot, false);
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
  TableHandle lines = 0, scratch = 0;
  RecordHandle line = 0, scratchLine = 0;
  bool headerRead = false;
  if (CheckEngine(OpenTableWithBuffer(workPath, lines, line)) == 0 &&
      CheckEngine(OpenTableWithBuffer(scratchName, scratch, scratchLine)) == 0 &&
      CheckEngine(FieldPutText(line, 1, number)) == 0) {
    for (ErrorCode found = FieldSearch(lines, line, 1, 0);;
         found = FieldSearch(lines, line, 1, 1)) {
      if (found == EngineError::RecordNotFound) break;
      if (CheckEngine(found) != 0 || CheckEngine(RecordGet(lines, line)) != 0) break;
      if (!headerRead && CheckEngine(HeaderGet(line)) != 0) break;
      headerRead = true;
      if (CheckEngine(RecordBufferCopy(line, scratchLine)) != 0 ||
          CheckEngine(RecordInsert(scratch, scratchLine)) != 0) {
        break;
      }
    }
  }
  CheckEngine(CloseTableWithBuffer(scratch, scratchLine));
  CheckEngine(CloseTableWithBuffer(lines, line));
  if (failed) return false;
  if (!headerRead) {
    // A contract in force without lines: its header is in its list record.
    if (CheckEngine(OpenTableWithBuffer(contracts.list.c_str(), lines, line)) == 0 &&
        CheckEngine(FieldPutText(line, 1, number)) == 0 &&
        CheckEngine(FieldSearch(lines, line, 1, 0)) == 0 &&
        CheckEngine(RecordGet(lines, line)) == 0) {
      CheckEngine(HeaderGet(line));
    }
    CheckEngine(CloseTableWithBuffer(lines, line));
  }
  return !failed;
}

ErrorCode ExecutionEditor::WriteExecutionLines(TableHandle lines, RecordHandle buffer) {
  if (ErrorCode error = DeleteRecordsOf(lines, buffer, number)) return error;
  for (uint32_t n = 1; n <= lineCount; ++n) {
    if (ErrorCode error = RecordGoto(table, static_cast<int32_t>(n))) return error;
    if (ErrorCode error = RecordGet(table, record)) return error;
    if (ErrorCode error = RecordBufferCopy(record, buffer)) return error;
    if (ErrorCode error = HeaderPut(buffer)) return error;
    if (ErrorCode error = RecordInsert(lines, buffer)) return error;
  }
  return 0;
}

// A line added in the grid has none of the header (fields 1-11 are not in
// the form), so every line gets the loaded header. The old lines are
// replaced in one change: a failure leaves them all where they were, and
// the edited lines stay in the scratch table.
void ExecutionEditor::SaveExecution() {
  if (CheckEngine(SumLineTotals()) != 0) return;
  ErrorCode error = 0;
  {
    ContractChange change;
    ContractChange::Table* lines = nullptr;
    error = change.Open(workPath, &lines);
    if (error == 0) error = WriteExecutionLines(lines->table, lines->buffer);
    if (error == 0) error = change.Commit();
  }
  if (CheckEngine(error) != 0) return;
  MarkTableChanged(workSlot);
}

void RunExecutionRegistration(uint16_t workSlot) {
  RunExecutionEditor(workSlot, ExecutionEditor::kRegister);
}

void RunExecutionChange(uint16_t workSlot) {
  RunExecutionEditor(workSlot, ExecutionEditor::kChange);
}

}  // namespace qh
