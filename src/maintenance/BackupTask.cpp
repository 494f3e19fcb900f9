/*
 * Asks for a target path and a date range, then copies the matching records of one catalogued
 * table into a newly made table. RunBackup leads: the dialog fills fileName, fromDate and toDate,
 * the name is checked, the target is created, and CopyRange moves the records through the two
 * record buffers. Engine errors pass through CheckEngine, and the shared failed flag decides at
 * the end whether the target is kept or deleted. Both tables must be closed before that decision.
 */
#include "maintenance/BackupTask.h"

#include <string>

#include "contracts/ContractHeader.h"
#include "controls/FieldCaptionList.h"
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
#include "screen/Text.h"
#include "screen/Window.h"
#include "store/TableCatalog.h"

namespace qh {

namespace {

constexpr uint16_t kBackupDateField = 2;
constexpr uint8_t kTextColour = 14, kFieldFg = 12, kFieldBg = 1;
constexpr uint16_t kNameCells = 24;
constexpr char kRangeHelp[] =
    "请输入备份数据的带驱动器及路径的文件名和需备份的起始时间，↑、↓键上下移动，Esc 键结束。";

// The caption of a field of the slot's table, read through a field-caption
// list that lives only for this.
std::string FieldCaption(uint16_t slot, uint16_t field) {
  FieldCaptionList captions(slot);
  std::string caption;
  // Fields count from 1 and entries from 0, so field 2 reads entries[1]. A list that does not
  // open, or a field out of range, gives an empty caption.
  if (captions.FieldCaptionListOpen(slot) == 0 && field >= 1 && field <= captions.fieldCount) {
    caption = captions.entries[field - 1].caption;
  }
  captions.FieldCaptionListClose();
  return caption;
}

}  // namespace

uint8_t ConfirmEditDone() {
  ScreenWindow box = kDialogBox;
  const ShownWindow shown(&box);
  WindowText(&box, 30, 30, "是否确认编辑完成[y/n] ? ", 15);
  WindowText(&box, 60, 54, "ESC - 退出", 15);
  uint8_t answer = 0;
  for (;;) {
    const KeyCode key = ReadKey();
    if (key == 'y' || key == 'Y') {
      answer = 1;
    } else if (key == 'n' || key == 'N') {
      answer = 2;
    } else if (key != Key::Esc) {
      // Other keys are ignored and the box stays up. Esc falls through to the break with the
      // answer still 0.
      continue;
    }
    break;
  }
  return answer;
}

BackupTask::BackupTask(uint16_t tableSlot, uint16_t field) : slot(tableSlot), dateField(field) {}

BackupTask::~BackupTask() {
  // Released by hand because members are destroyed only after the destructor's body, which would
  // be after the work area is repainted.
  for (auto& control : controls_) control.reset();
  ClearWorkArea();
}

uint8_t BackupTask::AskBackupRange() {
  const std::string caption = FieldCaption(slot, dateField);
  DrawText(200, 144, "请输入备份文件的名称", kTextColour);
  DrawText(200, 180, "请输入起始的", kTextColour);
  DrawText(304, 180, caption.c_str(), kTextColour);
  DrawText(200, 216, "请输入终止的", kTextColour);
  DrawText(304, 216, caption.c_str(), kTextColour);
  auto name = TextFieldCreate(200, 162, kNameCells, kFieldFg, kFieldBg);
  if (name == nullptr || !name->Valid()) {
    CheckEngine(SystemError::OutOfMemory);
    return 0;
  }
  controls_[0] = std::move(name);
  controls_[1] = DateFieldCreate(200, 198, kFieldFg, kFieldBg);
  controls_[2] = DateFieldCreate(200, 234, kFieldFg, kFieldBg);
  if (controls_[1] == nullptr || controls_[2] == nullptr) {
    CheckEngine(SystemError::OutOfMemory);
    return 0;
  }
  ShowHelpLine(kRangeHelp);

  uint16_t current = 0;
  controls_[current]->Activate();
  uint8_t answer = 0;
  for (;;) {
    const KeyCode key = ReadKey();
    if (key == Key::Enter || key == Key::Down || key == Key::Up) {
      controls_[current]->Deactivate();
      // The three fields form a ring: Up from field 0 gives (0 + 2) % 3 = 2, and Down or Enter
      // from field 2 gives (2 + 1) % 3 = 0.
      current = key == Key::Up ? (current + 2) % 3 : (current + 1) % 3;
      controls_[current]->Activate();
    } else if (key == Key::Esc) {
      controls_[current]->Deactivate();
      answer = ConfirmEditDone();
      // Activated again whatever the answer, so that editing can go on after 2 and the Deactivate
      // behind the loop always meets an active field.
      controls_[current]->Activate();
      if (answer != 2) break;
    } else {
      controls_[current]->HandleKey(key);
    }
  }
  controls_[current]->Deactivate();
  if (answer == 1) {
    // The texts have to be taken before the controls are released below. The second date is parsed
    // only when the first was accepted, so one error is shown and not two.
    CopyGb2312Text(fileName, sizeof fileName, controls_[0]->GetText());
    if (CheckEngine(ParseBackupDate(controls_[1]->GetText(), &fromDate)) == 0) {
      CheckEngine(ParseBackupDate(controls_[2]->GetText(), &toDate));
    }
  }
  ShowHelpLine(std::string(224, ' ').c_str());
  for (auto& control : controls_) control.reset();
  // A date that was refused has set failed, so a confirmed dialog still counts as cancelled.
  return answer == 1 && !failed ? 1 : 0;
}

void BackupTask::CopyRange() {
  ErrorCode at = RecordFirst(source.Table());
  for (; at == 0; at = RecordNext(source.Table())) {
    EngineDate date = 0;
    if (CheckEngine(RecordGet(source.Table(), source.Buffer())) != 0 ||
        CheckEngine(FieldGetDate(source.Buffer(), dateField, &date)) != 0) {
      // No status is returned; RunBackup learns of the failure from the failed flag.
      return;
    }
    // Both ends belong to the range, so equal dates select a single day. A start after the end
    // selects nothing.
    if (fromDate <= date && date <= toDate) {
      if (CheckEngine(RecordBufferCopy(source.Buffer(), target.Buffer())) != 0 ||
          CheckEngine(RecordInsert(target.Table(), target.Buffer())) != 0) {
        return;
      }
    }
  }
  // Running off the end, or finding no record at all, is the normal finish; any other code is a
  // real error.
  if (at != EngineError::EndOfTable && at != EngineError::EmptyTable) CheckEngine(at);
}

uint16_t BackupTask::RunBackup() {
  // The slot is tested first because it later indexes TableCatalog, and a bad one ends the task
  // before anything is asked.
  if (slot >= kCatalogSlots || AskBackupRange() != 1) return 1;
  bool exists = false;
  // Must come before CreateTableLike, which replaces whatever stands under the name.
  if (TableExists(fileName, &exists) != 0 || IsInstallationTable(fileName)) {
    ShowError(EngineError::InvalidTableName);
    return 1;
  }
  // A fresh table of the work table's fields; nothing of an earlier table
  // of that name is kept.
  if (CheckEngine(CreateTableLike(fileName, TableCatalog[slot])) != 0) return 1;
  if (CheckEngine(target.Open(fileName)) == 0 &&
      CheckEngine(source.Open(TableCatalog[slot])) == 0) {
    CopyRange();
  }
  CheckEngine(source.Close());
  // Closed before the check of failed, so that an error on closing also discards the backup and
  // the table is no longer open when it is deleted.
  CheckEngine(target.Close());
  if (failed) {
    // An unfinished backup would restore only part of the range.
    ShowError(TableDelete(fileName));
    return 1;
  }
  ShowCompletionBox("备份数据库已完成");
  return 0;
}

void RunContractBackup(uint16_t workSlot) {
  if (auto task = CreateTask<BackupTask>(workSlot, kBackupDateField)) task->RunBackup();
}

}  // namespace qh
