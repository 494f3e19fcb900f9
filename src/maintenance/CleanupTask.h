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

  // 0 when cleaned, 1 when declined or failed. The lines are emptied before
  // their lists (5, 28, then 32, 30), so that an interruption leaves at worst
  // contracts without lines, never lines without their contract; the first
  // error is shown and ends the cleanup, and only a complete one shows the
  // completion box.
  uint16_t RunCleanup();

  uint16_t kind;
};

// The menu action "3.销售合同清理": the cleanup of the sales contracts (140
// when the task cannot be had).
void RunContractCleanup();

}  // namespace qh
