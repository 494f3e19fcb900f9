#include "maintenance/CleanupTask.h"

#include <memory>
#include <vector>

#include "contracts/ContractChange.h"
#include "maintenance/MaintenanceBoxes.h"
#include "screen/CreateTask.h"
#include "screen/MessageBox.h"
#include "store/TableCatalog.h"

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

// Empties the kind's four tables as one change, with the line tables'
// change flags set in CHANFLAG as part of it: a crash or a full disk leaves
// all four as they were and unflagged, or all four empty and flagged, never
// a contract's list record without its lines. A CHANFLAG that cannot be had
// does not stop the cleanup; its error goes to *flagError. The tables are
// let go before any box is shown.
ErrorCode EmptyTables(uint16_t kind, ErrorCode* flagError) {
  ContractChange change;
  std::vector<uint16_t> flagged;
  for (const CleanedTable& table : kCleaned[kind]) {
    if (ErrorCode e = change.Empty(TableCatalog[table.slot])) return e;
    if (table.flagged) flagged.push_back(table.slot);
  }
  change.MarkChanged(flagged);
  *flagError = change.FlagError();
  return change.Commit();
}

}  // namespace

CleanupTask::CleanupTask(uint16_t contractKind) : kind(contractKind) {}

uint16_t CleanupTask::RunCleanup() {
  if (kind > 1) return 1;
  if (AskInDialogBox("是否决定清理[y/n] ? ", 30, 40, 0) != 1) return 1;
  ErrorCode flagError = 0;
  if (ShowError(EmptyTables(kind, &flagError)) != 0) return 1;
  // A flag that cannot be set is shown but does not fail the cleanup.
  ShowError(flagError);
  ShowCompletionBox("清理数据库已完成");
  return 0;
}

void RunContractCleanup() {
  if (auto task = CreateTask<CleanupTask>(0)) task->RunCleanup();
}

}  // namespace qh
