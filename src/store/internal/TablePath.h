// Table paths as the system writes them, the DOS way ("DBF\MONYRATE",
// "C:\DATA\SALECNTC", "A:\BAK0101"), or as Unix paths: "\" and "/" both
// separate, a drive letter is mapped to a directory through the settings,
// and every directory and file is found without regard to case, because
// existing installations carry upper-case names. New files get upper-case
// names.
#pragma once
#include <string>

#include "platform/Types.h"

namespace qh {

struct TablePath {
  std::string name;       // the table name, upper-case, without ".DB"
  std::string directory;  // absolute when it exists, else as composed
  bool directoryExists = false;
  std::string dbPath;  // the data file found, else directory/NAME.DB
  bool dbExists = false;
  std::string lockPath;  // directory/NAME.LCK, the lock between processes
  std::string key;       // one text per table, for the engine's cache
  // One of the system's scratch tables named bare: it lives in the
  // instance's own scratch directory (ScratchDirectory.h) and is written
  // without syncs, since nobody else reads it and a crash discards it.
  bool scratch = false;
};

// 0 and the resolved path; 99 when the name is not a valid table name
// (1-8 characters of a DOS file name, optionally with the extension .DB),
// 114 for a drive letter without a mapping; for a scratch table when no
// scratch directory can be made, 124 when the installation may not be
// written and 114 otherwise. A missing directory or file is
// not an error here: the flags say what exists.
ErrorCode ResolveTablePath(const char* path, TablePath& resolved);

}  // namespace qh
