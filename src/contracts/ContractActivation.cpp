/*
 * Puts one entered contract in force by moving it between two sets of tables.
 * RunContractActivation creates the task for a pair of slots, and ActivationRun takes the picked
 * number through confirmation, check and move. A cancelled pick, a refusal or a failed check ends
 * the run before the move.
 */
#include "contracts/ContractActivation.h"

#include <algorithm>
#include <memory>

#include "contracts/ContractHeader.h"
#include "contracts/ContractPickers.h"
#include "screen/CreateTask.h"
#include "screen/MessageBox.h"
#include "store/TableCatalog.h"

namespace qh {

namespace {

constexpr uint16_t kSalesContractSlot = CatalogSlot::SalesContracts;
constexpr uint16_t kHelpTopic = 25;

}  // namespace

ContractActivation::ContractActivation(uint16_t fromSlot, uint16_t toSlot)
    : contractSlot(fromSlot),
      workSlot(toSlot),
      source(EnteredContracts(fromSlot)),
      target(ContractsInForce(toSlot)) {
  // Sales contracts keep the columns already set; other slots show columns 1 to 6, with 0 closing
  // the list.
  if (contractSlot != kSalesContractSlot) {
    const char otherColumns[7] = {1, 2, 3, 4, 5, 6, 0};
    std::copy(otherColumns, otherColumns + 7, pickColumns);
  }
}

uint8_t AskConfirmActivation() {
  return AskInDialogBox("是否确认合同运行 [y/n] ? ", 30, 30, kHelpTopic);
}

void ContractActivation::ActivationRun() {
  if (!PickContractNumber(EnteredContractPicker(source, pickColumns, "合同编号"), number,
                          sizeof number)) {
    return;
  }
  if (AskConfirmActivation() != 1) return;

  // Every check before anything moves: a contract in force already is asked
  // about once, for all four tables.
  bool inForce = false;
  if (ShowError(ContractHeld(target, number, &inForce)) != 0) return;
  if (inForce && AskConfirmActivation() != 1) return;

  // Kept apart from MoveContract's own result, which alone decides whether the move failed.
  ErrorCode flagError = 0;
  if (ShowError(MoveContract(source, target, number, {contractSlot, workSlot}, &flagError)) != 0) {
    return;
  }
  // Shown, but a missing CHANFLAG never stops the move.
  ShowError(flagError);
}

void RunContractActivation(uint16_t contractSlot, uint16_t workSlot) {
  // Without a task nothing runs.
  if (auto task = CreateTask<ContractActivation>(contractSlot, workSlot)) task->ActivationRun();
}

}  // namespace qh
