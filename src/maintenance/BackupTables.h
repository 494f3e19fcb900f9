// What the backup and the restore share: the backup date as typed, and the
// rule that a backup is never written over, nor read from, a table of the
// installation itself.
#pragma once
#include "platform/Types.h"
#include "store/TableStore.h"

namespace qh {

// YYYY.MM.DD as typed (characters 1-4 the year, below 100 meaning 1900 +
// year, 6-7 the month, 9-10 the day) into an engine date; an impossible
// date (0000.00.00) is the engine's error.
ErrorCode ParseBackupDate(const char* text, EngineDate* date);

// Whether the path names a table of the installation: any catalogued
// table, the contract lists, the scratch tables, CONFIG and the exchange
// rates. A backup over one of them would destroy it (the work table
// itself: every contract in force), and a restore from the work table
// would read what it appends.
bool IsInstallationTable(const char* path);

}  // namespace qh
