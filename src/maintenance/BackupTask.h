// Backing up the contracts in force: the lines of the work table (SALEWORK)
// whose date lies in a range the user gives are copied into a new table of
// the same fields at a path the user types (another disk, typically). The
// work table is only read. A backup that fails is removed again, so that
// no half backup is left to be restored later.
#pragma once
#include <cstdint>
#include <memory>

#include "controls/FieldControl.h"
#include "platform/Types.h"
#include "screen/FailureLatch.h"
#include "store/TableStore.h"
#include "store/TableWithBuffer.h"

namespace qh {

class BackupTask : public FailureLatch {
 public:
  BackupTask(uint16_t slot, uint16_t dateField);
  // Repaints the empty work area of the main screen.
  ~BackupTask();

  // 0 done, 1 cancelled or failed.
  uint16_t RunBackup();

  uint16_t slot;
  uint16_t dateField;
  char fileName[30] = {};
  TableWithBuffer source, target;
  EngineDate fromDate = 0, toDate = 0;

 protected:
  // The file name and the two dates typed on the work area: 1 confirmed
  // (the range and the name taken), 0 cancelled.
  uint8_t AskBackupRange();
  void CopyRange();

 private:
  std::unique_ptr<FieldControl> controls_[3];
};

// "是否确认编辑完成[y/n] ? ": 1 for y or Y, 2 for n or N (go on editing), 0
// for Esc.
uint8_t ConfirmEditDone();

// The menu action "1.销售合同备份": the backup of the work slot by its date
// field 2 (140 when the task cannot be had).
void RunContractBackup(uint16_t workSlot);

}  // namespace qh
