/*
 * Shows the list of entered contracts and leaves the removal of the picked one to the picker's
 * Delete; the constructor chooses the list's columns by slot, and the picker lives only for one
 * run.
 */
#include "contracts/ContractDeletion.h"

#include <algorithm>
#include <memory>

#include "contracts/ContractHeader.h"
#include "contracts/ContractPickers.h"
#include "platform/Gb2312.h"
#include "screen/CreateTask.h"
#include "screen/MessageBox.h"
#include "screen/SystemErrors.h"
#include "store/TableCatalog.h"

namespace qh {

namespace {

constexpr uint16_t kPurchaseSlot = CatalogSlot::PurchaseContracts;

}  // namespace

ContractDelete::ContractDelete(uint16_t contractSlot)
    : slot(contractSlot), contracts(EnteredContracts(contractSlot)) {
  if (slot == kPurchaseSlot) {
    const char purchaseColumns[7] = {1, 2, 3, 4, 5, 6, 0};
    std::copy(purchaseColumns, purchaseColumns + 7, pickColumns);
  }
}

void ContractDelete::ContractDeleteRun() {
  // Key caption "A": the pick list takes the key field's caption from ENGCH.
  auto picker = EnteredContractPicker(contracts, pickColumns, "A");
  if (picker == nullptr) {
    ShowError(SystemError::OutOfMemory);
    return;
  }
  const bool picked = picker->Run() == 1;
  // 0 stands for no pick, so that leaving the list neither deletes nor reports. A pick whose
  // record is -1 skips the deletion and ends in the RecordNotFound message, shown once the picker
  // is gone.
  const int32_t record = picked ? picker->Record() : 0;
  if (picked && record != -1) {
    CopyGb2312Text(number, sizeof number, picker->Text());
    picker->Delete();
  }
  picker.reset();
  if (record == -1) ShowError(EngineError::RecordNotFound);
}

void RunContractDeletion(uint16_t contractSlot) {
  if (auto task = CreateTask<ContractDelete>(contractSlot)) task->ContractDeleteRun();
}

}  // namespace qh
