// The change flags of the shared CHANFLAG table (catalog slot 40): one
// record per subsystem of the suite, field 2 a text with one character per
// catalog slot, "1" when that table was changed. A change to a table sets
// its flag in every subsystem's record, so that each warns its users at its
// next start.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Types.h"
#include "store/TableStore.h"

namespace qh {

// Sets the slot's flag ("1" at position slot, from 0) in every record of
// CHANFLAG; a shorter text is taken as "0" up to that position. 0, or the
// first engine error (the remaining records are then left). opened, when
// given, tells whether CHANFLAG and a buffer on it could be opened at all.
[[nodiscard]] ErrorCode MarkChangeFlag(uint16_t slot, bool* opened = nullptr);
// The flags of several slots set in one pass over CHANFLAG.
[[nodiscard]] ErrorCode MarkChangeFlags(const std::vector<uint16_t>& slots, bool* opened = nullptr);
// The same through a CHANFLAG table the caller holds open with a buffer
// (written back when the caller closes or commits it).
[[nodiscard]] ErrorCode MarkChangeFlagsIn(TableHandle table, RecordHandle buffer,
                                          const std::vector<uint16_t>& slots);

}  // namespace qh
