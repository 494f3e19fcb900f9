// Reading and writing Paradox table files. The reader checks every number
// of the file before it uses it, so that a damaged or foreign file gives an
// error and never a crash, a hang or made-up records. The writer lays out
// whole blocks itself and commits the new files with renames, so that a
// crash at any moment leaves the old or the new table.
#include "store/ParadoxFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/ParadoxCrypt.h"
#include "store/ParadoxFileFormat.h"
#include "store/ParadoxIndex.h"
#include "store/TableStore.h"

namespace qh {

namespace {

using namespace paradox;

constexpr ErrorCode kDamaged = EngineError::TableCorrupt;
constexpr ErrorCode kDirectoryNotFound = 2;
constexpr ErrorCode kNoAccess = 12;
constexpr ErrorCode kNoFileHandles = 70;
constexpr ErrorCode kHardwareError = 126;
// In ascending order, because TableBlockSizeKiB takes the first size that fits.
constexpr uint16_t kBlockSizesKiB[] = {1, 2, 4, 8, 16, 32};
// Bytes gathered for one write: with 2 KiB blocks that is 128 blocks.
constexpr size_t kWriteChunk = 256 * 1024;
constexpr size_t kMaxFields = 255;
constexpr size_t kMaxSortOrderName = 31;
// ReadMarker compares this text exactly. Changing it would make a marker already on disk count as
// incomplete, and its commit would be rolled back.
constexpr char kMarkerMagic[] = "QIHENG TABLE COMMIT";

// Set through SetTableWriteStepHook and shared by writes to all tables; null means that a step
// calls nothing.
void (*g_writeStepHook)() = nullptr;

// Every step that changes the disk passes here first.
void Step() {
  if (g_writeStepHook) g_writeStepHook();
}

// An errno without a case of its own gives DiskFull, so the result is non-zero for any input and a
// failed call cannot pass for success.
ErrorCode ErrnoError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return EngineError::DiskFull;
    case EROFS:
      return EngineError::WriteProtected;
    case ENOENT:
    case ENOTDIR:
      return kDirectoryNotFound;
    case EACCES:
    case EPERM:
      return kNoAccess;
    case EMFILE:
    case ENFILE:
      return kNoFileHandles;
    case ENOMEM:
      return EngineError::OutOfMemory;
    case EIO:
      return kHardwareError;
    default:
      return EngineError::DiskFull;
  }
}

// Owns an open descriptor and closes it on every way out of a scope. Copying is deleted because
// two owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports whether the close failed (a late write error).
  bool Close() {
    // fd_ is given up before the close, so the destructor cannot close the number again after it
    // may have been reused for another file.
    int fd = fd_;
    fd_ = -1;
    return close(fd) != 0;
  }

 private:
  int fd_;
};

// --- Paths ----------------------------------------------------------------

// The directory part of a path with its trailing '/', or "" for a bare name.
std::string DirectoryPrefix(const std::string& path) {
  // "data/A.DB" gives "data/"; keeping the slash lets callers append a file name directly, also to
  // the empty prefix.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  size_t length = std::strlen(suffix);
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
}

// The index's name beside the table: its stem with .PX (.px beside a .db).
std::string PrimaryIndexName(const std::string& dbName) {
  // A.DB gives A.PX and a.db gives a.px; the case of the last letter decides. A name without the
  // ending is kept whole and gets .PX added.
  if (!EndsWithNoCase(dbName, ".db")) return dbName + ".PX";
  const bool lower = dbName.back() == 'b';
  return dbName.substr(0, dbName.size() - 3) + (lower ? ".px" : ".PX");
}

struct CommitPaths {
  std::string db, newDb, newIndex, marker;
};

// The names derive from the table's path alone, so recovery can find them again. They lie in the
// table's own directory, where a rename replaces a file without copying it.
CommitPaths PathsOf(const std::string& dbPath) {
  return {dbPath, dbPath + ".new", dbPath + ".px.new", dbPath + ".commit"};
}

// --- Small file operations --------------------------------------------------

ErrorCode WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    Step();
    // write may take fewer bytes than offered, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return ErrnoError(errno);
    }
    // No progress and no errno: without this return the loop could run for ever.
    if (written == 0) return EngineError::DiskFull;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

ErrorCode SyncAndClose(FileDescriptor& file) {
  Step();
  // The data must have reached the disk before a marker or a rename makes the file count.
  if (fsync(file.get()) != 0) {
    // Saved first, because closing the file may change errno.
    int error = errno;
    file.Close();
    return ErrnoError(error);
  }
  if (file.Close()) return ErrnoError(errno);
  return 0;
}

// File data and directory entries reach the disk separately; syncing the directory is what makes
// new names, renames and deletions last.
void SyncDirectory(const std::string& dbPath) {
  std::string directory = DirectoryPrefix(dbPath);
  // A bare file name has an empty directory prefix, which open would not accept.
  if (directory.empty()) directory = ".";
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Step();
  fsync(fd);
  close(fd);
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat looks at the name itself, so a symbolic link without a target counts as present too.
  return lstat(path.c_str(), &st) == 0;
}

// Creates `path` afresh with `mode` (when non-zero, the mode of the file it
// will replace).
ErrorCode CreateFile(const std::string& path, mode_t mode, int* fd) {
  Step();
  *fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (*fd < 0) return ErrnoError(errno);
  // The mode given to open is narrowed by the umask; fchmod sets the exact bits of the file being
  // replaced.
  if (mode) fchmod(*fd, mode);
  return 0;
}

ErrorCode WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode) {
  int fd = -1;
  if (ErrorCode e = CreateFile(path, mode, &fd)) return e;
  // From here the descriptor is closed on an early return as well.
  FileDescriptor file(fd);
  if (ErrorCode e = WriteAll(fd, bytes.data(), bytes.size())) return e;
  return SyncAndClose(file);
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  // Keeps the permission bits and drops the file type. 0, for a table that does not exist yet,
  // makes CreateFile leave the default mode.
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// --- The commit marker ------------------------------------------------------

// Written, complete and synced, after the new files and before the first
// rename: while it exists the commit is to be finished.
struct Marker {
  bool keyed = false;
  // A bare name; RollForward puts the table's directory before it. It is recorded because an
  // existing index may be spelled in another case than the derived name.
  std::string indexName;
};

// Four lines: the magic text, keyed or plain, the index name, and "end", which shows that the text
// was written to its last line.
std::vector<uint8_t> MarkerText(const Marker& marker) {
  std::string text = std::string(kMarkerMagic) + "\n" + (marker.keyed ? "keyed" : "plain") + "\n" +
                     marker.indexName + "\nend\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

// False when the marker is missing or was not written completely.
bool ReadMarker(const std::string& path, Marker* marker) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  FileDescriptor file(fd);
  char buffer[1024];
  ssize_t got = read(fd, buffer, sizeof buffer);
  // A read that fills the buffer may have left bytes behind, so such a file is refused as well as
  // an empty one.
  if (got <= 0 || static_cast<size_t>(got) == sizeof buffer) return false;
  std::string text(buffer, static_cast<size_t>(got));
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // A last line without its newline means that writing stopped in the middle.
    if (end == std::string::npos) return false;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() != 4 || lines[0] != kMarkerMagic || lines[3] != "end") return false;
  if (lines[1] != "keyed" && lines[1] != "plain") return false;
  // The name is joined to the table's directory: an empty one would stand for the directory
  // itself, and a slash could lead out of it.
  if (lines[2].empty() || lines[2].find('/') != std::string::npos) return false;
  marker->keyed = lines[1] == "keyed";
  marker->indexName = lines[2];
  return true;
}

void RemoveIfPresent(const std::string& path) {
  if (Exists(path)) {
    Step();
    unlink(path.c_str());
  }
}

// --- Reading ----------------------------------------------------------------

ErrorCode ReadAt(int fd, uint8_t* data, size_t size, off_t offset) {
  while (size > 0) {
    // pread may deliver less than asked, so data, size and offset advance together until the whole
    // range is read.
    ssize_t got = pread(fd, data, size, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return kDamaged;
    }
    if (got == 0) return kDamaged;  // shorter than it said
    data += got;
    size -= static_cast<size_t>(got);
    offset += got;
  }
  return 0;
}

// The name of the sort order, or "" when what is there is not a name.
std::string SortOrderName(const uint8_t* p, size_t at, size_t end) {
  std::string name;
  for (; at < end && p[at] != 0; ++at) {
    // Only printable ASCII of up to 31 characters counts as a name.
    if (p[at] < 0x20 || p[at] > 0x7E || name.size() == kMaxSortOrderName) return "";
    name.push_back(static_cast<char>(p[at]));
  }
  // Reaching the end without a zero byte means there was no terminated name.
  return at < end ? name : "";
}

// Checks and decodes a whole table file held in memory. The caller has
// made sure that the file holds the common header and all the blocks the
// header counts.
ErrorCode DecodeTable(const std::vector<uint8_t>& file, const std::vector<std::string>& passwords,
                      TableImage& image) {
  const uint8_t* p = file.data();
  const uint8_t type = p[at::fileType];
  const uint8_t version = p[at::fileVersion];
  const size_t blockSize = p[at::blockKiB] * 1024u;
  const uint16_t recordSize = Get16(p + at::recordSize);
  const size_t headerSize = Get16(p + at::headerSize);
  const uint16_t fieldCount = Get16(p + at::fieldCount);
  const uint16_t keyFields = type == kKeyedTable ? Get16(p + at::keyFields) : 0;
  if (fieldCount == 0 || fieldCount > kMaxFields) return kDamaged;
  if (type == kKeyedTable && (keyFields == 0 || keyFields > fieldCount)) return kDamaged;
  // This also makes sure that a block holds at least one record and that the divisions by
  // recordSize below are valid.
  if (recordSize == 0 || recordSize > blockSize - kBlockHeadSize) return kDamaged;

  const bool dataHeader = HasDataHeader(version);
  const size_t fieldInfoAt = kCommonHeaderSize + (dataHeader ? kDataHeaderSize : 0);
  // For 3 fields the names begin 6 * 3 + 4 = 22 bytes, plus the length of the table name, after
  // fieldInfoAt.
  const size_t namesAt = fieldInfoAt + 6u * fieldCount + 4 + TableNameLength(version);
  // With this bound the type and size bytes read in the loop below lie inside the header, and the
  // header lies inside the file.
  if (namesAt > headerSize) return kDamaged;

  image = TableImage();
  image.fields.resize(fieldCount);
  size_t recordBytes = 0;
  for (size_t i = 0; i < fieldCount; ++i) {
    const uint8_t code = p[fieldInfoAt + 2 * i];
    const uint8_t sizeByte = p[fieldInfoAt + 2 * i + 1];
    FieldSpec& field = image.fields[i];
    if (!FieldSizeValid(code, sizeByte, &field.size)) return kDamaged;
    field.type = TypeLetter(code);
    // For type '#' the size byte holds the number of decimals; the bytes the field takes come from
    // FieldSizeValid.
    if (field.type == '#') field.decimals = sizeByte;
    recordBytes += field.size;
  }
  // Field offsets are sums of these sizes, so a different total would place fields outside their
  // record.
  if (recordBytes != recordSize) return kDamaged;
  size_t at = namesAt;
  for (FieldSpec& field : image.fields) {
    // The zero found lies before headerSize, so at can reach headerSize but not pass it, and the
    // length cannot wrap below zero. With no bytes left memchr returns null and the table is
    // refused.
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(p + at, 0, headerSize - at));
    if (!end) return kDamaged;
    field.name.assign(reinterpret_cast<const char*>(p + at), static_cast<size_t>(end - (p + at)));
    at = static_cast<size_t>(end - p) + 1;
  }

  image.keyFields = keyFields;
  image.recordSize = recordSize;
  image.fileVersion = version;
  image.sortOrder = p[at::sortOrder];
  image.maxTableSizeKiB = p[at::blockKiB];
  image.autoIncrement = static_cast<int32_t>(Get32(p + at::autoIncrement));
  uint32_t checksum = Get32(p + at::checksum);
  if (dataHeader) {
    image.codePage = Get16(p + at::codePage);
    // This value in the first place says that the real checksum is kept in the data header.
    if (checksum == kChecksumElsewhere) checksum = Get32(p + at::checksum2);
    // Two bytes per field lie between the field names and this name, 10 bytes for 5 fields. A
    // start beyond the header gives "", and the image keeps its default name.
    std::string sortName = SortOrderName(p, at + 2u * fieldCount, headerSize);
    if (!sortName.empty()) image.sortOrderName = sortName;
  }
  // A checksum of 0 means the blocks are not encrypted and no password is needed.
  if (checksum) {
    auto match = std::find_if(passwords.begin(), passwords.end(), [checksum](const auto& word) {
      return ParadoxPasswordChecksum(word) == checksum;
    });
    if (match == passwords.end()) return kTablePasswordError;
    // Kept in the image so that WriteTableFile encrypts the table with the same password again.
    image.password = *match;
  }

  // The block chain: every number in range, no block twice, each linked
  // back to the one before, each holding whole records, and together as
  // many records as the header counts.
  const uint16_t fileBlocks = Get16(p + at::fileBlocks);
  const uint32_t recordCount = Get32(p + at::recordCount);
  const size_t perBlock = (blockSize - kBlockHeadSize) / recordSize;
  // Refusing an impossible count here keeps the reserve below from asking for memory the file
  // cannot justify.
  if (recordCount > size_t{fileBlocks} * perBlock) return kDamaged;
  image.records.reserve(size_t{recordCount} * recordSize);
  // Block numbers count from 1 and 0 ends the chain, so entry 0 stays unused.
  std::vector<bool> seen(size_t{fileBlocks} + 1, false);
  // Decryption works in place, and the file's bytes are const, so an encrypted block is copied
  // here first.
  std::vector<uint8_t> clear(checksum ? blockSize : 0);
  size_t records = 0;
  uint16_t previous = 0;
  for (uint16_t number = Get16(p + at::firstBlock); number != 0;) {
    // A number met before would close the chain into a ring and the loop would not end.
    if (number > fileBlocks || seen[number]) return kDamaged;
    seen[number] = true;
    // Block 1 follows the header directly: with a header of 2048 bytes and 4 KiB blocks, block 3
    // starts at 2048 + 2 * 4096 = 10240.
    const uint8_t* block = p + headerSize + (number - 1u) * blockSize;
    if (checksum) {
      std::memcpy(clear.data(), block, blockSize);
      ParadoxDecryptBlock(clear.data(), blockSize, checksum, number);
      block = clear.data();
    }
    const uint16_t next = Get16(block);
    if (Get16(block + 2) != previous) return kDamaged;
    const int lastRecordAt = static_cast<int16_t>(Get16(block + 4));
    size_t inBlock = 0;
    // The block head gives the offset of the last record, not a count. With records of 50 bytes,
    // 150 means 150 / 50 + 1 = 4 records, and -50 an empty block.
    if (lastRecordAt != -static_cast<int>(recordSize)) {
      if (lastRecordAt < 0 || lastRecordAt % recordSize != 0) return kDamaged;
      inBlock = static_cast<size_t>(lastRecordAt) / recordSize + 1;
      if (inBlock > perBlock || records + inBlock > recordCount) return kDamaged;
      image.records.insert(image.records.end(), block + kBlockHeadSize,
                           block + kBlockHeadSize + inBlock * recordSize);
      records += inBlock;
    }
    previous = number;
    number = next;
  }
  if (records != recordCount) return kDamaged;
  // A table without blocks leaves previous at 0, and the header's last block is then not compared.
  if (previous != 0 && Get16(p + at::lastBlock) != previous) return kDamaged;
  return 0;
}

// --- Writing ----------------------------------------------------------------

ErrorCode CheckImage(const TableImage& image) {
  if (image.fields.empty() || image.fields.size() > kMaxFields)
    return EngineError::InvalidParameter;
  if (image.keyFields > image.fields.size()) return EngineError::InvalidParameter;
  // The same range of versions that ReadTableFile accepts, so that a written table can be read
  // back.
  if (image.fileVersion < 3 || image.fileVersion > 12) return EngineError::InvalidParameter;
  size_t recordBytes = 0;
  for (const FieldSpec& field : image.fields) {
    const uint8_t code = TypeCode(field.type);
    // The file has one size byte per field, which holds the decimals for '#' and the length for
    // the other types; hence the limit of 255 in the next test.
    const size_t sizeByte = field.type == '#' ? field.decimals : field.size;
    uint16_t bytes = 0;
    if (sizeByte > 255 || !FieldSizeValid(code, static_cast<uint8_t>(sizeByte), &bytes) ||
        bytes != field.size) {
      return EngineError::InvalidParameter;
    }
    recordBytes += bytes;
  }
  // A record size of 0 must stop here, because the next test and the block layout divide by it.
  if (recordBytes == 0 || recordBytes != image.recordSize) return EngineError::InvalidParameter;
  if (image.records.size() % image.recordSize != 0) return EngineError::InvalidParameter;
  return 0;
}

// Writes the header and then the records in full blocks, each block but the
// last filled up, a few hundred KiB per write.
ErrorCode WriteTableBlocks(int fd, const std::vector<uint8_t>& header, const TableImage& image,
                           size_t blockSize, uint32_t checksum) {
  const size_t recordSize = image.recordSize;
  const size_t perBlock = (blockSize - kBlockHeadSize) / recordSize;
  const size_t recordCount = image.RecordCount();
  // Rounds up: 100 records at 40 per block need (100 + 39) / 40 = 3 blocks. An empty table has 0
  // blocks and consists of the header alone.
  const size_t blocks = (recordCount + perBlock - 1) / perBlock;
  const size_t blocksPerChunk = std::max<size_t>(1, kWriteChunk / blockSize);

  if (ErrorCode e = WriteAll(fd, header.data(), header.size())) return e;
  std::vector<uint8_t> chunk(std::min(blocks, blocksPerChunk) * blockSize);
  for (size_t first = 0; first < blocks; first += blocksPerChunk) {
    const size_t count = std::min(blocksPerChunk, blocks - first);
    // The buffer serves every chunk; without clearing, the unused end of a block would carry
    // records of an earlier chunk into the file.
    std::fill(chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(count * blockSize), 0);
    for (size_t i = 0; i < count; ++i) {
      const size_t number = first + i + 1;
      const size_t firstRecord = (number - 1) * perBlock;
      const size_t inBlock = std::min(perBlock, recordCount - firstRecord);
      uint8_t* block = chunk.data() + i * blockSize;
      PutBlockHead(block, static_cast<uint16_t>(number), static_cast<uint16_t>(blocks), inBlock,
                   static_cast<uint16_t>(recordSize));
      std::memcpy(block + kBlockHeadSize, image.Record(firstRecord), inBlock * recordSize);
      // Encryption comes last, since it changes the whole block, head included. It uses the
      // block's number, as decryption does when reading.
      if (checksum) {
        ParadoxEncryptBlock(block, blockSize, checksum, static_cast<uint32_t>(number));
      }
    }
    if (ErrorCode e = WriteAll(fd, chunk.data(), count * blockSize)) return e;
  }
  return 0;
}

// Completes a commit whose marker is complete: renames what is still to be
// renamed and removes a stale index. False when a rename failed.
bool RollForward(const CommitPaths& paths, const Marker& marker) {
  const std::string indexPath = DirectoryPrefix(paths.db) + marker.indexName;
  // Each rename first looks whether its new file is still there, so a commit interrupted halfway
  // can be run again and continues with what is left.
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
    // An index left beside a table that no longer has a key would describe other contents.
    RemoveIfPresent(indexPath);
    RemoveIfPresent(paths.newIndex);
  }
  // The renames must be on disk before the marker goes. In the other order a crash could lose a
  // rename together with the note that it was still to be done.
  SyncDirectory(paths.db);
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

}  // namespace

std::string PrimaryIndexPath(const std::string& dbPath) {
  const std::string directory = DirectoryPrefix(dbPath);
  const std::string wanted = PrimaryIndexName(BaseName(dbPath));
  // The exact name is tried first. Only when it is missing is the directory searched for one that
  // differs in case alone; with no such file either, the result is the path for a new index.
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
    // Whole records only, since a record is not split between blocks; the remainder of a block
    // stays empty.
    const size_t perBlock = (kiB * 1024u - kBlockHeadSize) / recordSize;
    return perBlock > 0 && (recordCount + perBlock - 1) / perBlock <= kMaxBlocks;
  };
  // A preference outside 1 to 32 is replaced by 2 KiB.
  if (preferredKiB < 1 || preferredKiB > 32) preferredKiB = 2;
  if (fits(preferredKiB)) return preferredKiB;
  for (uint16_t kiB : kBlockSizesKiB) {
    // Smaller sizes are no help, as they hold fewer records per block. Records of 3000 bytes with
    // a preference of 2 fit no 2 KiB block, so a small table of them gets 4 KiB.
    if (kiB > preferredKiB && fits(kiB)) return kiB;
  }
  return 0;
}

void SetTableWriteStepHook(void (*hook)()) { g_writeStepHook = hook; }

ErrorCode ReadTableFile(const std::string& dbPath, const std::vector<std::string>& passwords,
                        TableImage& image) {
  const int fd = open(dbPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // On opening for reading, ENOENT means the table itself is missing; ErrnoError, meant for
    // files being created, would report the directory.
    if (errno == ENOENT) return EngineError::FileNotFound;
    if (errno == ENOTDIR) return kDirectoryNotFound;
    return errno == EISDIR ? kDamaged : ErrnoError(errno);
  }
  FileDescriptor file(fd);
  struct stat st;
  // The size compared below has this meaning for a regular file; a directory or a device is
  // refused.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kDamaged;
  const size_t fileSize = static_cast<size_t>(st.st_size);

  // The common header says how much of the file the table takes; nothing
  // beyond that is read, and a file shorter than that is damaged.
  uint8_t head[kCommonHeaderSize];
  if (fileSize < kCommonHeaderSize || ReadAt(fd, head, sizeof head, 0) != 0) return kDamaged;
  const uint8_t type = head[at::fileType];
  const uint8_t version = head[at::fileVersion];
  const uint8_t blockKiB = head[at::blockKiB];
  const size_t headerSize = Get16(head + at::headerSize);
  if (type != kKeyedTable && type != kPlainTable) return kDamaged;
  if (version < 3 || version > 12 || blockKiB < 1 || blockKiB > 32) return kDamaged;
  if (headerSize < kCommonHeaderSize) return kDamaged;
  // A header of 2048 bytes and 5 blocks of 2 KiB make 2048 + 10240 = 12288 bytes.
  const size_t tableSize = headerSize + size_t{Get16(head + at::fileBlocks)} * blockKiB * 1024u;
  if (tableSize > fileSize) return kDamaged;

  // Allocated only after tableSize was found to lie within the file, so a wrong block count cannot
  // ask for more memory than the file has bytes.
  std::vector<uint8_t> bytes(tableSize);
  if (ReadAt(fd, bytes.data(), tableSize, 0) != 0) return kDamaged;
  // Decoding into a separate image leaves the caller's image unchanged after an error.
  TableImage decoded;
  if (ErrorCode e = DecodeTable(bytes, passwords, decoded)) return e;
  image = std::move(decoded);
  return 0;
}

// Builds the header and the index in memory before it touches the disk, so that bad input leaves
// no files behind. Then the new table, the new index and the marker are written and synced in this
// order, and the renames follow. Until the first rename the old table stays in place under its
// name.
ErrorCode WriteTableFile(const std::string& dbPath, const TableImage& image) {
  if (ErrorCode e = CheckImage(image)) return e;
  const size_t recordCount = image.RecordCount();
  const uint16_t blockKiB = TableBlockSizeKiB(image.recordSize, recordCount, image.maxTableSizeKiB);
  if (blockKiB == 0 || recordCount > 0x7FFFFFFF) return EngineError::TableFull;
  const size_t blockSize = blockKiB * 1024u;
  const size_t perBlock = (blockSize - kBlockHeadSize) / image.recordSize;
  const bool keyed = image.keyFields > 0;
  const uint32_t checksum = ParadoxPasswordChecksum(image.password);

  HeaderFacts facts;
  facts.fileType = keyed ? kKeyedTable : kPlainTable;
  facts.version = image.fileVersion;
  facts.recordSize = image.recordSize;
  facts.blockKiB = static_cast<uint8_t>(blockKiB);
  facts.recordCount = static_cast<uint32_t>(recordCount);
  // Must round up exactly as WriteTableBlocks does, because the reader takes the expected file
  // size from this count.
  facts.fileBlocks = static_cast<uint16_t>((recordCount + perBlock - 1) / perBlock);
  facts.keyFields = image.keyFields;
  facts.checksum = checksum;
  facts.codePage = image.codePage;
  facts.sortOrder = image.sortOrder;
  facts.sortOrderName = image.sortOrderName;
  facts.autoIncrement = image.autoIncrement;
  facts.tableName = BaseName(dbPath);
  facts.fields = image.fields.data();
  facts.fieldCount = static_cast<uint16_t>(image.fields.size());
  const std::vector<uint8_t> header = BuildHeader(facts);
  // An empty result means that BuildHeader could not lay out a header from these facts.
  if (header.empty()) return EngineError::InvalidParameter;
  std::vector<uint8_t> index;
  if (keyed) {
    if (ErrorCode e = BuildPrimaryIndex(image, blockKiB, checksum, facts.tableName, index)) {
      return e;
    }
  }

  // An earlier write may have left its files under the same names; it is finished or dropped
  // before this one overwrites them.
  RecoverTableFiles(dbPath);
  const CommitPaths paths = PathsOf(dbPath);
  const std::string indexPath = PrimaryIndexPath(dbPath);
  const mode_t mode = ModeOf(dbPath);

  ErrorCode e = 0;
  {
    int fd = -1;
    e = CreateFile(paths.newDb, mode, &fd);
    if (!e) {
      // The file is owned by this inner block, so it is closed before RollBack may remove it.
      FileDescriptor file(fd);
      e = WriteTableBlocks(fd, header, image, blockSize, checksum);
      if (!e) e = SyncAndClose(file);
    }
  }
  if (!e && keyed) e = WriteWholeFile(paths.newIndex, index, mode);
  // Takes the name PrimaryIndexPath found, so that an existing index in another spelling is
  // replaced and no second one appears beside it.
  const Marker marker{keyed, BaseName(indexPath)};
  // Written last: a complete marker states that both new files are complete and synced.
  if (!e) e = WriteWholeFile(paths.marker, MarkerText(marker), 0);
  if (e) {
    RollBack(paths);
    return e;
  }
  // Makes the names of the new files and of the marker lasting before the first rename depends on
  // them.
  SyncDirectory(dbPath);

  Step();
  // This rename is made here and not left to RollForward, because while it fails the old table is
  // still in place and the write can be dropped.
  if (rename(paths.newDb.c_str(), paths.db.c_str()) != 0) {
    e = ErrnoError(errno);
    RollBack(paths);
    return e;
  }
  // From here the new table is committed; a failure leaves the marker for
  // the next recovery to finish with.
  if (!RollForward(paths, marker)) return ErrnoError(errno);
  return 0;
}

void RecoverTableFiles(const std::string& dbPath) {
  const CommitPaths paths = PathsOf(dbPath);
  Marker marker;
  // A complete marker means finish, anything else means drop. Where no leftovers exist, RollBack
  // finds nothing to remove and changes nothing.
  if (ReadMarker(paths.marker, &marker)) {
    RollForward(paths, marker);
  } else {
    RollBack(paths);
  }
}

}  // namespace qh
