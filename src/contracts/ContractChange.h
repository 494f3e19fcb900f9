// One change over the tables that hold contracts: the tables a task changes
// together (a contract's lines and its list record, in one or two pairs)
// are opened with their record buffers and joined to one TableChangeGroup
// (or emptied whole in it), changed in memory, with their change flags in
// CHANFLAG, and written back by Commit all or none, a kill or a
// full disk at any step included. Without a successful Commit every change
// made through them is given up when the change ends, so that an error is
// shown with the tables as they were.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Types.h"
#include "store/TableChangeGroup.h"
#include "store/TableWithBuffer.h"

namespace qh {

class ContractChange {
 public:
  ContractChange() = default;
  // Closes every table; changes not committed are given up.
  ~ContractChange();
  ContractChange(const ContractChange&) = delete;
  ContractChange& operator=(const ContractChange&) = delete;

  // Opens the table at path with a record buffer and joins it to the
  // change; *table stays valid while the change lives. At most kTables.
  [[nodiscard]] ErrorCode Open(const char* path, TableWithBuffer** table);
  // Empties the closed table at path as part of the change (see
  // TableChangeGroup::Empty).
  [[nodiscard]] ErrorCode Empty(const char* path);
  // Sets the change flags of the slots in CHANFLAG as part of the change,
  // so that they are written with it. A CHANFLAG that cannot be had or
  // changed never stops the change: its error is kept for FlagError().
  void MarkChanged(const std::vector<uint16_t>& slots);
  ErrorCode FlagError() const { return flagError_; }
  // Writes the changes of every table back, all or none, then closes them.
  [[nodiscard]] ErrorCode Commit();

  // The four contract tables and CHANFLAG.
  static constexpr size_t kTables = 5;

 private:
  ErrorCode CloseAll();

  // Declared first, so that it gives up only after the tables are closed.
  TableChangeGroup group_;
  std::array<TableWithBuffer, kTables> tables_;
  size_t count_ = 0;
  ErrorCode flagError_ = 0;
};

}  // namespace qh
