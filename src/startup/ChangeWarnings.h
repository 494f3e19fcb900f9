// Change warnings: at start-up the subsystem reads its record of CHANFLAG,
// warns about changed master tables its own tables depend on, and offers to
// clear the warnings.
#pragma once
#include <cstdint>

#include "screen/FailureLatch.h"
#include "store/TableStore.h"
#include "store/TableWithBuffer.h"

namespace qh {

struct ChangeWarnings : FailureLatch {
  uint16_t ownTable = 0;
  char flags[41] = {};
  // CHANFLAG, its buffer holding this subsystem's record.
  TableWithBuffer changeFlags;
};

// Always returns the object (failed set when an engine error was shown),
// except without memory: then 140 is shown and the result is none.
ChangeWarnings* ChangeWarningsCreate(int16_t subsystem);
// list: own table's slot, the watched slots, then 255.
void CheckWatchList(ChangeWarnings* warnings, const uint8_t* list);
void ChangeWarningsDestroy(ChangeWarnings* warnings);

}  // namespace qh
