#include "contracts/ContractChange.h"

namespace qh {

ContractChange::~ContractChange() {
  static_cast<void>(CloseAll());
}

ErrorCode ContractChange::Open(const char* path, TableWithBuffer** table) {
  if (count_ == kTables) return EngineError::NoTableHandles;
  TableWithBuffer& opened = tables_[count_];
  if (ErrorCode error = opened.Open(path)) return error;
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
    if (ErrorCode error = tables_[i].Close(); result == 0) result = error;
  }
  count_ = 0;
  return result;
}

}  // namespace qh
