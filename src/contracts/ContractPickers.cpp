/*
 * Builds the pick lists over a contract list and runs one to obtain a number. Both builders make
 * the same ten-row list and differ in what Del does: one deletes the whole contract through
 * DeleteEnteredContract, the other refuses. PickContractNumber owns the picker it is given, which
 * is gone by the time it returns.
 */
#include "contracts/ContractPickers.h"

#include "platform/Gb2312.h"
#include "screen/MessageBox.h"
#include "screen/SystemErrors.h"

namespace qh {

namespace {

constexpr uint16_t kPickRows = 10;

}  // namespace

bool PickContractNumber(std::unique_ptr<PickList> picker, char* number, size_t size) {
  if (picker == nullptr) {
    ShowError(SystemError::OutOfMemory);
    return false;
  }
  if (picker->Run() != 1) return false;
  if (picker->Record() == -1) {
    picker.reset();
    ShowError(EngineError::RecordNotFound);
    return false;
  }
  CopyGb2312Text(number, size, picker->Text());
  return true;
}

uint8_t DeleteEnteredContract(const ContractPair& contracts, const char* number) {
  // Shown after the change has ended, with the tables as they were.
  return ShowError(DeleteContract(contracts, number)) == 0 ? 1 : 0;
}

std::unique_ptr<PickList> EnteredContractPicker(const ContractPair& contracts,
                                                const char* fieldNumbers, const char* keyCaption) {
  auto picker = PickListCreate(kPickRows, contracts.list.c_str(), fieldNumbers, keyCaption);
  if (picker != nullptr) {
    // The pair is captured by value because the action outlives this call, and a caller may pass a
    // temporary pair, as ContractPrint does.
    picker->SetDeleteAction(
        [contracts](const char* number) { return DeleteEnteredContract(contracts, number); });
  }
  return picker;
}

std::unique_ptr<PickList> InForceContractPicker(const ContractPair& contracts,
                                                const char* fieldNumbers, const char* keyCaption) {
  auto picker = PickListCreate(kPickRows, contracts.list.c_str(), fieldNumbers, keyCaption);
  if (picker != nullptr) picker->RefuseDelete();
  return picker;
}

}  // namespace qh
