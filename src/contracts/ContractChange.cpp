#include "contracts/ContractChange.h"

#include "contracts/ContractHeader.h"

namespace qh {

ContractChange::~ContractChange() {
  CloseAll();
}

ErrorCode ContractChange::Open(const char* path, Table** table) {
  if (count_ == kTables) return EngineError::NoTableHandles;
  Table& opened = tables_[count_];
  if (ErrorCode error = OpenTableWithBuffer(path, opened.table, opened.buffer)) return error;
  ++count_;
  *table = &opened;
  return 0;
}

// The tables are written back in the order they were opened.
ErrorCode ContractChange::Commit() {
  return CloseAll();
}

ErrorCode ContractChange::CloseAll() {
  ErrorCode result = 0;
  for (size_t i = 0; i < count_; ++i) {
    if (ErrorCode error = CloseTableWithBuffer(tables_[i].table, tables_[i].buffer); result == 0) {
      result = error;
    }
  }
  count_ = 0;
  return result;
}

}  // namespace qh
