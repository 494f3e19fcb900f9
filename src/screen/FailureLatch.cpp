/*
 * Passes engine codes through, showing and latching failures; a later zero leaves failed set.
 */
#include "screen/FailureLatch.h"

#include "screen/MessageBox.h"

namespace qh {

ErrorCode FailureLatch::CheckEngine(ErrorCode code) {
  if (code != 0) {
    ShowError(code);
    failed = 1;
  }
  return code;
}

}  // namespace qh
