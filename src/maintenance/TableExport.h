// The export of a table for a spreadsheet: every record as a line of UTF-8
// CSV (RFC 4180, led by a byte-order mark so that spreadsheet programs
// take it as UTF-8), the fields' Chinese captions from ENGCH as the header
// line, dates as YYYY-MM-DD, numbers with a decimal point, blank values
// empty. The table is only read, through the store with the installation's
// passwords; nothing of the installation is changed.
#pragma once
#include <string>

#include "platform/Settings.h"
#include "platform/Types.h"

namespace qh {

// `table`: a catalog table name such as SALEWORK (found among the catalog's
// slots as CONFIG places them), or a table path. The CSV file is written
// whole or not at all (a new file renamed into place). Returns 0 or the
// engine's error; `problem` then says what could not be done. Runs the
// table engine itself (EngineInit to EngineExit).
ErrorCode ExportTable(const Settings& settings, const std::string& table,
                      const std::string& csvPath, std::string* problem);

}  // namespace qh
