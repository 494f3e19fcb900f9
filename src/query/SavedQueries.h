// Saved queries: a query's choice of fields (which fields carry conditions,
// which are shown) kept under a name in SEACOND (slot 35) and the condition
// part of saved statistics in SSEACOND (slot 36), whose settings STACOND
// (slot 37) holds. An entry is the pair (table slot, name), names compared
// byte for byte. The values of the conditions are never saved.
//
// SEACOND and SSEACOND: 1 short, the queried table's slot; 2 alpha, the
// name; 3 alpha, the condition flags; 4 alpha, the display flags (one "0"
// or "1" per field of the queried table).
#pragma once
#include <cstdint>

#include "platform/Types.h"
#include "store/TableCatalog.h"

namespace qh {

class Query;
class TableWithBuffer;

constexpr uint16_t kSavedQuerySlot = CatalogSlot::SavedQueries;            // SEACOND
constexpr uint16_t kSavedConditionSlot = CatalogSlot::SavedQueriesSecond;  // SSEACOND
constexpr uint16_t kSavedStatisticsSlot = CatalogSlot::SavedStatistics;    // STACOND
constexpr uint16_t kSavedNameBytes = 37;                                   // 36 and the NUL

// Lists the names saved in table catalogSlot (35 queries, 37 statistics)
// for the table workSlot and puts the chosen one into nameOut (37 bytes):
// non-zero. 0 after Esc, after a deletion with Del, or when nothing is saved.
uint8_t PickSavedQuery(uint16_t workSlot, char* nameOut, uint16_t catalogSlot);
// 35: the SEACOND record of the pair; 37: the STACOND record and the
// SSEACOND record, both or (after a failure, shown) neither. 0, or 1.
uint8_t DeleteSavedQuery(uint16_t tableSlot, const char* name, uint16_t catalogSlot);
// The flags of the pair (the query's slot, name) from table 35 or 36 into
// the query, counted; 0, or 1 after 150 (not found) or an engine error.
uint8_t LoadSavedQuery(Query& query, const char* name, uint16_t catalogSlot);
// Asks for a name for the query (kept in its name): 1 with a name, 0
// without. overwriteOut tells whether an entry of that name is replaced.
uint8_t AskQueryName(Query& query, uint8_t* overwriteOut, uint16_t catalogSlot);
// Writes the query's flags under its name: over the entry of the pair when
// overwrite is set and it is there, else as a new record. 0, or 1.
uint8_t SaveQuery(Query& query, uint8_t overwrite, uint16_t catalogSlot);
// The same write into saved (table 35 or 36, open), left for the caller to
// close, to show, or to commit with other tables: the engine's error.
[[nodiscard]] ErrorCode WriteSavedQuery(const TableWithBuffer& saved, const Query& query,
                                        uint8_t overwrite);

}  // namespace qh
