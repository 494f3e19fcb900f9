// Recovery ahead of use and the check of one table.
#include "store/TableRecovery.h"

#include <set>
#include <string>

#include "store/EngineErrors.h"
#include "store/TableCatalog.h"
#include "store/TableStore.h"
#include "store/internal/ParadoxFile.h"
#include "store/internal/TableEngine.h"
#include "store/internal/TableLock.h"
#include "store/internal/TablePath.h"

namespace qh {

ErrorCode RecoverTable(const char* path, bool* recovered) {
  *recovered = false;
  if (!engine::theEngine.initialized) return EngineError::NotInitialized;
  return engine::Guarded([&]() -> ErrorCode {
    TablePath resolved;
    if (ErrorCode e = ResolveTablePath(path, resolved)) return e;
    if (!resolved.directoryExists || !TableWriteInterrupted(resolved.dbPath)) return 0;
    TableLock lock;
    // Another process at work on the table finishes its own write.
    if (lock.Acquire(resolved.lockPath, false) != 0) return 0;
    if (ErrorCode e = RecoverTableFiles(resolved.dbPath)) return e;
    *recovered = true;
    return 0;
  });
}

void RecoverCatalogTables() {
  if (!engine::theEngine.initialized) return;
  std::set<std::string> directories;
  for (const char* path : TableCatalog) {
    TablePath resolved;
    if (ResolveTablePath(path, resolved) == 0 && resolved.directoryExists) {
      directories.insert(resolved.directory);
    }
  }
  // Records of changes over several tables that a writer left when it was
  // killed after finishing them.
  for (const std::string& directory : directories) {
    static_cast<void>(engine::Guarded([&] { return RecoverTableGroups(directory); }));
  }
  for (const char* path : TableCatalog) {
    bool recovered = false;
    // What cannot be recovered now is reported by the table's own open.
    static_cast<void>(RecoverTable(path, &recovered));
  }
}

TableInspection InspectTable(const char* path) {
  TableInspection inspection;
  TablePath resolved;
  if ((inspection.error = ResolveTablePath(path, resolved)) != 0) return inspection;
  inspection.scratch = resolved.scratch;
  bool exists = false;
  if ((inspection.error = TableExists(path, &exists)) != 0) return inspection;
  inspection.exists = exists;
  if ((inspection.error = RecoverTable(path, &inspection.recovered)) != 0) return inspection;
  // Finishing a write can bring a new table into place.
  if (inspection.recovered && (inspection.error = TableExists(path, &exists)) != 0) {
    return inspection;
  }
  inspection.exists = exists;
  if (!exists) return inspection;
  TableHandle table = 0;
  if ((inspection.error = TableOpen(path, &table)) != 0) return inspection;
  inspection.error = TableRecordCount(table, &inspection.records);
  if (ErrorCode closed = TableClose(table); inspection.error == 0) inspection.error = closed;
  return inspection;
}

}  // namespace qh
