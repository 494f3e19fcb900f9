// Reading and writing Paradox table files. The reader checks every number
// of the file before it uses it, so that a damaged or foreign file gives an
// error and never a crash, a hang or made-up records. The whole-file writer
// lays out packed blocks itself and commits the new files with renames, so
// that a crash at any moment leaves the old or the new table; a change of
// a few blocks goes into the file in place under a journal instead
// (ParadoxFileJournal.cpp).
#include "store/internal/ParadoxFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/EngineErrors.h"
#include "store/internal/ParadoxCrypt.h"
#include "store/internal/ParadoxFileBlocks.h"
#include "store/internal/ParadoxFileDisk.h"
#include "store/internal/ParadoxFileFormat.h"
#include "store/internal/ParadoxIndex.h"
#include "store/internal/TableLock.h"

namespace qh {

namespace {

using namespace paradox;
using namespace disk;

constexpr ErrorCode kDamaged = EngineError::TableCorrupt;
constexpr ErrorCode kDirectoryNotFound = 2;
constexpr uint16_t kBlockSizesKiB[] = {1, 2, 4, 8, 16, 32};
constexpr size_t kWriteChunk = 256 * 1024;
constexpr size_t kMaxFields = 255;
constexpr size_t kMaxSortOrderName = 31;
constexpr char kMarkerMagic[] = "QIHENG TABLE COMMIT";
// A change is written in place only into a table of at least this many
// blocks (a smaller one is as quickly written whole), when it touched at
// most a quarter of them and no more than fit a journal of a few MiB, and
// while the table wastes no more than a quarter of its blocks and half of
// its room; otherwise the table is written whole and packed again.
constexpr size_t kMinBlocksInPlace = 8;
constexpr size_t kMaxJournal = 8 * 1024 * 1024;

// --- Paths ----------------------------------------------------------------

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  size_t length = std::strlen(suffix);
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
}

// The index's name beside the table: its stem with .PX (.px beside a .db).
std::string PrimaryIndexName(const std::string& dbName) {
  if (!EndsWithNoCase(dbName, ".db")) return dbName + ".PX";
  const bool lower = dbName.back() == 'b';
  return dbName.substr(0, dbName.size() - 3) + (lower ? ".px" : ".PX");
}

struct CommitPaths {
  std::string db, newDb, newIndex, marker;
};

CommitPaths PathsOf(const std::string& dbPath) {
  return {dbPath, dbPath + ".new", dbPath + ".px.new", dbPath + ".commit"};
}

// --- The commit marker ------------------------------------------------------

// Written, complete and synced, after the new files and before the first
// rename: while it exists the commit is to be finished. It holds the size
// and checksum of each new file, so that only the files written are
// renamed in, and names the group record when the write is one of a group
// (which then commits it instead).
struct Marker {
  bool keyed = false;
  std::string indexName;
  uint64_t dbSize = 0, dbSum = 0, indexSize = 0, indexSum = 0;
  std::string group;  // relative to the table's directory; empty: none
};

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::vector<uint8_t> MarkerText(const Marker& marker) {
  std::string text = std::string(kMarkerMagic) + "\n" + (marker.keyed ? "keyed" : "plain") + "\n" +
                     marker.indexName + "\n" + std::to_string(marker.dbSize) + " " +
                     Hex(marker.dbSum) + "\n" + std::to_string(marker.indexSize) + " " +
                     Hex(marker.indexSum) + "\n" + (marker.group.empty() ? "-" : marker.group) +
                     "\nend\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A size and a checksum as the marker writes them.
bool ParseSizeAndSum(const std::string& line, uint64_t* size, uint64_t* sum) {
  char* end = nullptr;
  *size = std::strtoull(line.c_str(), &end, 10);
  if (end == line.c_str() || *end != ' ' ||
      line.size() != static_cast<size_t>(end - line.c_str()) + 17) {
    return false;
  }
  *sum = std::strtoull(end + 1, &end, 16);
  return *end == '\0';
}

// False when the marker is missing, was not written completely, or names
// a file that is not the table's own (its index under another name).
bool ReadMarker(const std::string& dbPath, const std::string& path, Marker* marker) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  FileDescriptor file(fd);
  char buffer[2048];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got <= 0 || static_cast<size_t>(got) == sizeof buffer) return false;
  std::string text(buffer, static_cast<size_t>(got));
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() != 7 || lines[0] != kMarkerMagic || lines[6] != "end") return false;
  if (lines[1] != "keyed" && lines[1] != "plain") return false;
  if (strcasecmp(lines[2].c_str(), PrimaryIndexName(BaseName(dbPath)).c_str()) != 0) return false;
  if (!ParseSizeAndSum(lines[3], &marker->dbSize, &marker->dbSum) ||
      !ParseSizeAndSum(lines[4], &marker->indexSize, &marker->indexSum)) {
    return false;
  }
  if (lines[5] != "-" && !IsGroupRecordName(lines[5])) return false;
  marker->keyed = lines[1] == "keyed";
  marker->indexName = lines[2];
  marker->group = lines[5] == "-" ? std::string() : lines[5];
  return true;
}

// --- Reading ----------------------------------------------------------------

// The name of the sort order, or "" when what is there is not a name.
std::string SortOrderName(const uint8_t* p, size_t at, size_t end) {
  std::string name;
  for (; at < end && p[at] != 0; ++at) {
    if (p[at] < 0x20 || p[at] > 0x7E || name.size() == kMaxSortOrderName) return "";
    name.push_back(static_cast<char>(p[at]));
  }
  return at < end ? name : "";
}

// What the header says about the blocks.
struct ChainFacts {
  uint16_t first = 0, last = 0;
  uint32_t recordCount = 0;
  uint32_t checksum = 0;
};

// Checks and decodes a table header held in memory (headerSize bytes, at
// least the common header).
ErrorCode DecodeHeader(const std::vector<uint8_t>& header,
                       const std::vector<std::string>& passwords, TableShape& shape,
                       ChainFacts& chain) {
  const uint8_t* p = header.data();
  const size_t headerSize = header.size();
  const uint8_t type = p[at::fileType];
  const uint8_t version = p[at::fileVersion];
  const size_t blockSize = p[at::blockKiB] * 1024u;
  const uint16_t recordSize = Get16(p + at::recordSize);
  const uint16_t fieldCount = Get16(p + at::fieldCount);
  const uint16_t keyFields = type == kKeyedTable ? Get16(p + at::keyFields) : 0;
  if (fieldCount == 0 || fieldCount > kMaxFields) return kDamaged;
  if (type == kKeyedTable && (keyFields == 0 || keyFields > fieldCount)) return kDamaged;
  if (recordSize == 0 || recordSize > blockSize - kBlockHeadSize) return kDamaged;

  const bool dataHeader = HasDataHeader(version);
  const size_t fieldInfoAt = kCommonHeaderSize + (dataHeader ? kDataHeaderSize : 0);
  const size_t namesAt = fieldInfoAt + 6u * fieldCount + 4 + TableNameLength(version);
  if (namesAt > headerSize) return kDamaged;

  shape = TableShape();
  shape.fields.resize(fieldCount);
  size_t recordBytes = 0;
  for (size_t i = 0; i < fieldCount; ++i) {
    const uint8_t code = p[fieldInfoAt + 2 * i];
    const uint8_t sizeByte = p[fieldInfoAt + 2 * i + 1];
    FieldSpec& field = shape.fields[i];
    if (!FieldSizeValid(code, sizeByte, &field.size)) return kDamaged;
    field.type = TypeLetter(code);
    if (field.type == '#') field.decimals = sizeByte;
    recordBytes += field.size;
  }
  if (recordBytes != recordSize) return kDamaged;
  size_t at = namesAt;
  for (FieldSpec& field : shape.fields) {
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(p + at, 0, headerSize - at));
    if (!end) return kDamaged;
    field.name.assign(reinterpret_cast<const char*>(p + at), static_cast<size_t>(end - (p + at)));
    at = static_cast<size_t>(end - p) + 1;
  }

  shape.keyFields = keyFields;
  shape.recordSize = recordSize;
  shape.fileVersion = version;
  shape.sortOrder = p[at::sortOrder];
  shape.maxTableSizeKiB = p[at::blockKiB];
  shape.autoIncrement = static_cast<int32_t>(Get32(p + at::autoIncrement));
  uint32_t checksum = Get32(p + at::checksum);
  if (dataHeader) {
    shape.codePage = Get16(p + at::codePage);
    if (checksum == kChecksumElsewhere) checksum = Get32(p + at::checksum2);
    std::string sortName = SortOrderName(p, at + 2u * fieldCount, headerSize);
    if (!sortName.empty()) shape.sortOrderName = sortName;
  }
  if (checksum) {
    auto match = std::find_if(passwords.begin(), passwords.end(), [checksum](const auto& word) {
      return ParadoxPasswordChecksum(word) == checksum;
    });
    if (match == passwords.end()) return kTablePasswordError;
    shape.password = *match;
  }
  chain.first = Get16(p + at::firstBlock);
  chain.last = Get16(p + at::lastBlock);
  chain.recordCount = Get32(p + at::recordCount);
  chain.checksum = checksum;
  return 0;
}

// --- Writing ----------------------------------------------------------------

ErrorCode CheckShape(const TableShape& shape) {
  if (shape.fields.empty() || shape.fields.size() > kMaxFields)
    return EngineError::InvalidParameter;
  if (shape.keyFields > shape.fields.size()) return EngineError::InvalidParameter;
  if (shape.fileVersion < 3 || shape.fileVersion > 12) return EngineError::InvalidParameter;
  size_t recordBytes = 0;
  for (const FieldSpec& field : shape.fields) {
    const uint8_t code = TypeCode(field.type);
    const size_t sizeByte = field.type == '#' ? field.decimals : field.size;
    uint16_t bytes = 0;
    if (sizeByte > 255 || !FieldSizeValid(code, static_cast<uint8_t>(sizeByte), &bytes) ||
        bytes != field.size) {
      return EngineError::InvalidParameter;
    }
    recordBytes += bytes;
  }
  if (recordBytes == 0 || recordBytes != shape.recordSize) return EngineError::InvalidParameter;
  return 0;
}

// The table's header as the blocks now are.
std::vector<uint8_t> HeaderOf(const std::string& dbPath, const TableBlocks& table,
                              uint32_t checksum) {
  const TableShape& shape = table.Shape();
  HeaderFacts facts;
  facts.fileType = shape.keyFields ? kKeyedTable : kPlainTable;
  facts.version = shape.fileVersion;
  facts.recordSize = shape.recordSize;
  facts.blockKiB = static_cast<uint8_t>(table.BlockKiB());
  facts.recordCount = static_cast<uint32_t>(table.Count());
  facts.fileBlocks = table.Blocks();
  facts.firstBlock = table.FirstBlock();
  facts.lastBlock = table.LastBlock();
  facts.keyFields = shape.keyFields;
  facts.checksum = checksum;
  facts.codePage = shape.codePage;
  facts.sortOrder = shape.sortOrder;
  facts.sortOrderName = shape.sortOrderName;
  facts.autoIncrement = shape.autoIncrement;
  facts.tableName = BaseName(dbPath);
  facts.fields = shape.fields.data();
  facts.fieldCount = static_cast<uint16_t>(shape.fields.size());
  return BuildHeader(facts);
}

// Writes the header and then every block, a few hundred KiB per write,
// and adds them to the checksum of the file.
ErrorCode WriteAllBlocks(int fd, const std::vector<uint8_t>& header, const TableBlocks& table,
                         uint32_t checksum, Checksum& sum) {
  const size_t blockSize = table.BlockSize();
  const size_t blocks = table.Blocks();
  const size_t blocksPerChunk = std::max<size_t>(1, kWriteChunk / blockSize);
  if (ErrorCode e = WriteAll(fd, header.data(), header.size())) return e;
  sum.Add(header.data(), header.size());
  std::vector<uint8_t> chunk(std::min(blocks, blocksPerChunk) * blockSize);
  for (size_t first = 1; first <= blocks; first += blocksPerChunk) {
    const size_t count = std::min(blocksPerChunk, blocks + 1 - first);
    for (size_t i = 0; i < count; ++i) {
      const auto number = static_cast<uint16_t>(first + i);
      uint8_t* block = chunk.data() + i * blockSize;
      table.BlockImage(number, block);
      if (checksum) ParadoxEncryptBlock(block, blockSize, checksum, number);
    }
    if (ErrorCode e = WriteAll(fd, chunk.data(), count * blockSize)) return e;
    sum.Add(chunk.data(), count * blockSize);
  }
  return 0;
}

// Whether the file at `path` is the one the marker says was written.
bool MatchesMarker(const std::string& path, uint64_t size, uint64_t sum) {
  uint64_t actualSize = 0, actualSum = 0;
  return FileChecksum(path, &actualSize, &actualSum) && actualSize == size && actualSum == sum;
}

// Whether every new file still to be renamed in is the one written.
bool NewFilesCheckOut(const CommitPaths& paths, const Marker& marker) {
  if (Exists(paths.newDb) && !MatchesMarker(paths.newDb, marker.dbSize, marker.dbSum)) {
    return false;
  }
  return !marker.keyed || !Exists(paths.newIndex) ||
         MatchesMarker(paths.newIndex, marker.indexSize, marker.indexSum);
}

// Completes a commit whose marker is complete: renames what is still to be
// renamed, removes a stale index and, unless it is kept until every table
// of its group is finished, the marker. A kept marker may leave the
// directory's sync to `later`. False when a rename failed.
bool RollForward(const CommitPaths& paths, const Marker& marker, bool keepMarker = false,
                 SyncBatch* later = nullptr) {
  const std::string indexPath = DirectoryPrefix(paths.db) + marker.indexName;
  if (Exists(paths.newDb)) {
    Step();
    if (rename(paths.newDb.c_str(), paths.db.c_str()) != 0) return false;
  }
  if (marker.keyed) {
    if (Exists(paths.newIndex)) {
      Step();
      if (rename(paths.newIndex.c_str(), indexPath.c_str()) != 0) return false;
    }
  } else {
    RemoveIfPresent(indexPath);
    RemoveIfPresent(paths.newIndex);
  }
  if (keepMarker && later) {
    later->AddDirectoryOf(paths.db);
    return true;
  }
  SyncDirectory(paths.db);
  if (keepMarker) return true;
  Step();
  unlink(paths.marker.c_str());
  SyncDirectory(paths.db);
  return true;
}

// Forgets a write that never reached its commit.
void RollBack(const CommitPaths& paths) {
  RemoveIfPresent(paths.newDb);
  RemoveIfPresent(paths.newIndex);
  RemoveIfPresent(paths.marker);
}

// Writes the whole table as new files beside the old ones (packed first, in
// larger blocks when the format needs them), their sizes and checksums
// noted in `marker` and their syncs left to `later`; the header's size in
// *headerSize. A failure removes them again.
// A table laid out as a whole file: its blocks packed (in larger blocks
// when the format needs them), its header and, when keyed, its index.
struct WholeTableLayout {
  bool keyed = false;
  uint32_t checksum = 0;
  std::vector<uint8_t> header, index;
};

ErrorCode LayOutWholeTable(const std::string& dbPath, TableBlocks& table,
                           WholeTableLayout& layout) {
  const TableShape& shape = table.Shape();
  const uint16_t blockKiB = TableBlockSizeKiB(shape.recordSize, table.Count(), table.BlockKiB());
  if (blockKiB == 0 || table.Count() > 0x7FFFFFFF) return EngineError::TableFull;
  if (blockKiB != table.BlockKiB() || !table.Packed()) {
    if (ErrorCode e = table.Repack(blockKiB)) return e;
  }
  layout.keyed = shape.keyFields > 0;
  layout.checksum = ParadoxPasswordChecksum(shape.password);
  layout.header = HeaderOf(dbPath, table, layout.checksum);
  if (layout.header.empty()) return EngineError::InvalidParameter;
  if (layout.keyed) {
    return BuildPrimaryIndex(table, layout.checksum, BaseName(dbPath), layout.index);
  }
  return 0;
}

ErrorCode WriteNewTableFiles(const std::string& dbPath, TableBlocks& table, Marker& marker,
                             size_t* headerSize, SyncBatch& later) {
  WholeTableLayout layout;
  if (ErrorCode e = LayOutWholeTable(dbPath, table, layout)) return e;
  const bool keyed = layout.keyed;
  const uint32_t checksum = layout.checksum;
  const std::vector<uint8_t>& header = layout.header;
  const std::vector<uint8_t>& index = layout.index;

  const CommitPaths paths = PathsOf(dbPath);
  const mode_t mode = ModeOf(dbPath);
  FileStamp old;
  ReadStamp(dbPath, old);

  marker.keyed = keyed;
  marker.indexName = BaseName(PrimaryIndexPath(dbPath));
  ErrorCode e = 0;
  {
    int fd = -1;
    e = CreateFile(paths.newDb, mode, &fd);
    if (!e) {
      auto file = std::make_unique<FileDescriptor>(fd);
      Checksum sum;
      e = WriteAllBlocks(fd, header, table, checksum, sum);
      marker.dbSize = header.size() + size_t{table.Blocks()} * table.BlockSize();
      marker.dbSum = sum.Value();
      if (!e) SetModifiedAfter(fd, old.modified);
      if (!e) later.Add(std::move(file));
    }
  }
  if (!e && keyed) {
    marker.indexSize = index.size();
    marker.indexSum = ChecksumOf(index.data(), index.size());
    e = WriteWholeFile(paths.newIndex, index, mode, &later);
  }
  if (e) RollBack(paths);
  *headerSize = header.size();
  return e;
}

// Writes the whole table as new files beside the old ones and their marker,
// naming `group` when given.
ErrorCode PrepareWholeTable(const std::string& dbPath, TableBlocks& table, const std::string& group,
                            PreparedWrite& prepared) {
  Marker marker;
  marker.group = group;
  size_t headerSize = 0;
  // The new files are synced together: by the group's batch with every
  // other member's, or here before the marker that commits them.
  SyncBatch newFiles;
  SyncBatch& later = prepared.later ? *prepared.later : newFiles;
  ErrorCode e = WriteNewTableFiles(dbPath, table, marker, &headerSize, later);
  // A marker that commits by itself is written after the new files are on
  // disk; one of a group commits only with the group's record, which is
  // written after all of them are.
  const CommitPaths paths = PathsOf(dbPath);
  if (!e && !prepared.later) e = newFiles.SyncAll();
  if (!e) e = WriteWholeFile(paths.marker, MarkerText(marker), 0, prepared.later);
  if (e) {
    RollBack(paths);
    return e;
  }
  // A member of a group has its directory synced with the others' before
  // the group's record is written.
  if (group.empty()) SyncDirectory(dbPath);
  prepared.dbPath = dbPath;
  prepared.table = &table;
  prepared.headerSize = headerSize;
  prepared.inPlace = false;
  prepared.keyed = marker.keyed;
  prepared.indexName = marker.indexName;
  return 0;
}

// After the commit: the new files renamed over the old ones. What a
// failure leaves undone the marker leaves to the next recovery.
bool FinishWholeTable(PreparedWrite& prepared, bool keepMarker) {
  const CommitPaths paths = PathsOf(prepared.dbPath);
  Marker marker;
  marker.keyed = prepared.keyed;
  marker.indexName = prepared.indexName;
  const bool complete = RollForward(paths, marker, keepMarker, prepared.later);
  ReadStamp(prepared.dbPath, *prepared.stamp);
  prepared.table->MarkWritten(prepared.headerSize);
  return complete;
}

}  // namespace

ErrorCode PrepareTableWrite(const std::string& dbPath, TableBlocks& table, FileStamp& stamp,
                            const std::string& group, PreparedWrite& prepared) {
  if (ErrorCode e = CheckShape(table.Shape())) return e;
  if (ErrorCode e = RecoverTableFiles(dbPath)) return e;
  prepared.stamp = &stamp;
  const size_t chained = table.ChainBlocks();
  const bool fewChanged = table.ChangedBlocks() * 4 <= chained &&
                          table.ChangedBlocks() * table.BlockSize() <= kMaxJournal;
  const bool littleWaste =
      table.FreeBlocks() * 4 <= table.Blocks() && table.Count() * 2 >= chained * table.PerBlock();
  if (table.OnDisk() && chained >= kMinBlocksInPlace && fewChanged && littleWaste) {
    const uint32_t checksum = ParadoxPasswordChecksum(table.Shape().password);
    const std::vector<uint8_t> header = HeaderOf(dbPath, table, checksum);
    if (!header.empty() && header.size() == table.DiskHeaderSize()) {
      std::vector<uint8_t> index;
      const bool keyed = table.Shape().keyFields > 0;
      if (keyed) {
        if (ErrorCode e = BuildPrimaryIndex(table, checksum, BaseName(dbPath), index)) return e;
      }
      // Only a keyed table's index is rewritten; an unkeyed one has none.
      bool ready = false;
      ErrorCode e = PrepareChangedBlocks(dbPath, table, header, keyed ? &index : nullptr,
                                         keyed ? PrimaryIndexPath(dbPath) : std::string(), checksum,
                                         stamp, group, prepared, &ready);
      if (e || ready) return e;
    }
  }
  return PrepareWholeTable(dbPath, table, group, prepared);
}

bool FinishTableWrite(PreparedWrite& prepared, bool keepMarker) {
  return prepared.inPlace ? FinishChangedBlocks(prepared, keepMarker)
                          : FinishWholeTable(prepared, keepMarker);
}

void ReleaseTableWrite(const std::string& dbPath) {
  // Not synced: the change is in the table, and a marker or journal that
  // comes back after a power cut names a finished group, which recovery
  // finds complete.
  RemoveIfPresent(PathsOf(dbPath).marker);
  RemoveIfPresent(JournalPath(dbPath));
}

void AbandonTableWrite(PreparedWrite& prepared) {
  if (prepared.inPlace) {
    AbandonChangedBlocks(prepared);
  } else {
    RollBack(PathsOf(prepared.dbPath));
  }
}

ErrorCode RecoverTableFilesOfGroup(const std::string& dbPath, const std::string& group,
                                   RecoveryStep step) {
  const CommitPaths paths = PathsOf(dbPath);
  Marker marker;
  if (ReadMarker(dbPath, paths.marker, &marker) && !marker.group.empty() &&
      AbsolutePath(DirectoryPrefix(dbPath) + marker.group) == group) {
    if (!NewFilesCheckOut(paths, marker)) return kDamaged;
    if (step != RecoveryStep::Check &&
        !RollForward(paths, marker, step == RecoveryStep::ApplyAndKeep)) {
      return ErrnoError(errno);
    }
  }
  const std::string journalGroup = JournalGroup(dbPath);
  if (!journalGroup.empty() && AbsolutePath(DirectoryPrefix(dbPath) + journalGroup) == group) {
    return RecoverJournal(dbPath, step);
  }
  return 0;
}

void DropTableFilesOfGroup(const std::string& dbPath, const std::string& group) {
  const CommitPaths paths = PathsOf(dbPath);
  Marker marker;
  if (ReadMarker(dbPath, paths.marker, &marker) && !marker.group.empty() &&
      AbsolutePath(DirectoryPrefix(dbPath) + marker.group) == group) {
    RollBack(paths);
  }
  const std::string journalGroup = JournalGroup(dbPath);
  if (!journalGroup.empty() && AbsolutePath(DirectoryPrefix(dbPath) + journalGroup) == group) {
    RecoverJournal(dbPath);
  }
}

std::string ScratchIndexPath(const std::string& dbPath) {
  return DirectoryPrefix(dbPath) + PrimaryIndexName(BaseName(dbPath));
}

std::string PrimaryIndexPath(const std::string& dbPath) {
  const std::string directory = DirectoryPrefix(dbPath);
  const std::string wanted = PrimaryIndexName(BaseName(dbPath));
  if (Exists(directory + wanted)) return directory + wanted;
  std::string found = wanted;
  if (DIR* dir = opendir(directory.empty() ? "." : directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (strcasecmp(entry->d_name, wanted.c_str()) == 0) {
        found = entry->d_name;
        break;
      }
    }
    closedir(dir);
  }
  return directory + found;
}

uint16_t TableBlockSizeKiB(uint16_t recordSize, size_t recordCount, uint16_t preferredKiB) {
  if (recordSize == 0) return 0;
  auto fits = [&](uint16_t kiB) {
    const size_t perBlock = (kiB * 1024u - kBlockHeadSize) / recordSize;
    return perBlock > 0 && (recordCount + perBlock - 1) / perBlock <= kMaxBlocks;
  };
  if (preferredKiB < 1 || preferredKiB > 32) preferredKiB = 2;
  if (fits(preferredKiB)) return preferredKiB;
  for (uint16_t kiB : kBlockSizesKiB) {
    if (kiB > preferredKiB && fits(kiB)) return kiB;
  }
  return 0;
}

namespace {

// Reads and checks the table file into `table`; with `shapeOnly`, only its
// header (with a committed change's own), into that.
ErrorCode ReadTable(const std::string& dbPath, const std::vector<std::string>& passwords,
                    TableBlocks* table, TableShape* shapeOnly, FileStamp& stamp) {
  const int fd = open(dbPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return EngineError::FileNotFound;
    if (errno == ENOTDIR) return kDirectoryNotFound;
    return errno == EISDIR ? kDamaged : ErrnoError(errno);
  }
  FileDescriptor file(fd);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kDamaged;
  // Held until the blocks are read: a change being written into the file
  // is finished first.
  if (!LockTableFile(fd, false)) return EngineError::TableBusy;
  if (fstat(fd, &st) != 0) return kDamaged;
  const size_t fileSize = static_cast<size_t>(st.st_size);
  // A change whose journal committed but which a crash or a failed write
  // left partly written into the file, and no recovery has completed yet:
  // the table is the file with the journal's header and blocks.
  // A table whose change was begun but whose journal cannot complete it
  // is out of reach rather than read half changed.
  CommittedChange pending;
  JournalVerdict verdict = JournalVerdict::None;
  if (ErrorCode e = JudgeJournal(dbPath, fd, pending, &verdict)) return e;
  if (verdict == JournalVerdict::Damaged) return kDamaged;
  const bool hasPending = verdict == JournalVerdict::Apply;

  // The common header says how much of the file the table takes; nothing
  // beyond that is read, and a file shorter than that is damaged.
  std::vector<uint8_t> header;
  if (hasPending) {
    header = std::move(pending.header);
  } else {
    header.resize(kCommonHeaderSize);
    if (fileSize < kCommonHeaderSize || ReadAt(fd, header.data(), header.size(), 0) != 0) {
      return kDamaged;
    }
  }
  const uint8_t* head = header.data();
  const uint8_t type = head[at::fileType];
  const uint8_t version = head[at::fileVersion];
  const uint8_t blockKiB = head[at::blockKiB];
  const size_t headerSize = Get16(head + at::headerSize);
  const uint16_t blocks = Get16(head + at::fileBlocks);
  if (type != kKeyedTable && type != kPlainTable) return kDamaged;
  if (version < 3 || version > 12 || blockKiB < 1 || blockKiB > 32) return kDamaged;
  if (headerSize < kCommonHeaderSize) return kDamaged;
  const size_t blockSize = blockKiB * 1024u;
  // Blocks past the old table's end that the change adds may still be in
  // its journal only.
  const size_t blocksInFile =
      fileSize < headerSize ? 0 : std::min<size_t>(blocks, (fileSize - headerSize) / blockSize);
  if (!hasPending && blocksInFile < blocks) return kDamaged;
  if (hasPending) {
    if (header.size() != headerSize || pending.blockSize != blockSize) return kDamaged;
  } else {
    header.resize(headerSize);
    if (ReadAt(fd, header.data(), headerSize, 0) != 0) return kDamaged;
  }

  TableShape shape;
  ChainFacts chain;
  if (ErrorCode e = DecodeHeader(header, passwords, shape, chain)) return e;
  if (shapeOnly) {
    StampOf(st, stamp);
    *shapeOnly = std::move(shape);
    return 0;
  }
  TableBlocks read;
  if (ErrorCode e = read.PrepareForFile(shape, blockKiB, blocks)) return e;
  if (ReadIntoNewMemory(fd, read.BlockArea(), blocksInFile * blockSize,
                        static_cast<off_t>(headerSize))) {
    return kDamaged;
  }
  size_t beyondFile = 0;
  for (size_t i = 0; i < pending.numbers.size(); ++i) {
    const uint16_t number = pending.numbers[i];
    if (number > blocks) return kDamaged;
    std::memcpy(read.BlockArea() + (number - 1u) * blockSize, pending.blocks[i], blockSize);
    beyondFile += number > blocksInFile;
  }
  if (beyondFile != blocks - blocksInFile) return kDamaged;
  StampOf(st, stamp);
  file.Close();
  // The block chain: every number in range, no block twice, each linked
  // back to the one before, each holding whole records, and together as
  // many records as the header counts.
  if (!read.AdoptChain(chain.first, chain.last, chain.recordCount, chain.checksum, headerSize)) {
    return kDamaged;
  }
  *table = std::move(read);
  return 0;
}

}  // namespace

namespace {

constexpr int kCopyAttempts = 5;

// The table's name in a header as BuildHeader puts it there made `to`;
// false, and the header unchanged, when the header does not hold `from`
// there (a foreign file).
bool RenameInHeader(std::vector<uint8_t>& header, const std::string& from, const std::string& to) {
  if (header.size() < kCommonHeaderSize) return false;
  const size_t length = TableNameLength(header[at::fileVersion]);
  const size_t pointerAt = Get32(header.data() + at::tableNamePtrPtr);
  if (pointerAt > header.size() - 4) return false;
  const size_t nameAt = Get32(header.data() + pointerAt);
  if (nameAt > header.size() || header.size() - nameAt < length) return false;
  auto stored = [length](const std::string& name) {
    std::vector<uint8_t> bytes(length, 0);
    std::memcpy(bytes.data(), name.data(), std::min(name.size(), length - 1));
    return bytes;
  };
  const std::vector<uint8_t> old = stored(from);
  if (!std::equal(old.begin(), old.end(), header.begin() + static_cast<ptrdiff_t>(nameAt))) {
    return false;
  }
  const std::vector<uint8_t> name = stored(to);
  std::copy(name.begin(), name.end(), header.begin() + static_cast<ptrdiff_t>(nameAt));
  return true;
}

// The whole file at `path` and the stamp of the version read.
ErrorCode ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, FileStamp& stamp) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? EngineError::FileNotFound : ErrnoError(errno);
  FileDescriptor file(fd);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kDamaged;
  bytes.resize(static_cast<size_t>(st.st_size));
  if (ErrorCode e = ReadAt(fd, bytes.data(), bytes.size(), 0)) return e;
  StampOf(st, stamp);
  return 0;
}

enum class CopyResult { Copied, NotAsWritten, SourceReplaced };

// One attempt of CopyTableFiles.
ErrorCode CopyOnce(const std::string& sourcePath, const std::vector<std::string>& passwords,
                   const std::string& targetPath, CopyResult* result) {
  *result = CopyResult::NotAsWritten;
  const int fd = open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? EngineError::FileNotFound : ErrnoError(errno);
  FileDescriptor source(fd);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kDamaged;
  // Held until both files are read: no change is written into the file
  // meanwhile.
  if (!LockTableFile(fd, false)) return EngineError::TableBusy;
  if (fstat(fd, &st) != 0) return kDamaged;
  FileStamp stamp;
  StampOf(st, stamp);
  // A change of the journal still to be written into the file: the table
  // is not the file alone.
  auto journalPending = [&]() -> ErrorCode {
    CommittedChange pending;
    JournalVerdict verdict = JournalVerdict::None;
    if (ErrorCode e = JudgeJournal(sourcePath, fd, pending, &verdict)) return e;
    return verdict == JournalVerdict::None || verdict == JournalVerdict::Forget ? 0 : kDamaged;
  };
  if (journalPending()) return 0;

  std::vector<uint8_t> header(kCommonHeaderSize);
  const size_t fileSize = static_cast<size_t>(st.st_size);
  if (fileSize < header.size() || ReadAt(fd, header.data(), header.size(), 0) != 0) {
    return kDamaged;
  }
  const size_t headerSize = Get16(header.data() + at::headerSize);
  if (headerSize < kCommonHeaderSize || headerSize > fileSize) return kDamaged;
  header.resize(headerSize);
  if (ReadAt(fd, header.data(), headerSize, 0) != 0) return kDamaged;
  TableShape shape;
  ChainFacts chain;
  if (ErrorCode e = DecodeHeader(header, passwords, shape, chain)) return e;

  // Laid out as the writer lays it out: in the block size it would choose,
  // blocks chained in file order and full but the last, nothing after them.
  const uint8_t blockKiB = header[at::blockKiB];
  const size_t blockSize = blockKiB * 1024u;
  const size_t perBlock = (blockSize - kBlockHeadSize) / shape.recordSize;
  const size_t count = chain.recordCount;
  const size_t blocks = (count + perBlock - 1) / perBlock;
  if (CheckShape(shape) != 0 || count > 0x7FFFFFFF ||
      TableBlockSizeKiB(shape.recordSize, count, blockKiB) != blockKiB ||
      Get16(header.data() + at::fileBlocks) != blocks || chain.first != (blocks ? 1 : 0) ||
      chain.last != blocks || fileSize != headerSize + blocks * blockSize) {
    return 0;
  }
  const std::string sourceName = BaseName(sourcePath);
  const std::string targetName = BaseName(targetPath);
  if (!RenameInHeader(header, sourceName, targetName)) return 0;
  const bool keyed = shape.keyFields > 0;
  const std::string sourceIndex = PrimaryIndexPath(sourcePath);
  std::vector<uint8_t> index;
  FileStamp indexStamp;
  if (keyed) {
    const ErrorCode e = ReadWholeFile(sourceIndex, index, indexStamp);
    if (e == EngineError::FileNotFound) return 0;
    if (e) return e;
    if (!RenameInHeader(index, sourceName, targetName)) return 0;
  }

  const CommitPaths paths = PathsOf(targetPath);
  const mode_t mode = ModeOf(targetPath);
  FileStamp old;
  ReadStamp(targetPath, old);
  Marker marker{keyed, BaseName(PrimaryIndexPath(targetPath)), 0, 0, 0, 0, std::string()};
  marker.dbSize = fileSize;
  bool asWritten = true;
  ErrorCode e = 0;
  {
    int out = -1;
    e = CreateFile(paths.newDb, mode, &out);
    if (!e) {
      FileDescriptor target(out);
      Checksum sum;
      e = WriteAll(out, header.data(), header.size());
      sum.Add(header.data(), header.size());
      const size_t blocksPerChunk = std::max<size_t>(1, kWriteChunk / blockSize);
      std::vector<uint8_t> chunk(std::min(blocks, blocksPerChunk) * blockSize);
      std::vector<uint8_t> head(blockSize), expected(kBlockHeadSize);
      for (size_t first = 1; !e && asWritten && first <= blocks; first += blocksPerChunk) {
        const size_t n = std::min(blocksPerChunk, blocks + 1 - first);
        const auto offset = static_cast<off_t>(headerSize + (first - 1) * blockSize);
        e = ReadAt(fd, chunk.data(), n * blockSize, offset);
        for (size_t i = 0; !e && asWritten && i < n; ++i) {
          const auto number = static_cast<uint16_t>(first + i);
          const uint8_t* block = chunk.data() + i * blockSize;
          if (chain.checksum) {
            std::memcpy(head.data(), block, blockSize);
            ParadoxDecryptBlock(head.data(), blockSize, chain.checksum, number);
            block = head.data();
          }
          const size_t records = number < blocks ? perBlock : count - (blocks - 1) * perBlock;
          PutBlockHead(expected.data(), number, static_cast<uint16_t>(blocks), records,
                       shape.recordSize);
          asWritten = std::memcmp(block, expected.data(), kBlockHeadSize) == 0;
        }
        if (!e && asWritten) e = WriteAll(out, chunk.data(), n * blockSize);
        sum.Add(chunk.data(), n * blockSize);
      }
      marker.dbSum = sum.Value();
      if (!e && asWritten) SetModifiedAfter(out, old.modified);
      if (!e && asWritten) e = SyncAndClose(target);
    }
  }
  // The version read is still the one the paths name, and no change of it
  // was in flight.
  FileStamp now;
  const bool stable = !e && asWritten && ReadStamp(sourcePath, now) && now == stamp &&
                      (!keyed || (ReadStamp(sourceIndex, now) && now == indexStamp)) &&
                      !Exists(PathsOf(sourcePath).marker) && journalPending() == 0;
  source.Close();
  if (!stable) {
    RollBack(paths);
    if (e) return e;
    if (asWritten) *result = CopyResult::SourceReplaced;
    return 0;
  }
  if (keyed) {
    marker.indexSize = index.size();
    marker.indexSum = ChecksumOf(index.data(), index.size());
    e = WriteWholeFile(paths.newIndex, index, mode);
  }
  if (!e) e = WriteWholeFile(paths.marker, MarkerText(marker), 0);
  if (e) {
    RollBack(paths);
    return e;
  }
  SyncDirectory(targetPath);
  RollForward(paths, marker);
  *result = CopyResult::Copied;
  return 0;
}

}  // namespace

ErrorCode CopyTableFiles(const std::string& sourcePath, const std::vector<std::string>& passwords,
                         const std::string& targetPath, bool* copied) {
  *copied = false;
  if (ErrorCode e = RecoverTableFiles(targetPath)) return e;
  for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
    CopyResult result = CopyResult::NotAsWritten;
    if (ErrorCode e = CopyOnce(sourcePath, passwords, targetPath, &result)) return e;
    if (result != CopyResult::SourceReplaced) {
      *copied = result == CopyResult::Copied;
      return 0;
    }
  }
  return EngineError::TableBusy;
}

ErrorCode ReadTableBlocks(const std::string& dbPath, const std::vector<std::string>& passwords,
                          TableBlocks& table, FileStamp& stamp) {
  return ReadTable(dbPath, passwords, &table, nullptr, stamp);
}

ErrorCode ReadTableShape(const std::string& dbPath, const std::vector<std::string>& passwords,
                         TableShape& shape) {
  FileStamp stamp;
  return ReadTable(dbPath, passwords, nullptr, &shape, stamp);
}

ErrorCode ReadTableFile(const std::string& dbPath, const std::vector<std::string>& passwords,
                        TableImage& image) {
  TableBlocks table;
  FileStamp stamp;
  if (ErrorCode e = ReadTableBlocks(dbPath, passwords, table, stamp)) return e;
  TableImage read;
  static_cast<TableShape&>(read) = table.Shape();
  table.CopyRecords(read.records);
  image = std::move(read);
  return 0;
}

ErrorCode WriteTableBlocks(const std::string& dbPath, TableBlocks& table, FileStamp& stamp) {
  PreparedWrite prepared;
  if (ErrorCode e = PrepareTableWrite(dbPath, table, stamp, std::string(), prepared)) return e;
  FinishTableWrite(prepared, false);
  return 0;
}

namespace {

// The bytes [from, to) of the table's whole file, header and blocks as
// WriteAllBlocks writes them, written at their places in the file open as
// fd, a few hundred KiB per write.
ErrorCode WriteTableBytes(int fd, const WholeTableLayout& layout, const TableBlocks& table,
                          size_t from, size_t to) {
  const std::vector<uint8_t>& header = layout.header;
  if (from < header.size()) {
    const size_t end = std::min(to, header.size());
    if (ErrorCode e = WriteAt(fd, header.data() + from, end - from, static_cast<off_t>(from))) {
      return e;
    }
    from = end;
  }
  const size_t blockSize = table.BlockSize();
  const size_t blocksPerChunk = std::max<size_t>(1, kWriteChunk / blockSize);
  std::vector<uint8_t> chunk;
  while (from < to) {
    const size_t firstBlock = (from - header.size()) / blockSize;
    const size_t count = std::min(blocksPerChunk, size_t{table.Blocks()} - firstBlock);
    chunk.resize(count * blockSize);
    for (size_t i = 0; i < count; ++i) {
      const auto number = static_cast<uint16_t>(firstBlock + i + 1);
      uint8_t* block = chunk.data() + i * blockSize;
      table.BlockImage(number, block);
      if (layout.checksum) ParadoxEncryptBlock(block, blockSize, layout.checksum, number);
    }
    const size_t chunkAt = header.size() + firstBlock * blockSize;
    const size_t end = std::min(to, chunkAt + count * blockSize);
    if (ErrorCode e =
            WriteAt(fd, chunk.data() + (from - chunkAt), end - from, static_cast<off_t>(from))) {
      return e;
    }
    from = end;
  }
  return 0;
}

// Writes a file of newSize bytes, write(fd, from, to) giving its bytes,
// over the file at `path` in place, or as a new file when there is none;
// its stamp afterwards in *stamp when given. The part past the old end is
// written first, so that a disk too full for the new file fails while the
// old bytes are still as they were (the file is then cut back to its old
// size); a longer old file is cut to the new size at the end. A file that
// a failure leaves no longer whole, or that this write made, is removed:
// nobody reads a half file as a whole one. Writing in place, not a new file
// renamed over the old one, matters on file systems that start writing a
// file out when it replaces another by a rename (ext4): a scratch table is
// rewritten at every close and deleted soon after, and removing a file
// being written out waits for the disk.
template <typename Write>
ErrorCode WriteFileInPlace(const std::string& path, size_t newSize, Write write, FileStamp* stamp) {
  Step();
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  const bool made = fd < 0 && errno == ENOENT;
  if (made) {
    Step();
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) return ErrnoError(errno);
  FileDescriptor file(fd);
  struct stat st;
  ErrorCode e = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? 0 : kDamaged;
  const size_t oldSize = e ? 0 : static_cast<size_t>(st.st_size);
  bool whole = true;
  if (!e && newSize > oldSize) {
    e = write(fd, oldSize, newSize);
    if (e) whole = Truncate(fd, static_cast<off_t>(oldSize)) == 0;
  }
  if (!e) {
    whole = false;
    e = write(fd, 0, std::min(oldSize, newSize));
  }
  if (!e && oldSize > newSize) e = Truncate(fd, static_cast<off_t>(newSize));
  if (!e) {
    FileStamp old;
    StampOf(st, old);
    SetModifiedAfter(fd, old.modified);
    if (stamp && fstat(fd, &st) == 0) StampOf(st, *stamp);
  }
  if (file.Close() && !e) {
    e = ErrnoError(errno);
    whole = false;
  }
  if (e && (made || !whole)) {
    Step();
    unlink(path.c_str());
  }
  return e;
}

}  // namespace

ErrorCode WriteScratchTableBlocks(const std::string& dbPath, TableBlocks& table, FileStamp& stamp) {
  if (ErrorCode e = CheckShape(table.Shape())) return e;
  // No sync of any kind: the file is this instance's alone, and a crash or
  // a power cut discards it with the scratch directory.
  WholeTableLayout layout;
  if (ErrorCode e = LayOutWholeTable(dbPath, table, layout)) return e;
  const size_t size = layout.header.size() + size_t{table.Blocks()} * table.BlockSize();
  if (ErrorCode e = WriteFileInPlace(
          dbPath, size,
          [&](int fd, size_t from, size_t to) {
            return WriteTableBytes(fd, layout, table, from, to);
          },
          &stamp)) {
    return e;
  }
  table.MarkWritten(layout.header.size());
  const std::string indexPath = ScratchIndexPath(dbPath);
  if (layout.keyed) {
    const std::vector<uint8_t>& index = layout.index;
    const ErrorCode e = WriteFileInPlace(
        indexPath, index.size(),
        [&](int fd, size_t from, size_t to) {
          return WriteAt(fd, index.data() + from, to - from, static_cast<off_t>(from));
        },
        nullptr);
    // The table is written; an index that could not follow it is removed
    // rather than left to describe the old records, and is written again
    // with the table's next write.
    if (e == 0) return 0;
  }
  Step();
  unlink(indexPath.c_str());
  return 0;
}

ErrorCode WriteTableFile(const std::string& dbPath, const TableImage& image, bool scratch,
                         TableBlocks* written, FileStamp* stamp) {
  if (ErrorCode e = CheckShape(image)) return e;
  if (image.records.size() % image.recordSize != 0) return EngineError::InvalidParameter;
  const size_t recordCount = image.RecordCount();
  const uint16_t blockKiB = TableBlockSizeKiB(image.recordSize, recordCount, image.maxTableSizeKiB);
  if (blockKiB == 0 || recordCount > 0x7FFFFFFF) return EngineError::TableFull;
  TableBlocks table;
  if (ErrorCode e = table.Pack(image, blockKiB, image.records.data(), recordCount)) return e;
  FileStamp now;
  if (ErrorCode e = scratch ? WriteScratchTableBlocks(dbPath, table, now)
                            : WriteTableBlocks(dbPath, table, now)) {
    return e;
  }
  if (written) *written = std::move(table);
  if (stamp) *stamp = now;
  return 0;
}

ErrorCode RecoverTableFiles(const std::string& dbPath) {
  const CommitPaths paths = PathsOf(dbPath);
  Marker marker;
  const bool marked = ReadMarker(dbPath, paths.marker, &marker);
  // A write that is one of a group is finished or dropped with the others.
  std::string group = marked ? marker.group : std::string();
  if (group.empty()) group = JournalGroup(dbPath);
  if (!group.empty()) return RecoverGroup(dbPath, AbsolutePath(DirectoryPrefix(dbPath) + group));
  if (marked) {
    // A new file that is not the one written is never renamed in: the old
    // table is still whole, and stays.
    if (!NewFilesCheckOut(paths, marker)) {
      if (Exists(paths.newDb)) {
        RollBack(paths);
      } else {
        return kDamaged;
      }
    } else if (!RollForward(paths, marker)) {
      // Until the commit is finished no other write may begin: its new
      // index would still be renamed over the one that write puts in place.
      return ErrnoError(errno);
    }
  } else {
    RollBack(paths);
  }
  return RecoverJournal(dbPath);
}

bool TableWriteInterrupted(const std::string& dbPath) {
  const CommitPaths paths = PathsOf(dbPath);
  return Exists(paths.marker) || Exists(paths.newDb) || Exists(paths.newIndex) ||
         Exists(JournalPath(dbPath)) || Exists(JournalIndexPath(dbPath));
}

}  // namespace qh
