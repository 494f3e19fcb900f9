// A change over several tables: joined tables wait for Commit, which writes
// them back through one group record.
#include "store/TableChangeGroup.h"

#include "store/internal/ParadoxFile.h"
#include "store/internal/TableEngine.h"

namespace qh {

using namespace engine;

TableChangeGroup::~TableChangeGroup() {
  if (!finished_) GiveUp();
}

ErrorCode TableChangeGroup::Join(TableHandle table) {
  OpenTable* handle = nullptr;
  if (ErrorCode e = CheckTable(table, handle)) return e;
  LoadedTable& loaded = *handle->table;
  if (loaded.group == this) return 0;
  if (loaded.group || finished_) return EngineError::InvalidParameter;
  return Guarded([&] {
    members_.push_back(loaded.path.key);
    loaded.group = this;
    return ErrorCode{0};
  });
}

ErrorCode TableChangeGroup::Empty(const char* path) {
  if (!theEngine.initialized) return EngineError::NotInitialized;
  if (finished_) return EngineError::InvalidParameter;
  return Guarded([&] {
    // Room for the member first, so that the table, once emptied, is the
    // group's.
    members_.reserve(members_.size() + 1);
    std::string key;
    if (ErrorCode e = EmptyForGroup(path, this, &key)) return e;
    members_.push_back(std::move(key));
    return ErrorCode{0};
  });
}

ErrorCode TableChangeGroup::Commit() {
  if (finished_) return EngineError::InvalidParameter;
  ErrorCode result = Guarded([&]() -> ErrorCode {
    std::vector<LoadedTable*> changed;
    std::vector<GroupedWrite> writes;
    for (const std::string& key : members_) {
      LoadedTable* table = FindLoaded(key);
      // A joined table that left memory (the engine was stopped) took its
      // changes with it: the others are not written without them.
      if (!table || table->group != this) return EngineError::InvalidTableHandle;
      if (!table->dirty) continue;
      changed.push_back(table);
      writes.push_back({table->path.dbPath, table->path.lockPath, &table->blocks, &table->stamp});
    }
    if (ErrorCode e = WriteTableGroup(writes)) return e;
    for (LoadedTable* table : changed) {
      table->path.dbExists = true;
      table->dirty = false;
    }
    return 0;
  });
  // Written or given up, the tables leave the group and their locks go.
  GiveUp();
  finished_ = true;
  return result;
}

void TableChangeGroup::GiveUp() {
  for (const std::string& key : members_) {
    LoadedTable* table = FindLoaded(key);
    if (!table || table->group != this) continue;
    if (table->dirty) {
      GiveUpChanges(*table);
    } else {
      table->group = nullptr;
      table->lock.Release();
    }
  }
  members_.clear();
}

}  // namespace qh
