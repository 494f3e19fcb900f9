// The failure latch every task object and form carries: an engine or system
// error is shown once, in the error box, and latches `failed`; once failed,
// every later step of the object stops at its next check.
#pragma once
#include <cstdint>

#include "platform/Types.h"

namespace qh {

class FailureLatch {
 public:
  // A nonzero code: ShowError with it and set failed. Returns the code.
  ErrorCode CheckEngine(ErrorCode code);
  // Sets failed without a message (the error was shown elsewhere, or the
  // step has none to show).
  void Fail() { failed = 1; }
  bool Failed() const { return failed != 0; }

  uint8_t failed = 0;
};

}  // namespace qh
