#include "contracts/ContractEditor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "contracts/ContractMoves.h"
#include "contracts/ContractPickers.h"
#include "controls/Fields.h"
#include "platform/Gb2312.h"
#include "screen/CreateTask.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/ShownWindow.h"
#include "screen/Window.h"
#include "store/TableCatalog.h"
#include "store/TableChangeGroup.h"
#include "store/TableWithBuffer.h"

namespace qh {

namespace {

constexpr uint16_t kHelpTopic = 25;
constexpr uint8_t kBoxTextColour = 15;

// The overwrite question for an existing number: true for y. For n, N or
// Esc the new number is read in the same box into `newNumber` (empty when
// the user gives none) and false is returned.
bool AskOverwrite(char* newNumber, size_t size) {
  ScreenWindow box = kDialogBox;
  ShownWindow shown(&box);
  if (AskInShownBox(&box, "记录已存在是否覆盖[y/n] ? ", 30, 30, kHelpTopic) == 1) {
    return true;
  }
  newNumber[0] = '\0';
  WindowText(&box, 30, 48, "请输入新的编号:", kBoxTextColour);
  // The field takes a whole contract number (16 cells reach just inside
  // the box's right edge), so that no typed number is cut.
  auto field = TextFieldCreate(312, 252, static_cast<uint16_t>(size - 1), 12, 1);
  if (field == nullptr || !field->Valid()) {
    shown.Hide();
    ShowError(SystemError::OutOfMemory);
    return false;
  }
  field->Activate();
  for (KeyCode key = ReadKey(); key != Key::Enter; key = ReadKey()) field->HandleKey(key);
  CopyGb2312Text(newNumber, size, field->GetText());
  return false;
}

void RunContractEditor(uint16_t contractSlot, uint8_t mode) {
  if (auto editor = CreateTask<ContractEditor>(contractSlot, mode)) editor->ContractEditorRun();
}

}  // namespace

ContractEditor::ContractEditor(uint16_t slot, uint8_t editMode)
    : mode(editMode), contractSlot(slot) {
  if (PlaceOverScratchTable(slot, contractPath, sizeof contractPath, scratchName,
                            sizeof scratchName)) {
    listPath = ContractListPath(contractPath);
  }
}

ContractEditor::~ContractEditor() {
  ClearWorkArea();
}

uint8_t AskSaveContract() {
  return AskInDialogBox("编辑内容是否存盘 [y/n] ? ", 30, 30, kHelpTopic);
}

void ContractEditor::ContractEditorRun() {
  if (failed || CheckEngine(EmptyScratchTable()) != 0) return;
  if (mode == kModify) {
    auto picker = EnteredContractPicker(EnteredContracts(contractSlot), pickColumns, "合同编号");
    if (picker == nullptr) {
      CheckEngine(SystemError::OutOfMemory);
      return;
    }
    const uint8_t picked = picker->Run();
    CopyGb2312Text(number, sizeof number, picker->Text());
    picker.reset();
    if (picked != 1) return;
    CopyGb2312Text(oldNumber, sizeof oldNumber, number);
    LoadContract();
    if (failed) return;
  }

  FormOpen(CatalogSlot::Scratch, false);
  if (failed) return;
  HeaderBuildControls();
  if (failed) return;
  HeaderShow();
  GridShow();
  // Tab moves between the header and the goods lines; Esc in either ends.
  for (;;) {
    if (HeaderEdit() != 1 || failed) break;
    if (GridEdit(0) != 1 || failed) break;
  }
  if (failed || AskSaveContract() != 1) return;

  HeaderCommit();
  if (failed) return;
  if (mode == kAdd || std::strcmp(number, oldNumber) != 0) {
    if (CheckContractNumber() != 1) return;
  }
  SaveContract();
}

ErrorCode ContractEditor::EmptyScratchTable() {
  return EmptyScratchTableLike(scratchName, contractPath);
}

void ContractEditor::LoadContract() {
  if (CheckEngine(EmptyScratchTable()) != 0) return;
  bool headerRead = false;
  LoadLines(contractPath, scratchName, &headerRead);
  if (!failed && !headerRead) LoadListHeader();
}

// A contract without goods lines has its header only in its list record;
// without it the change would show an empty header and save it over the
// stored one.
void ContractEditor::LoadListHeader() {
  TableWithBuffer list;
  if (CheckEngine(list.Open(listPath.c_str())) == 0 &&
      CheckEngine(FieldPutText(list.Buffer(), 1, number)) == 0) {
    const ErrorCode found = FieldSearch(list.Table(), list.Buffer(), 1, 0);
    if (found != EngineError::RecordNotFound && CheckEngine(found) == 0 &&
        CheckEngine(RecordGet(list.Table(), list.Buffer())) == 0) {
      CheckEngine(HeaderGet(list.Buffer()));
    }
  }
  CheckEngine(list.Close());
}

uint8_t ContractEditor::CheckContractNumber() {
  replacing = false;
  for (;;) {
    TableWithBuffer list;
    if (CheckEngine(list.Open(listPath.c_str())) != 0) return 0;
    ErrorCode found = FieldPutText(list.Buffer(), 1, number);
    if (found == 0) found = FieldSearch(list.Table(), list.Buffer(), 1, 0);
    CheckEngine(list.Close());
    if (found != EngineError::RecordNotFound) CheckEngine(found);
    if (failed) return 0;
    if (found == EngineError::RecordNotFound) return 1;
    if (AskOverwrite(number, sizeof number)) {
      replacing = true;
      return 1;
    }
    if (number[0] == '\0') return 0;
  }
}

ErrorCode ContractEditor::WriteLines(TableHandle lines, RecordHandle buffer,
                                     const std::vector<std::string>& replaced) {
  for (const std::string& old : replaced) {
    if (ErrorCode error = DeleteRecordsOf(lines, buffer, old.c_str())) return error;
  }
  return InsertLinesWithHeader(lines, buffer);
}

ErrorCode ContractEditor::WriteListRecord(TableHandle list, RecordHandle buffer,
                                          const std::vector<std::string>& replaced) {
  for (const std::string& old : replaced) {
    if (ErrorCode error = DeleteRecordsOf(list, buffer, old.c_str())) return error;
  }
  if (ErrorCode error = RecordBufferClear(buffer)) return error;
  if (ErrorCode error = HeaderPut(buffer)) return error;
  return RecordInsert(list, buffer);
}

// A save changes two tables: the old lines and list record go, the new ones
// come. Both join one change group, so that they are written back together
// when the group commits: a failure at any step, a full disk or a crash
// leaves both tables as they were or both with the new contract.
void ContractEditor::SaveContract() {
  std::vector<std::string> replaced;
  if (mode == kModify) replaced.emplace_back(oldNumber);
  if (replacing && std::find(replaced.begin(), replaced.end(), number) == replaced.end()) {
    replaced.emplace_back(number);
  }

  // The group outlives the handles: closing a joined table writes nothing,
  // and without the commit the group gives both tables' changes up.
  TableChangeGroup group;
  TableWithBuffer lines, list;
  ErrorCode error = lines.Open(contractPath);
  if (error == 0) error = list.Open(listPath.c_str());
  if (error == 0) error = group.Join(lines.Table());
  if (error == 0) error = group.Join(list.Table());
  if (error == 0) error = SumLineTotals();
  if (error == 0) error = WriteLines(lines.Table(), lines.Buffer(), replaced);
  if (error == 0) error = WriteListRecord(list.Table(), list.Buffer(), replaced);
  if (ErrorCode closed = lines.Close(); error == 0) error = closed;
  if (ErrorCode closed = list.Close(); error == 0) error = closed;
  if (error == 0) error = group.Commit();
  if (CheckEngine(error) != 0) return;
  MarkTableChanged(contractSlot);
}

void RunContractEntry(uint16_t contractSlot) {
  RunContractEditor(contractSlot, ContractEditor::kAdd);
}

void RunContractChange(uint16_t contractSlot) {
  RunContractEditor(contractSlot, ContractEditor::kModify);
}

}  // namespace qh
