#include "contracts/ContractExecution.h"

#include <memory>

#include "contracts/ContractChange.h"
#include "contracts/ContractEditor.h"
#include "contracts/ContractPickers.h"
#include "platform/Gb2312.h"
#include "screen/CreateTask.h"
#include "screen/MessageBox.h"
#include "screen/Surface.h"
#include "screen/SystemErrors.h"
#include "screen/Window.h"
#include "store/TableCatalog.h"

namespace qh {

namespace {

constexpr uint8_t kWorkAreaColour = 7;

constexpr uint16_t kScratchSlot = CatalogSlot::Scratch;

void RunExecutionEditor(uint16_t workSlot, uint8_t mode) {
  if (auto editor = CreateTask<ExecutionEditor>(workSlot, mode)) editor->ExecutionRun();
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
  CopyGb2312Text(workPath, sizeof workPath, TableCatalog[slot]);
  CopyGb2312Text(scratchName, sizeof scratchName, ScratchTableName(workPath).c_str());
  CopyGb2312Text(TableCatalog[kScratchSlot], kCatalogSlotSize, scratchName);
}

ExecutionEditor::~ExecutionEditor() {
  FillRect(kWorkArea.x, kWorkArea.y, kWorkArea.width, kWorkArea.height, kWorkAreaColour);
}

void ExecutionEditor::ExecutionRun() {
  if (failed || CheckEngine(EmptyScratchTableLike(scratchName, workPath)) != 0) return;
  {
    auto picker = InForceContractPicker(contracts, pickColumns, "合同编号");
    if (picker == nullptr) {
      CheckEngine(SystemError::OutOfMemory);
      return;
    }
    if (picker->Run() != 1) return;
    if (picker->Record() == -1) {
      picker.reset();
      ShowError(89);
      return;
    }
    CopyGb2312Text(number, sizeof number, picker->Text());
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
  TableWithBuffer lines, scratch;
  bool headerRead = false;
  if (CheckEngine(lines.Open(workPath)) == 0 && CheckEngine(scratch.Open(scratchName)) == 0 &&
      CheckEngine(FieldPutText(lines.Buffer(), 1, number)) == 0) {
    for (ErrorCode found = FieldSearch(lines.Table(), lines.Buffer(), 1, 0);;
         found = FieldSearch(lines.Table(), lines.Buffer(), 1, 1)) {
      if (found == EngineError::RecordNotFound) break;
      if (CheckEngine(found) != 0 || CheckEngine(RecordGet(lines.Table(), lines.Buffer())) != 0) {
        break;
      }
      if (!headerRead && CheckEngine(HeaderGet(lines.Buffer())) != 0) break;
      headerRead = true;
      if (CheckEngine(RecordBufferCopy(lines.Buffer(), scratch.Buffer())) != 0 ||
          CheckEngine(RecordInsert(scratch.Table(), scratch.Buffer())) != 0) {
        break;
      }
    }
  }
  CheckEngine(scratch.Close());
  CheckEngine(lines.Close());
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
  for (uint32_t n = 1; n <= lineCount; ++n) {
    if (ErrorCode error = RecordGoto(formTable.Table(), static_cast<int32_t>(n))) return error;
    if (ErrorCode error = RecordGet(formTable.Table(), formTable.Buffer())) return error;
    if (ErrorCode error = RecordBufferCopy(formTable.Buffer(), buffer)) return error;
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
