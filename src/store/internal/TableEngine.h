// The table engine's inner state, shared by the sources of the table
// store: the tables loaded into memory (one per table file, shared by all
// handles on it), the handle tables of open tables and record buffers, and
// the checks every operation starts with. Private to src/store.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "store/TableStore.h"
#include "store/internal/ParadoxFile.h"
#include "store/internal/ParadoxFileBlocks.h"
#include "store/internal/TableLock.h"
#include "store/internal/TablePath.h"

namespace qh {
class TableChangeGroup;
}

namespace qh::engine {

constexpr size_t kMaxTables = 64;
constexpr size_t kMaxBuffers = 128;

struct FieldInfo {
  uint16_t offset = 0;
  uint16_t size = 0;
  char type = 'A';
};

// The structure of a table as records and buffers use it.
struct Layout {
  std::vector<FieldSpec> specs;
  std::vector<FieldInfo> fields;
  uint16_t recordSize = 0;
  uint16_t keyFields = 0;
  uint16_t keySize = 0;  // bytes of the key fields, which lead the record
};

std::shared_ptr<const Layout> MakeLayout(const TableShape& shape);
// Same field types and sizes in the same order (names do not matter).
bool SameStructure(const Layout& a, const Layout& b);

struct OpenTable;

// What the last searches for `value` in field `field` on a table learnt:
// no record before `floor` holds it (from a first-match search), and none
// from `ceiling` on (from a next-match search that ran to the end of the
// table). A first-match search starts at the floor, as in a loop that
// deletes every match; a next-match search from the ceiling on ends at
// once, so that the lines of a contract read in one pass are deleted again
// without a second pass over the table. Every change of the table keeps
// both true; a reload forgets them.
struct SearchMemo {
  uint16_t field = 0;  // 0: nothing known
  std::vector<uint8_t> value;
  int32_t floor = 0;
  int32_t ceiling = INT32_MAX;

  void Forget() { field = 0; }
  // A record put in, replaced or removed at `at`. A record put in or
  // replaced from the ceiling on may hold the value.
  void Inserted(int32_t at) {
    floor = std::min(floor, at);
    if (ceiling != INT32_MAX) ceiling = std::max(ceiling, at) + 1;
  }
  void Overwritten(int32_t at) {
    floor = std::min(floor, at);
    if (ceiling != INT32_MAX) ceiling = std::max(ceiling, at + 1);
  }
  void Erased(int32_t at) {
    if (at < floor) --floor;
    if (at < ceiling && ceiling != INT32_MAX) --ceiling;
  }
};

// A table held in memory, in the blocks of its file (see
// ParadoxFileBlocks.h), kept after its last handle is closed for as long as
// its file stays the version loaded or last written.
struct LoadedTable {
  TablePath path;
  TableBlocks blocks;
  std::shared_ptr<const Layout> layout;
  FileStamp stamp;     // the file as loaded or last written
  bool dirty = false;  // changed since loaded or last written
  TableLock lock;      // held while dirty
  std::vector<OpenTable*> handles;
  SearchMemo memo;
  // The group whose Commit writes this table back (see TableChangeGroup.h);
  // null when closing a handle writes it.
  const TableChangeGroup* group = nullptr;

  size_t Count() const { return blocks.Count(); }
  uint8_t* Record(size_t i) { return blocks.Record(i); }
};

// An open table handle: its table and its current record (-1 only when the
// table is empty).
struct OpenTable {
  LoadedTable* table = nullptr;
  int32_t current = -1;
  // The current record took the place of one that was removed, so it has
  // not been looked at yet: a search for the next match starts with it.
  bool onFollowing = false;
  // This handle's record was removed by another handle or process: the
  // record now current is not its own, so updating or deleting gives 89
  // until the handle is moved.
  bool recordGone = false;

  void MoveTo(int32_t record) {
    current = record;
    onFollowing = false;
    recordGone = false;
  }
};

struct RecordBuffer {
  std::shared_ptr<const Layout> layout;  // null when the handle is free
  std::vector<uint8_t> bytes;
  // The last other layout found to have the same structure (kept alive so
  // that its address stays its own).
  std::shared_ptr<const Layout> alike;
};

struct Engine {
  bool initialized = false;
  std::vector<std::string> passwords;
  std::map<std::string, std::unique_ptr<LoadedTable>> tables;  // by TablePath::key
  std::array<OpenTable, kMaxTables> open;
  std::array<RecordBuffer, kMaxBuffers> buffers;
};

extern Engine theEngine;

inline ErrorCode CheckTable(TableHandle handle, OpenTable*& table) {
  if (!theEngine.initialized) return EngineError::NotInitialized;
  if (handle == 0 || handle > kMaxTables || !theEngine.open[handle - 1].table) {
    return EngineError::InvalidTableHandle;
  }
  table = &theEngine.open[handle - 1];
  return 0;
}

inline ErrorCode CheckBuffer(RecordHandle handle, RecordBuffer*& buffer) {
  if (!theEngine.initialized) return EngineError::NotInitialized;
  if (handle == 0 || handle > kMaxBuffers || !theEngine.buffers[handle - 1].layout) {
    return EngineError::InvalidRecordHandle;
  }
  buffer = &theEngine.buffers[handle - 1];
  return 0;
}

// A buffer used with a table must have the table's structure.
inline ErrorCode CheckFits(RecordBuffer& buffer, const LoadedTable& table) {
  if (buffer.layout == table.layout || buffer.alike == table.layout) return 0;
  if (!SameStructure(*buffer.layout, *table.layout)) return EngineError::StructureDiffers;
  buffer.alike = table.layout;
  return 0;
}

// Makes the table ready to be changed: takes the write lock and, when
// another process wrote the file since it was loaded, loads it again first,
// every handle back on its record. 89 when `keep` is to change its current
// record and that record is gone; 120 when another process deleted the
// table meanwhile.
ErrorCode BeginChange(LoadedTable& table, OpenTable* keep);

// A change that was refused leaves the table to other processes again:
// its write lock is let go unless earlier changes are still unwritten.
ErrorCode Refused(LoadedTable& table, ErrorCode code);
// Puts a record of the table's structure in, after BeginChange: at its
// key's place on a keyed table (97 when the key is there already), at the
// end of an unkeyed one (128 when the table is full); `handle` is left on
// it and the other handles on their records.
ErrorCode PutRecord(LoadedTable& table, OpenTable& handle, const uint8_t* bytes);

// Empties a closed table in memory as a change that waits for the group's
// Commit, which writes it whole as a new file without records: only the
// table's header is read, so that this costs the same at any size. The
// table is held under its write lock until then; `key` is its cache key.
// The errors of TableEmpty.
ErrorCode EmptyForGroup(const char* path, const TableChangeGroup* group, std::string* key);

// The table loaded for a cache key, null when none is.
LoadedTable* FindLoaded(const std::string& key);
// Gives up the table's unwritten changes: it is read again as its file holds
// it, every handle back on its record (or, without handles, dropped from
// memory), and the write lock let go.
void GiveUpChanges(LoadedTable& table);
// Runs an operation, turning a failed allocation into the engine's error.
template <typename Operation>
ErrorCode Guarded(Operation operation) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return EngineError::OutOfMemory;
  }
}

// The first position in [from, count) whose bytes [offset, offset + size)
// are not below `value`, for records ordered by those bytes.
int32_t LowerBound(LoadedTable& table, int32_t from, const uint8_t* value, uint16_t offset,
                   uint16_t size);

}  // namespace qh::engine
