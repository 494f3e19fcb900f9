/*
 * Keeps the opened tables in a fixed array and joins each to one group, so that edits made through
 * the returned pointers reach the disk only by way of Commit, which writes the group first and
 * closes the tables after.
 */
#include "contracts/ContractChange.h"

#include "store/ChangeFlags.h"
#include "store/TableCatalog.h"

namespace qh {

ContractChange::~ContractChange() {
  static_cast<void>(CloseAll());
}

ErrorCode ContractChange::Open(const char* path, TableWithBuffer** table) {
  if (count_ == kTables) return EngineError::NoTableHandles;
  TableWithBuffer& opened = tables_[count_];
  if (ErrorCode error = opened.Open(path)) return error;
  // Counted before the join, so that a table whose join fails is still closed by CloseAll.
  ++count_;
  if (ErrorCode error = group_.Join(opened.Table())) return error;
  *table = &opened;
  return 0;
}

ErrorCode ContractChange::Empty(const char* path) {
  return group_.Empty(path);
}

void ContractChange::MarkChanged(const std::vector<uint16_t>& slots) {
  TableWithBuffer* flags = nullptr;
  flagError_ = Open(TableCatalog[CatalogSlot::ChangeFlags], &flags);
  if (flagError_ == 0) flagError_ = MarkChangeFlagsIn(flags->Table(), flags->Buffer(), slots);
}

ErrorCode ContractChange::Commit() {
  if (ErrorCode error = group_.Commit()) return error;
  return CloseAll();
}

// A joined table is not written when it closes: its changes wait for the
// group.
ErrorCode ContractChange::CloseAll() {
  ErrorCode result = 0;
  for (size_t i = 0; i < count_; ++i) {
    // The loop goes on past a failed close; the first error is the one returned.
    if (ErrorCode error = tables_[i].Close(); result == 0) result = error;
  }
  count_ = 0;
  return result;
}

}  // namespace qh
