// Putting a contract into force: the contract picked from the list of the
// entered contracts moves whole, its lines and its list record, from the
// contract table and its list (SALECNTC, SALENAME) to the work table and
// its list (SALEWORK, SALEWNAM), as one change. A number already in force
// is asked about once more for the whole contract; yes adds the lines
// beside those in force and keeps the list record in force.
#pragma once
#include <cstdint>

#include "contracts/ContractMoves.h"

namespace qh {

class ContractActivation {
 public:
  ContractActivation(uint16_t contractSlot, uint16_t workSlot);

  void ActivationRun();

  uint16_t contractSlot, workSlot;
  ContractPair source, target;
  char pickColumns[7] = {1, 2, 3, 4, 6, 10, 0};
  char number[17] = {};
};

// "是否确认合同运行 [y/n] ? ": 1 for y or Y; 0 for n, N or Esc.
uint8_t AskConfirmActivation();

// The menu action "1.合同正式执行" (140 when the task cannot be had).
void RunContractActivation(uint16_t contractSlot, uint16_t workSlot);

}  // namespace qh
