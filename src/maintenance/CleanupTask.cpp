#include "maintenance/CleanupTask.h"

#include <memory>
#include <new>

#include "maintenance/MaintenanceBoxes.h"
#include "screen/MessageBox.h"
#include "store/ChangeFlags.h"
#include "store/TableCatalog.h"
#include "store/TableStore.h"

namespace qh {

namespace {

struct CleanedTable {
  uint16_t slot;
  bool flagged;  // its change is noted in CHANFLAG (the line tables)
};

// Per kind, in the order they are emptied.
constexpr CleanedTable kCleaned[2][4] = {
    {{5, true}, {28, false}, {32, true}, {30, false}},
    {{6, true}, {29, false}, {33, true}, {31, false}},
};

}  // namespace

CleanupTask::CleanupTask(uint16_t contractKind) : kind(contractKind) {}

uint16_t CleanupTask::RunCleanup() {
  if (kind > 1) return 1;
  if (AskInDialogBox("是否决定清理[y/n] ? ", 30, 40, 0) != 1) return 1;
  ErrorCode error = 0;
  for (const CleanedTable& table : kCleaned[kind]) {
    error = ShowError(TableEmpty(TableCatalog[table.slot]));
    if (error != 0) break;
    // A flag that cannot be set is shown but does not stop the cleanup.
    if (table.flagged) ShowError(MarkChangeFlag(table.slot));
  }
  if (error != 0) return 1;
  ShowCompletionBox("清理数据库已完成");
  return 0;
}

void RunContractCleanup() {
  std::unique_ptr<CleanupTask> task(new (std::nothrow) CleanupTask(0));
  if (task == nullptr) {
    ShowError(140);
    return;
  }
  task->RunCleanup();
}

}  // namespace qh
