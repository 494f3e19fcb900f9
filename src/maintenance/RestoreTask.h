// Reading a backup in again: every line of a backup table (another disk,
// typically) is added to the work table (SALEWORK), and every contract it
// brings gets its list record in the work list (SALEWNAM), made from its
// first line, so that it can be picked again after a cleanup. A contract
// already in force is skipped whole, so that reading the same backup twice
// never doubles a contract; how many were skipped is told. Everything is
// one change over the two tables: a failure adds nothing.
#pragma once
#include <cstdint>

#include "platform/Types.h"
#include "screen/FailureLatch.h"
#include "store/TableStore.h"

namespace qh {

class RestoreTask : public FailureLatch {
 public:
  explicit RestoreTask(uint16_t slot);
  // Repaints the empty work area of the main screen.
  ~RestoreTask();

  // 0 done, 1 cancelled or failed.
  uint16_t RunRestore();

  uint16_t slot;
  char fileName[30] = {};
  // Contracts of the backup added, and skipped as already in force.
  int32_t added = 0, skipped = 0;
  // CHANFLAG could not take the change flag.
  ErrorCode flagError = 0;

 protected:
  // The source table's name typed in its box: 1 on Enter, 0 on Esc.
  uint8_t AskRestoreFile();
  // The change itself: the lines and list records appended; 0 or the first
  // error.
  ErrorCode AppendAll();
};

// The menu action "2.销售合同读入": the restore into the work slot (140 when
// the task cannot be had).
void RunContractRestore(uint16_t workSlot);

}  // namespace qh
