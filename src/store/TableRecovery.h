// Recovery of tables ahead of their use, and the check of an installation's
// tables. A write that a crash or a power cut interrupted is normally
// finished or dropped when its table is next opened; the start-up runs it
// for every catalogued table at once, so that the other subsystems of the
// suite, which read the shared tables with their own engine, find them
// whole. The check (qiheng-sales --check) does the same and then reads each
// table completely.
#pragma once
#include <cstdint>

#include "platform/Types.h"

namespace qh {

// Finishes or drops an interrupted write of the table (and of the change
// over several tables it was part of), under its write lock; a table another process is writing
// right now is left to that process. *recovered tells whether anything was
// finished or dropped. 0, the error of a path the engine refuses, or the
// error that left the write unfinished (6 when the files that would finish
// it are damaged: they are then left as they are). Needs EngineInit.
[[nodiscard]] ErrorCode RecoverTable(const char* path, bool* recovered);

// RecoverTable for every table of the catalog, as the start-up does once
// the catalog is configured, and the records that finished changes over
// several tables left in the catalog's directories removed; a table that
// cannot be recovered now is left for its own open to report.
void RecoverCatalogTables();

// What the check of one table found: its record count once it was read
// whole, whether a write had to be finished or dropped first, and the
// error that refused it (0: none).
struct TableInspection {
  bool scratch = false;  // one of the instance's own scratch tables
  bool exists = false;
  bool recovered = false;
  ErrorCode error = 0;
  int32_t records = 0;
};
// RecoverTable, then the table read whole. A table that does not exist is
// reported as such (exists false, error 0).
TableInspection InspectTable(const char* path);

}  // namespace qh
