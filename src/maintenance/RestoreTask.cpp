/*
 * Reads a backup table back into the contracts in force. RunRestore asks for the file, refuses a
 * missing table or one of the installation's own, and leaves the work to AppendAll. That collects
 * the contract numbers already present, then walks the backup once, adding lines and one list
 * record per new contract inside a single ContractChange. Its counts and flagError are stored in
 * the task, and RunRestore reads them for the boxes only after the change has succeeded.
 */
#include "maintenance/RestoreTask.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "contracts/ContractChange.h"
#include "contracts/ContractHeader.h"
#include "contracts/ContractMoves.h"
#include "controls/Fields.h"
#include "maintenance/BackupTables.h"
#include "maintenance/MaintenanceBoxes.h"
#include "platform/Gb2312.h"
#include "screen/CreateTask.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/ShownWindow.h"
#include "screen/StatusLine.h"
#include "screen/SystemErrors.h"
#include "screen/Window.h"
#include "store/TableCatalog.h"

namespace qh {

namespace {

constexpr ScreenWindow kNameBox{WindowStyle::BevelShadow, 0, 150, 196, 300, 100, 3, nullptr};
constexpr uint16_t kNumberField = 1;
constexpr char kNameHelp[] = "请输入将要读入到数据库的带驱动器及路径的源文件名称。";

// Field 1 of every record of a table.
ErrorCode NumbersOf(TableHandle table, RecordHandle buffer, std::set<std::string>& numbers) {
  ErrorCode at = RecordFirst(table);
  for (; at == 0; at = RecordNext(table)) {
    char number[256] = {};
    if (ErrorCode error = RecordGet(table, buffer)) return error;
    if (ErrorCode error = FieldGetText(buffer, kNumberField, sizeof number, number)) return error;
    // The set drops repeats, so a contract with many lines counts once.
    numbers.insert(number);
  }
  // The two codes that mean no more records, or none at all, become success; an empty table simply
  // adds no numbers.
  return at == EngineError::EndOfTable || at == EngineError::EmptyTable ? 0 : at;
}

}  // namespace

RestoreTask::RestoreTask(uint16_t tableSlot) : slot(tableSlot) {}

RestoreTask::~RestoreTask() {
  ClearWorkArea();
}

uint8_t RestoreTask::AskRestoreFile() {
  ScreenWindow box = kNameBox;
  const ShownWindow shown(&box);
  WindowText(&box, 48, 30, "请输入恢复的库文件", 14);
  auto name = TextFieldCreate(200, 252, 24, 12, 1);
  if (name == nullptr || !name->Valid()) {
    ShowError(SystemError::OutOfMemory);
    return 0;
  }
  name->Activate();
  ShowHelpLine(kNameHelp);
  uint8_t answer = 0;
  for (KeyCode key = ReadKey();; key = ReadKey()) {
    if (key == Key::Enter || key == Key::Esc) {
      answer = key == Key::Enter ? 1 : 0;
      break;
    }
    name->HandleKey(key);
  }
  // Copied while the control still exists; on Esc fileName stays as it was.
  if (answer == 1) CopyGb2312Text(fileName, sizeof fileName, name->GetText());
  ShowHelpLine(std::string(224, ' ').c_str());
  name.reset();
  return answer;
}

ErrorCode RestoreTask::AppendAll() {
  const ContractPair work = ContractsInForce(slot);
  ContractChange change;
  TableWithBuffer *list = nullptr, *lines = nullptr;
  if (ErrorCode error = change.Open(work.list.c_str(), &list)) return error;
  if (ErrorCode error = change.Open(work.lines.c_str(), &lines)) return error;
  std::set<std::string> inForce;
  // Both tables feed one set, so a contract found in only one of them still counts as in force.
  // This must be finished before the first insert, or the restore would take its own new contracts
  // for old ones.
  if (ErrorCode error = NumbersOf(list->Table(), list->Buffer(), inForce)) return error;
  if (ErrorCode error = NumbersOf(lines->Table(), lines->Buffer(), inForce)) return error;

  TableWithBuffer backup;
  if (ErrorCode error = backup.Open(fileName)) return error;
  const RecordHandle line = backup.Buffer();
  std::set<std::string> listed, passedOver;
  ErrorCode at = RecordFirst(backup.Table());
  ErrorCode result = 0;
  for (; at == 0 && result == 0; at = RecordNext(backup.Table())) {
    char number[256] = {};
    if ((result = RecordGet(backup.Table(), line)) != 0) break;
    if ((result = FieldGetText(line, kNumberField, sizeof number, number)) != 0) break;
    // For backup lines A, A, B with B in force, both lines of A are added under one list record
    // and B is passed over: added becomes 1 and skipped 1.
    if (inForce.count(number) != 0) {
      passedOver.insert(number);
      continue;
    }
    // True only at the first line of a number, so the list record is made once, even when the
    // lines of a contract do not stand together.
    if (listed.insert(number).second) {
      if ((result = ListRecordFromLine(line, list->Buffer())) != 0) break;
      if ((result = RecordInsert(list->Table(), list->Buffer())) != 0) break;
    }
    if ((result = RecordBufferCopy(line, lines->Buffer())) != 0) break;
    // A failure here is caught by the loop condition, after one more step through the backup.
    result = RecordInsert(lines->Table(), lines->Buffer());
  }
  // The code of the walk counts only when no record operation failed, so the first error is the
  // one returned.
  if (result == 0 && at != EngineError::EndOfTable && at != EngineError::EmptyTable) result = at;
  if (ErrorCode closed = backup.Close(); result == 0) result = closed;
  // Leaves without Commit, so the lines and list records gathered so far do not take effect.
  if (result != 0) return result;
  added = static_cast<int32_t>(listed.size());
  skipped = static_cast<int32_t>(passedOver.size());
  // When every contract was skipped nothing is marked as changed, and flagError stays 0.
  if (added > 0) {
    change.MarkChanged({slot});
    flagError = change.FlagError();
  }
  return change.Commit();
}

uint16_t RestoreTask::RunRestore() {
  if (slot >= kCatalogSlots || AskRestoreFile() != 1) return 1;
  bool exists = false;
  if (ErrorCode error = TableExists(fileName, &exists)) {
    ShowError(error);
    return 1;
  }
  if (!exists) {
    ShowError(EngineError::TableNotFound);
    return 1;
  }
  // Tested after the existence check, so a missing file is reported as not found and not as a bad
  // name.
  if (IsInstallationTable(fileName)) {
    ShowError(EngineError::InvalidTableName);
    return 1;
  }
  // Shown after the change has ended, with the tables as they were.
  if (CheckEngine(AppendAll()) != 0) return 1;
  // Shown, but a missing CHANFLAG never stops the restore.
  ShowError(flagError);
  // Counts contracts, not lines; the notice comes before the completion box, and each waits for
  // its own key.
  if (skipped > 0) {
    char notice[40];
    std::snprintf(notice, sizeof notice, "%d 份合同已在执行中", static_cast<int>(skipped));
    ShowNoticeBox(notice, "未读入, 请按任一键继续!");
  }
  ShowCompletionBox("恢复数据库已完成");
  return 0;
}

void RunContractRestore(uint16_t workSlot) {
  if (auto task = CreateTask<RestoreTask>(workSlot)) task->RunRestore();
}

}  // namespace qh
