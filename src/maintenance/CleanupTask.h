// Cleaning the contract tables: after a confirmation the four tables of one
// contract kind (sales: SALECNTC, SALENAME, SALEWORK, SALEWNAM) are emptied,
// keeping their structure.
#pragma once
#include <cstdint>

namespace qh {

class CleanupTask {
 public:
  // kind 0 sales (the slots 5, 28, 32, 30), 1 purchases (6, 29, 33, 31).
  explicit CleanupTask(uint16_t kind);

  // 0 when cleaned, 1 when declined or failed. The four tables are emptied
  // as one change (5, 28, 32, 30): an interruption or a full disk leaves all
  // four as they were or all four empty, the line tables' change flags in
  // CHANFLAG set with them. An error is shown and ends the cleanup with
  // nothing emptied or flagged; only a complete one shows the completion
  // box.
  uint16_t RunCleanup();

  uint16_t kind;
};

// The menu action "3.销售合同清理": the cleanup of the sales contracts (140
// when the task cannot be had).
void RunContractCleanup();

}  // namespace qh
