// The table engine's start and stop, passwords, and the operations on whole
// tables: open, close, exists, create, delete, empty and copy. A table is
// read into memory when it is opened and written back, as a whole new
// file, when a handle on it is closed after a change.
#include "store/TableStore.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <numeric>

#include "store/FieldCodec.h"
#include "store/TableEngine.h"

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

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Reads a table file. A write that a crash interrupted is completed or
// rolled back first, unless another process is writing the table right
// now; a file replaced while it was read is read again.
ErrorCode LoadImage(const TablePath& path, bool holdingLock, TableImage& image, FileStamp& stamp) {
  if (!holdingLock && (Exists(path.dbPath + ".commit") || Exists(path.dbPath + ".new"))) {
    TableLock probe;
    if (probe.Acquire(path.lockPath, false) == 0) RecoverTableFiles(path.dbPath);
  }
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    FileStamp before, after;
    if (!ReadStamp(path.dbPath, before)) return EngineError::TableNotFound;
    TableImage read;
    ErrorCode e = ReadTableFile(path.dbPath, theEngine.passwords, read);
    if (e == EngineError::FileNotFound) return EngineError::TableNotFound;
    if (e) return e;
    if (ReadStamp(path.dbPath, after) && after == before) {
      image = std::move(read);
      stamp = after;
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
  if (near < 0 || count == 0) {
    handle.current = count == 0 ? -1 : 0;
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

// Puts a freshly read image in place, every handle on the table back on
// its record. Keyed records are kept in key order: a foreign file whose
// order differs is sorted (stably) on the way in.
void Install(LoadedTable& table, TableImage image, const FileStamp& stamp) {
  std::vector<std::vector<uint8_t>> held(table.handles.size());
  for (size_t i = 0; i < held.size(); ++i) {
    if (const int32_t current = table.handles[i]->current; current >= 0) {
      held[i].assign(table.Record(current), table.Record(current) + table.layout->recordSize);
    }
  }
  auto layout = MakeLayout(image);
  if (!table.layout || !SameLayout(*table.layout, *layout)) table.layout = std::move(layout);
  table.image = std::move(image);
  table.order.resize(table.image.RecordCount());
  std::iota(table.order.begin(), table.order.end(), 0u);
  table.compact = true;
  table.stamp = stamp;
  if (const size_t keySize = table.layout->keySize) {
    const uint8_t* records = table.image.records.data();
    const size_t recordSize = table.layout->recordSize;
    auto less = [&](uint32_t a, uint32_t b) {
      return std::memcmp(records + a * recordSize, records + b * recordSize, keySize) < 0;
    };
    if (!std::is_sorted(table.order.begin(), table.order.end(), less)) {
      std::stable_sort(table.order.begin(), table.order.end(), less);
      table.compact = false;
    }
  }
  for (size_t i = 0; i < held.size(); ++i) Reposition(table, *table.handles[i], held[i]);
}

// The loaded table of a path, null when it is not in memory.
LoadedTable* Cached(const TablePath& path) {
  auto found = theEngine.tables.find(path.key);
  return found == theEngine.tables.end() ? nullptr : found->second.get();
}

bool IsOpen(const TablePath& path) {
  LoadedTable* table = Cached(path);
  return table && !table->handles.empty();
}

void Forget(const TablePath& path) { theEngine.tables.erase(path.key); }

// Deleting and emptying work on an existing table that no handle has open,
// under its write lock; the cached copy is dropped.
ErrorCode TakeClosedTable(const char* path, TablePath& resolved, TableLock& lock) {
  if (ErrorCode e = ResolveTablePath(path, resolved)) return e;
  if (!resolved.dbExists) return EngineError::TableNotFound;
  if (IsOpen(resolved)) return EngineError::TableIsOpen;
  if (ErrorCode e = lock.Acquire(resolved.lockPath)) return e;
  Forget(resolved);
  return 0;
}

// Writes a changed table back and lets other processes change it again.
ErrorCode WriteBack(LoadedTable& table) {
  Compact(table);
  if (ErrorCode e = WriteTableFile(table.path.dbPath, table.image)) return e;
  ReadStamp(table.path.dbPath, table.stamp);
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

// Runs an operation, turning a failed allocation into the engine's error.
template <typename Operation>
ErrorCode Guarded(Operation operation) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return EngineError::OutOfMemory;
  }
}

}  // namespace

std::shared_ptr<const Layout> MakeLayout(const TableImage& image) {
  auto layout = std::make_shared<Layout>();
  layout->specs = image.fields;
  uint16_t offset = 0;
  for (size_t i = 0; i < image.fields.size(); ++i) {
    const FieldSpec& spec = image.fields[i];
    layout->fields.push_back({offset, spec.size, spec.type});
    offset = static_cast<uint16_t>(offset + spec.size);
    if (i < image.keyFields) layout->keySize = offset;
  }
  layout->recordSize = offset;
  layout->keyFields = image.keyFields;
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
  int32_t low = from, high = static_cast<int32_t>(table.Count());
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (std::memcmp(table.Record(mid) + offset, value, size) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

bool ReadStamp(const std::string& path, FileStamp& stamp) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

ErrorCode BeginChange(LoadedTable& table, OpenTable* keep) {
  if (!table.lock.Held()) {
    if (ErrorCode e = table.lock.Acquire(table.path.lockPath)) return e;
    FileStamp now;
    // Writing a table that another process deleted would bring it back.
    if (!ReadStamp(table.path.dbPath, now)) {
      table.lock.Release();
      return EngineError::TableNotFound;
    }
    if (!(now == table.stamp)) {
      TableImage image;
      FileStamp stamp;
      if (ErrorCode e = LoadImage(table.path, true, image, stamp)) {
        table.lock.Release();
        return e;
      }
      Install(table, std::move(image), stamp);
    }
  }
  if (keep && keep->recordGone) {
    if (!table.dirty) table.lock.Release();
    return EngineError::RecordNotFound;
  }
  return 0;
}

void Compact(LoadedTable& table) {
  if (table.compact) return;
  const size_t size = table.layout->recordSize;
  std::vector<uint8_t> records(table.Count() * size);
  for (size_t i = 0; i < table.Count(); ++i) {
    std::memcpy(records.data() + i * size, table.Record(i), size);
  }
  table.image.records = std::move(records);
  std::iota(table.order.begin(), table.order.end(), 0u);
  table.compact = true;
}

}  // namespace engine

using namespace engine;

ErrorCode EngineInit() {
  if (theEngine.initialized) return EngineError::AlreadyInitialized;
  theEngine.initialized = true;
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
      TableImage image;
      FileStamp stamp;
      if (ErrorCode e = LoadImage(resolved, false, image, stamp)) return e;
      Install(*fresh, std::move(image), stamp);
      loaded = fresh.get();
      theEngine.tables[resolved.key] = std::move(fresh);
    } else if (!loaded->dirty) {
      FileStamp now;
      if (!ReadStamp(loaded->path.dbPath, now) || !(now == loaded->stamp)) {
        loaded->path = resolved;
        TableImage image;
        FileStamp stamp;
        if (ErrorCode e = LoadImage(resolved, false, image, stamp)) {
          if (loaded->handles.empty()) Forget(resolved);
          return e;
        }
        Install(*loaded, std::move(image), stamp);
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
    if (ErrorCode e = lock.Acquire(resolved.lockPath)) return e;
    Forget(resolved);
    return WriteTableFile(resolved.dbPath, image);
  });
}

ErrorCode TableDelete(const char* path) {
  if (!theEngine.initialized) return EngineError::NotInitialized;
  return Guarded([&]() -> ErrorCode {
    TablePath resolved;
    TableLock lock;
    if (ErrorCode e = TakeClosedTable(path, resolved, lock)) return e;
    RecoverTableFiles(resolved.dbPath);
    const std::string index = PrimaryIndexPath(resolved.dbPath);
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
    if (ErrorCode e = TakeClosedTable(path, resolved, lock)) return e;
    TableImage image;
    FileStamp stamp;
    if (ErrorCode e = LoadImage(resolved, true, image, stamp)) return e;
    image.records.clear();
    return WriteTableFile(resolved.dbPath, image);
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

    // The source as this process sees it: its unsaved changes included.
    TableImage image;
    FileStamp now;
    if (loaded && (loaded->dirty || (ReadStamp(from.dbPath, now) && now == loaded->stamp))) {
      Compact(*loaded);
      image = loaded->image;
    } else if (ErrorCode e = LoadImage(from, false, image, now)) {
      return e;
    }
    TableLock lock;
    if (ErrorCode e = lock.Acquire(to.lockPath)) return e;
    Forget(to);
    return WriteTableFile(to.dbPath, image);
  });
}

}  // namespace qh
