// Deleting a contract that is not in force: picked from the contract list,
// confirmed, and removed whole, its lines and then its list record, as one
// change. Contracts in force are never touched here, and the deletion is
// not noted in CHANFLAG.
#pragma once
#include <cstdint>

#include "contracts/ContractMoves.h"

namespace qh {

class ContractDelete {
 public:
  // slot: the contract table's catalog slot (5; 6 for purchases).
  explicit ContractDelete(uint16_t slot);

  void ContractDeleteRun();

  uint16_t slot;
  ContractPair contracts;
  char pickColumns[7] = {1, 2, 3, 4, 6, 10, 0};
  char number[17] = {};
};

// The menu action "3.销售合同删除" (140 when the task cannot be had).
void RunContractDeletion(uint16_t contractSlot);

}  // namespace qh
