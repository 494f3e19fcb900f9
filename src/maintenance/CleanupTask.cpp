#include "maintenance/CleanupTask.h"

#include <memory>
#include <vector>

#include "maintenance/MaintenanceBoxes.h"
#include "screen/CreateTask.h"
#include "screen/MessageBox.h"
#include "store/ChangeFlags.h"
#include "store/TableCatalog.h"
#include "store/TableChangeGroup.h"

namespace qh {

namespace {

struct CleanedTable {
  uint16_t slot;
  bool flagged;  // its change is noted in CHANFLAG (the line tables)
};

// Per kind, in the order they join the change.
constexpr CleanedTable kCleaned[2][4] = {
    {{CatalogSlot::SalesContracts, true},
     {CatalogSlot::SalesContractList, false},
     {CatalogSlot::SalesWork, true},
     {CatalogSlot::SalesWorkList, false}},
    {{CatalogSlot::PurchaseContracts, true},
     {CatalogSlot::PurchaseContractList, false},
     {CatalogSlot::PurchaseWork, true},
     {CatalogSlot::PurchaseWorkList, false}},
};

// Empties the kind's four tables as one change: a crash or a full disk
// leaves all four as they were or all four empty, never a contract's list
// record without its lines. The tables are let go before any box is shown.
ErrorCode EmptyTables(uint16_t kind) {
  TableChangeGroup group;
  for (const CleanedTable& table : kCleaned[kind]) {
    if (ErrorCode e = group.Empty(TableCatalog[table.slot])) return e;
  }
  return group.Commit();
}

}  // namespace

CleanupTask::CleanupTask(uint16_t contractKind) : kind(contractKind) {}

uint16_t CleanupTask::RunCleanup() {
  if (kind > 1) return 1;
  if (AskInDialogBox("是否决定清理[y/n] ? ", 30, 40, 0) != 1) return 1;
  if (ShowError(EmptyTables(kind)) != 0) return 1;
  std::vector<uint16_t> changed;
  for (const CleanedTable& table : kCleaned[kind]) {
    if (table.flagged) changed.push_back(table.slot);
  }
  // A flag that cannot be set is shown but does not fail the cleanup.
  ShowError(MarkChangeFlags(changed));
  ShowCompletionBox("清理数据库已完成");
  return 0;
}

void RunContractCleanup() {
  if (auto task = CreateTask<CleanupTask>(0)) task->RunCleanup();
}

}  // namespace qh
