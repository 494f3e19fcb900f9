// The table engine's start and stop, passwords, and the operations on whole
// tables: open, close, exists, create, delete, empty and copy. A table is
// read into memory when it is first opened, kept there while its file is
// unchanged, and written back when a handle on it is closed after a change
// (only the blocks the change touched, when they are few).
#include "store/TableStore.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <numeric>

#include "store/ScratchDirectory.h"
#include "store/internal/FieldCodec.h"
#include "store/internal/TableEngine.h"

namespace qh {

namespace engine {

Engine theEngine;

namespace {

constexpr size_t kMaxFieldName = 25;
constexpr uint16_t kMaxFields = 255;
constexpr int kReadAttempts = 5;

bool SameLayout(const Layout& a, const Layout& b) {
  if (a.keyFields != b.keyFields || !SameStructure(a, b)) return false;
  for (size_t i = 0; i < a.specs.size(); ++i) {
    if (a.specs[i].name != b.specs[i].name) return false;
  }
  return true;
}

// A write of the table that a crash interrupted completed or rolled back,
// unless another process is writing the table right now (which the holder
// of the write lock never is).
ErrorCode RecoverBeforeReading(const TablePath& path, bool holdingLock) {
  // A scratch table is only ever written whole, by this process, without
  // a marker or journal: there is nothing to recover.
  if (path.scratch) return 0;
  if (TableWriteInterrupted(path.dbPath)) {
    if (holdingLock) return RecoverTableFiles(path.dbPath);
    TableLock probe;
    if (probe.Acquire(path.lockPath, false) == 0) RecoverTableFiles(path.dbPath);
  }
  return 0;
}

// Reads a table file, recovered first; a file replaced while it was read is
// read again.
ErrorCode LoadImage(const TablePath& path, bool holdingLock, TableBlocks& table, FileStamp& stamp) {
  if (ErrorCode e = RecoverBeforeReading(path, holdingLock)) return e;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    TableBlocks read;
    FileStamp version, now;
    ErrorCode e = ReadTableBlocks(path.dbPath, theEngine.passwords, read, version);
    if (e == EngineError::FileNotFound) return EngineError::TableNotFound;
    if (e) return e;
    // The file read is still the one the path names.
    if (ReadStamp(path.dbPath, now) && now == version) {
      table = std::move(read);
      stamp = version;
      return 0;
    }
  }
  return EngineError::TableBusy;
}

// After a reload: the handle back on the record it stood on (`bytes`), or,
// when that record is gone, on the one now in its place, marked as gone.
void Reposition(LoadedTable& table, OpenTable& handle, const std::vector<uint8_t>& bytes) {
  const auto count = static_cast<int32_t>(table.Count());
  const int32_t near = handle.current;
  if (near < 0) {
    handle.current = count == 0 ? -1 : 0;
    return;
  }
  if (count == 0) {
    // Emptied: the record is gone, and there is none in its place.
    handle.current = -1;
    handle.onFollowing = false;
    handle.recordGone = true;
    return;
  }
  const Layout& layout = *table.layout;
  auto same = [&](int32_t i) {
    return std::memcmp(table.Record(i), bytes.data(), layout.recordSize) == 0;
  };
  // A table of another structure now holds no record of the old one.
  const bool sameStructure = bytes.size() == layout.recordSize;
  int32_t place = std::min(near, count - 1);
  int32_t found = -1;
  if (sameStructure && layout.keySize) {
    place = LowerBound(table, 0, bytes.data(), 0, layout.keySize);
    for (int32_t i = place;
         found < 0 && i < count && std::memcmp(table.Record(i), bytes.data(), layout.keySize) == 0;
         ++i) {
      if (same(i)) found = i;
    }
  } else if (sameStructure) {
    for (int32_t d = 0; found < 0 && (near + d < count || near - d >= 0); ++d) {
      if (near + d < count && same(near + d)) {
        found = near + d;
      } else if (near - d >= 0 && near - d < count && same(near - d)) {
        found = near - d;
      }
    }
  }
  if (found >= 0) {
    handle.current = found;
    return;
  }
  handle.current = std::min(place, count - 1);
  handle.onFollowing = place < count;
  handle.recordGone = true;
}

// Puts a freshly read table in place, every handle on it back on its
// record. Keyed records are kept in key order: a foreign file whose order
// differs is sorted (stably) on the way in, and then written whole at its
// next write.
ErrorCode Install(LoadedTable& table, TableBlocks blocks, const FileStamp& stamp) {
  if (const size_t keySize = MakeLayout(blocks.Shape())->keySize) {
    size_t i = 1;
    while (i < blocks.Count() &&
           std::memcmp(blocks.Record(i), blocks.Record(i - 1), keySize) >= 0) {
      ++i;
    }
    if (i < blocks.Count()) {
      std::vector<const uint8_t*> records(blocks.Count());
      for (size_t r = 0; r < records.size(); ++r) records[r] = blocks.Record(r);
      auto less = [&](uint32_t a, uint32_t b) {
        return std::memcmp(records[a], records[b], keySize) < 0;
      };
      std::vector<uint32_t> order(blocks.Count());
      std::iota(order.begin(), order.end(), 0u);
      std::stable_sort(order.begin(), order.end(), less);
      if (ErrorCode e = blocks.Repack(blocks.BlockKiB(), &order)) return e;
    }
  }
  std::vector<std::vector<uint8_t>> held(table.handles.size());
  for (size_t i = 0; i < held.size(); ++i) {
    if (const int32_t current = table.handles[i]->current; current >= 0) {
      held[i].assign(table.Record(current), table.Record(current) + table.layout->recordSize);
    }
  }
  auto layout = MakeLayout(blocks.Shape());
  if (!table.layout || !SameLayout(*table.layout, *layout)) table.layout = std::move(layout);
  table.blocks = std::move(blocks);
  table.stamp = stamp;
  table.memo.Forget();
  for (size_t i = 0; i < held.size(); ++i) Reposition(table, *table.handles[i], held[i]);
  return 0;
}

// The loaded table of a path, null when it is not in memory.
LoadedTable* Cached(const TablePath& path) {
  return FindLoaded(path.key);
}

// Open through a handle, or joined to a group whose Commit is to come.
bool IsOpen(const TablePath& path) {
  LoadedTable* table = Cached(path);
  return table && (!table->handles.empty() || table->group);
}

void Forget(const TablePath& path) {
  theEngine.tables.erase(path.key);
}

// The write lock between processes on a table, which a scratch table does
// without: no other process uses the instance's scratch directory.
ErrorCode LockUnlessScratch(const TablePath& path, TableLock& lock) {
  return path.scratch ? ErrorCode{0} : lock.Acquire(path.lockPath);
}

// Deleting and emptying work on an existing table that no handle has open,
// under its write lock; the cached copy is dropped.
ErrorCode TakeClosedTable(const char* path, TablePath& resolved, TableLock& lock) {
  if (ErrorCode e = ResolveTablePath(path, resolved)) return e;
  if (!resolved.dbExists) return EngineError::TableNotFound;
  if (IsOpen(resolved)) return EngineError::TableIsOpen;
  if (ErrorCode e = LockUnlessScratch(resolved, lock)) return e;
  Forget(resolved);
  return 0;
}

// Emptying reads only the header of a closed table (recovered first), so
// that it costs the same at any size.
ErrorCode TakeShapeToEmpty(const char* path, TablePath& resolved, TableLock& lock,
                           TableImage& image) {
  if (ErrorCode e = TakeClosedTable(path, resolved, lock)) return e;
  if (!resolved.scratch && TableWriteInterrupted(resolved.dbPath)) {
    if (ErrorCode e = RecoverTableFiles(resolved.dbPath)) return e;
  }
  const ErrorCode read = ReadTableShape(resolved.dbPath, theEngine.passwords, image);
  return read == EngineError::FileNotFound ? EngineError::TableNotFound : read;
}

// Writes a table whole, made or emptied, and keeps it in memory as if just
// read, so that the open that follows (a query's TMPTABLE after its
// create, an editor's scratch table after it is emptied) reads nothing;
// the file's stamp is still checked there.
ErrorCode WriteAndKeep(const TablePath& path, const TableImage& image) {
  TableBlocks written;
  FileStamp stamp;
  if (ErrorCode e = WriteTableFile(path.dbPath, image, path.scratch, &written, &stamp)) return e;
  auto table = std::make_unique<LoadedTable>();
  table->path = path;
  table->path.dbExists = true;
  if (Install(*table, std::move(written), stamp) == 0)
    theEngine.tables[path.key] = std::move(table);
  return 0;
}

// Writes a changed table back and lets other processes change it again.
ErrorCode WriteBack(LoadedTable& table) {
  const std::string& dbPath = table.path.dbPath;
  if (ErrorCode e = table.path.scratch ? WriteScratchTableBlocks(dbPath, table.blocks, table.stamp)
                                       : WriteTableBlocks(dbPath, table.blocks, table.stamp)) {
    return e;
  }
  table.path.dbExists = true;
  table.dirty = false;
  table.lock.Release();
  return 0;
}

void Detach(OpenTable& handle) {
  auto& handles = handle.table->handles;
  handles.erase(std::find(handles.begin(), handles.end(), &handle));
  handle.table = nullptr;
  handle.MoveTo(-1);
}

// The fields of a new table from TableCreate's arguments.
ErrorCode BuildFields(uint16_t fieldCount, const char* const* names, const char* const* types,
                      uint16_t keyFields, TableImage& image) {
  if (fieldCount == 0 || fieldCount > kMaxFields || !names || !types || keyFields > fieldCount) {
    return EngineError::InvalidParameter;
  }
  size_t recordSize = 0;
  for (uint16_t i = 0; i < fieldCount; ++i) {
    FieldSpec field;
    if (!names[i] || names[i][0] == '\0' || std::strlen(names[i]) > kMaxFieldName) {
      return EngineError::InvalidFieldName;
    }
    field.name = names[i];
    for (const FieldSpec& other : image.fields) {
      if (strcasecmp(other.name.c_str(), field.name.c_str()) == 0) {
        return EngineError::InvalidFieldName;
      }
    }
    const char* type = types[i];
    if (!type) return EngineError::InvalidParameter;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    if (letter == 'A') {
      if (type[1] < '0' || type[1] > '9') return EngineError::InvalidParameter;
      char* end = nullptr;
      const long width = std::strtol(type + 1, &end, 10);
      if (*end != '\0') return EngineError::InvalidParameter;
      if (width < 1 || width > 255) return EngineError::OutOfRange;
      field.size = static_cast<uint16_t>(width);
    } else if (type[0] == '\0' || type[1] != '\0') {
      return EngineError::InvalidParameter;
    } else if (letter == 'N' || letter == '$') {
      field.size = 8;
    } else if (letter == 'D') {
      field.size = 4;
    } else if (letter == 'S') {
      field.size = 2;
    } else {
      return EngineError::InvalidParameter;
    }
    field.type = letter;
    recordSize += field.size;
    image.fields.push_back(std::move(field));
  }
  // A record must fit in the largest block the format has.
  if (recordSize > UINT16_MAX || TableBlockSizeKiB(static_cast<uint16_t>(recordSize), 0, 2) == 0) {
    return EngineError::InvalidParameter;
  }
  image.recordSize = static_cast<uint16_t>(recordSize);
  image.keyFields = keyFields;
  return 0;
}

}  // namespace

LoadedTable* FindLoaded(const std::string& key) {
  auto found = theEngine.tables.find(key);
  return found == theEngine.tables.end() ? nullptr : found->second.get();
}

void GiveUpChanges(LoadedTable& table) {
  table.dirty = false;
  table.group = nullptr;
  if (table.handles.empty()) {
    Forget(table.path);
    return;
  }
  ErrorCode e = Guarded([&] {
    TableBlocks blocks;
    FileStamp stamp;
    ErrorCode loaded = LoadImage(table.path, true, blocks, stamp);
    return loaded ? loaded : Install(table, std::move(blocks), stamp);
  });
  // A table that cannot be read again now is read at its next use.
  if (e) table.stamp = FileStamp();
  table.lock.Release();
}

std::shared_ptr<const Layout> MakeLayout(const TableShape& shape) {
  auto layout = std::make_shared<Layout>();
  layout->specs = shape.fields;
  uint16_t offset = 0;
  for (size_t i = 0; i < shape.fields.size(); ++i) {
    const FieldSpec& spec = shape.fields[i];
    layout->fields.push_back({offset, spec.size, spec.type});
    offset = static_cast<uint16_t>(offset + spec.size);
    if (i < shape.keyFields) layout->keySize = offset;
  }
  layout->recordSize = offset;
  layout->keyFields = shape.keyFields;
  return layout;
}

bool SameStructure(const Layout& a, const Layout& b) {
  if (a.recordSize != b.recordSize || a.fields.size() != b.fields.size()) return false;
  for (size_t i = 0; i < a.fields.size(); ++i) {
    if (a.fields[i].type != b.fields[i].type || a.fields[i].size != b.fields[i].size) return false;
  }
  return true;
}

int32_t LowerBound(LoadedTable& table, int32_t from, const uint8_t* value, uint16_t offset,
                   uint16_t size) {
  // In records ordered by those bytes the bound in [from, count) is the
  // bound in the whole table, or `from` when that lies before.
  const auto bound = static_cast<int32_t>(table.blocks.LowerBound(value, offset, size));
  return std::max(from, bound);
}

ErrorCode BeginChange(LoadedTable& table, OpenTable* keep) {
  // Only this process writes a scratch table: no lock, no other writer's
  // version to read first.
  if (!table.lock.Held() && !table.path.scratch) {
    if (ErrorCode e = table.lock.Acquire(table.path.lockPath)) return e;
    FileStamp now;
    // Writing a table that another process deleted would bring it back.
    if (!ReadStamp(table.path.dbPath, now)) {
      table.lock.Release();
      return EngineError::TableNotFound;
    }
    if (!(now == table.stamp) || TableWriteInterrupted(table.path.dbPath)) {
      ErrorCode e = Guarded([&] {
        TableBlocks blocks;
        FileStamp stamp;
        ErrorCode loaded = LoadImage(table.path, true, blocks, stamp);
        return loaded ? loaded : Install(table, std::move(blocks), stamp);
      });
      if (e) {
        table.lock.Release();
        return e;
      }
    }
  }
  if (keep && keep->recordGone) {
    if (!table.dirty) table.lock.Release();
    return EngineError::RecordNotFound;
  }
  return 0;
}

ErrorCode EmptyForGroup(const char* path, const TableChangeGroup* group, std::string* key) {
  auto table = std::make_unique<LoadedTable>();
  TableImage shape;
  if (ErrorCode e = TakeShapeToEmpty(path, table->path, table->lock, shape)) return e;
  const uint16_t blockKiB = TableBlockSizeKiB(shape.recordSize, 0, shape.maxTableSizeKiB);
  if (blockKiB == 0) return EngineError::TableFull;
  TableBlocks blocks;
  if (ErrorCode e = blocks.Pack(shape, blockKiB, nullptr, 0)) return e;
  // Without the stamp of a file read, the group writes the table whole.
  if (ErrorCode e = Install(*table, std::move(blocks), FileStamp())) return e;
  table->dirty = true;
  table->group = group;
  *key = table->path.key;
  theEngine.tables[*key] = std::move(table);
  return 0;
}

}  // namespace engine

using namespace engine;

ErrorCode EngineInit() {
  if (theEngine.initialized) return EngineError::AlreadyInitialized;
  theEngine.initialized = true;
  RemoveAbandonedScratch();
  return 0;
}

ErrorCode EngineExit() {
  if (!theEngine.initialized) return EngineError::NotInitialized;
  ErrorCode result = 0;
  for (size_t i = 0; i < kMaxTables; ++i) {
    if (!theEngine.open[i].table) continue;
    ErrorCode e = TableClose(static_cast<TableHandle>(i + 1));
    if (!result) result = e;
  }
  for (RecordBuffer& buffer : theEngine.buffers) buffer = RecordBuffer();
  theEngine.tables.clear();
  theEngine.passwords.clear();
  theEngine.initialized = false;
  RemoveScratchDirectory();
  return result;
}

ErrorCode PasswordAdd(const char* password) {
  if (!theEngine.initialized) return EngineError::NotInitialized;
  if (!password || password[0] == '\0') return EngineError::InvalidParameter;
  return Guarded([&] {
    auto& passwords = theEngine.passwords;
    if (std::find(passwords.begin(), passwords.end(), password) == passwords.end()) {
      passwords.emplace_back(password);
    }
    return ErrorCode{0};
  });
}

ErrorCode TableOpen(const char* path, TableHandle* table, uint16_t index, uint16_t) {
  if (!theEngine.initialized) return EngineError::NotInitialized;
  if (!table || index != 0) return EngineError::InvalidParameter;
  return Guarded([&]() -> ErrorCode {
    TablePath resolved;
    if (ErrorCode e = ResolveTablePath(path, resolved)) return e;
    LoadedTable* loaded = Cached(resolved);
    if (!resolved.dbExists && !(loaded && loaded->dirty)) {
      if (loaded && loaded->handles.empty()) Forget(resolved);
      return EngineError::TableNotFound;
    }
    auto free = std::find_if(theEngine.open.begin(), theEngine.open.end(),
                             [](const OpenTable& t) { return t.table == nullptr; });
    if (free == theEngine.open.end()) return EngineError::NoTableHandles;

    if (!loaded) {
      auto fresh = std::make_unique<LoadedTable>();
      fresh->path = resolved;
      TableBlocks blocks;
      FileStamp stamp;
      if (ErrorCode e = LoadImage(resolved, false, blocks, stamp)) return e;
      if (ErrorCode e = Install(*fresh, std::move(blocks), stamp)) return e;
      loaded = fresh.get();
      theEngine.tables[resolved.key] = std::move(fresh);
    } else if (!loaded->dirty) {
      FileStamp now;
      if (!ReadStamp(loaded->path.dbPath, now) || !(now == loaded->stamp)) {
        loaded->path = resolved;
        TableBlocks blocks;
        FileStamp stamp;
        ErrorCode e = LoadImage(resolved, false, blocks, stamp);
        if (!e) e = Install(*loaded, std::move(blocks), stamp);
        if (e) {
          if (loaded->handles.empty()) Forget(resolved);
          return e;
        }
      }
    }
    loaded->handles.push_back(&*free);
    free->table = loaded;
    free->MoveTo(loaded->Count() == 0 ? -1 : 0);
    *table = static_cast<TableHandle>(free - theEngine.open.begin() + 1);
    return 0;
  });
}

ErrorCode TableClose(TableHandle table) {
  OpenTable* handle = nullptr;
  if (ErrorCode e = CheckTable(table, handle)) return e;
  LoadedTable* loaded = handle->table;
  Detach(*handle);
  ErrorCode result = 0;
  // A table in a change group waits for the group's Commit.
  if (loaded->group) {
    if (!loaded->dirty) loaded->lock.Release();
    return 0;
  }
  if (loaded->dirty) {
    result = Guarded([&] { return WriteBack(*loaded); });
  } else {
    loaded->lock.Release();
  }
  // Changes that could not be written are given up with the last handle,
  // so that the lock does not outlive the table's use.
  if (loaded->handles.empty() && loaded->dirty) Forget(loaded->path);
  return result;
}

ErrorCode TableExists(const char* path, bool* exists) {
  if (!theEngine.initialized) return EngineError::NotInitialized;
  if (!exists) return EngineError::InvalidParameter;
  return Guarded([&] {
    TablePath resolved;
    if (ErrorCode e = ResolveTablePath(path, resolved)) return e;
    LoadedTable* loaded = Cached(resolved);
    *exists = resolved.dbExists || (loaded && loaded->dirty);
    return ErrorCode{0};
  });
}

ErrorCode TableCreate(const char* path, uint16_t fieldCount, const char* const* names,
                      const char* const* types, uint16_t keyFields) {
  if (!theEngine.initialized) return EngineError::NotInitialized;
  return Guarded([&] {
    TablePath resolved;
    if (ErrorCode e = ResolveTablePath(path, resolved)) return e;
    TableImage image;
    if (ErrorCode e = BuildFields(fieldCount, names, types, keyFields, image)) return e;
    if (!resolved.directoryExists) return EngineError::InvalidDirectory;
    if (IsOpen(resolved)) return EngineError::TableIsOpen;
    TableLock lock;
    if (ErrorCode e = LockUnlessScratch(resolved, lock)) return e;
    Forget(resolved);
    return WriteAndKeep(resolved, image);
  });
}

ErrorCode TableDelete(const char* path) {
  if (!theEngine.initialized) return EngineError::NotInitialized;
  return Guarded([&]() -> ErrorCode {
    TablePath resolved;
    TableLock lock;
    if (ErrorCode e = TakeClosedTable(path, resolved, lock)) return e;
    if (!resolved.scratch) {
      if (ErrorCode e = RecoverTableFiles(resolved.dbPath)) return e;
    }
    const std::string index =
        resolved.scratch ? ScratchIndexPath(resolved.dbPath) : PrimaryIndexPath(resolved.dbPath);
    if (unlink(resolved.dbPath.c_str()) != 0 && errno != ENOENT) {
      return errno == EROFS ? EngineError::WriteProtected : EngineError::FileBusy;
    }
    unlink(index.c_str());
    return 0;
  });
}

ErrorCode TableEmpty(const char* path) {
  if (!theEngine.initialized) return EngineError::NotInitialized;
  return Guarded([&]() -> ErrorCode {
    TablePath resolved;
    TableLock lock;
    TableImage image;
    if (ErrorCode e = TakeShapeToEmpty(path, resolved, lock, image)) return e;
    return WriteAndKeep(resolved, image);
  });
}

ErrorCode TableCopy(const char* source, const char* target) {
  if (!theEngine.initialized) return EngineError::NotInitialized;
  return Guarded([&]() -> ErrorCode {
    TablePath from, to;
    if (ErrorCode e = ResolveTablePath(source, from)) return e;
    if (ErrorCode e = ResolveTablePath(target, to)) return e;
    LoadedTable* loaded = Cached(from);
    if (!from.dbExists && !(loaded && loaded->dirty)) return EngineError::TableNotFound;
    if (!to.directoryExists) return EngineError::InvalidDirectory;
    if (from.key == to.key) return ErrorCode{0};
    if (IsOpen(to)) return EngineError::TableIsOpen;

    TableLock lock;
    if (ErrorCode e = lock.Acquire(to.lockPath)) return e;
    Forget(to);
    UnsyncedTableWrites unsynced(to.scratch);
    // A source saved as the writer lays tables out is copied file by file;
    // one with unsaved changes, or one to be packed, is written whole.
    if (!(loaded && loaded->dirty)) {
      if (ErrorCode e = RecoverBeforeReading(from, false)) return e;
      bool copied = false;
      const ErrorCode e = CopyTableFiles(from.dbPath, theEngine.passwords, to.dbPath, &copied);
      if (e == EngineError::FileNotFound) return EngineError::TableNotFound;
      if (e || copied) return e;
    }
    // The source as this process sees it: its unsaved changes included.
    TableImage image;
    FileStamp now;
    TableBlocks read;
    const TableBlocks* blocks = &read;
    if (loaded && (loaded->dirty || (ReadStamp(from.dbPath, now) && now == loaded->stamp))) {
      blocks = &loaded->blocks;
    } else if (ErrorCode e = LoadImage(from, false, read, now)) {
      return e;
    }
    static_cast<TableShape&>(image) = blocks->Shape();
    blocks->CopyRecords(image.records);
    return WriteTableFile(to.dbPath, image);
  });
}

}  // namespace qh
