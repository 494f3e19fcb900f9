// Saved statistics settings: the request's choices (not its dates, which
// are asked each time) kept in STACOND under the pair of the counted
// table's catalog slot and a name, each number written as one code letter
// (the character 65 + value). The condition part of a saved statistics
// lies in SSEACOND and is the query's.
#pragma once
#include <cstdint>

#include "controls/FieldCaptionList.h"
#include "statistics/StatisticsComputation.h"
#include "store/TableWithBuffer.h"

namespace qh {

// Writes the settings of (tableSlot, name) into settings (STACOND, open):
// over the pair's record when overwrite is set and it exists, else as a new
// record. The engine's error, not shown: the caller closes the table and
// commits it together with the conditions of the same name.
[[nodiscard]] ErrorCode WriteStatisticsSettings(const TableWithBuffer& settings, uint16_t tableSlot,
                                                const char* name, bool overwrite,
                                                const StatisticsRequest& request);
// Reads the settings of (tableSlot, name) into the request, and its unit
// caption. Settings that do not fit the table as it is now (a field number
// outside it or of the wrong type, a unit or count out of range) are
// refused like missing ones: 151 is shown and the result is 1.
uint8_t LoadStatisticsSettings(uint16_t tableSlot, const char* name, const FieldCaptionList& fields,
                               StatisticsRequest& request);

}  // namespace qh
