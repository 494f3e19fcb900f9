#include "contracts/ContractPickers.h"

#include "screen/MessageBox.h"

namespace qh {

namespace {

constexpr uint16_t kPickRows = 10;

}  // namespace

uint8_t DeleteEnteredContract(const ContractPair& contracts, const char* number) {
  // Shown after the change has ended, with the tables as they were.
  return ShowError(DeleteContract(contracts, number)) == 0 ? 1 : 0;
}

std::unique_ptr<PickList> EnteredContractPicker(const ContractPair& contracts,
                                                const char* fieldNumbers, const char* keyCaption) {
  auto picker = PickListCreate(kPickRows, contracts.list.c_str(), fieldNumbers, keyCaption);
  if (picker != nullptr) {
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
