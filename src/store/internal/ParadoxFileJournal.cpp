// Changes written into a table file in place. Only the blocks a change
// touched are written, and the header; so that a crash cannot leave half of
// them, they go first into a journal beside the table:
//   1. the new index of a keyed table is written beside it (.jnl.px);
//   2. blocks past the end of the old table are written into the file
//      (no reader of the old table looks there) and synced;
//   3. readers are held off the file (an exclusive lock on the .DB);
//   4. the journal is written: the file it is for, the header and every
//      block that replaces one of the old table's, then synced; then its
//      commit mark, synced, and the directory synced;
//   5. the header and the blocks are written into the file, synced; the
//      new index renamed over the old one; the journal removed.
// A crash or a failure before the commit mark leaves the old table (the
// blocks past its end are cut off again when the writer can) and recovery
// removes the journal; after it, the change is made: recovery writes the
// journal into the file again, which gives the new table however far the
// first writing got, and a reader that comes before the recovery reads the
// file with the journal's blocks in place of its own.
//
// The journal names the file it is for (device, inode, size, and a block
// the change leaves as it is), so that it is never written into a file
// that has since taken that one's place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "store/internal/ParadoxCrypt.h"
#include "store/internal/ParadoxFileBlocks.h"
#include "store/internal/ParadoxFileDisk.h"
#include "store/internal/ParadoxFileFormat.h"
#include "store/internal/TableLock.h"
#include "store/EngineErrors.h"

namespace qh {

namespace {

using namespace disk;

constexpr char kJournalMagic[16] = {'Q', 'I', 'H', 'E', 'N', 'G', ' ', 'J',
                                    'O', 'U', 'R', 'N', 'A', 'L', '2', '\n'};
constexpr char kCommitMark[8] = {'C', 'O', 'M', 'M', 'I', 'T', '\n', '\0'};
constexpr size_t kTargetSize = 36;                // the file the journal is for
constexpr size_t kPrefixSize = 32 + kTargetSize;  // magic, four numbers, the file
constexpr size_t kCommitSize = sizeof kCommitMark + 8;
constexpr size_t kMaxIndexName = 255;
constexpr size_t kMaxJournalFile = 64 * 1024 * 1024;

uint64_t Fnv1a(const uint8_t* data, size_t size) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Put64(uint8_t* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return paradox::Get32(p);
}
uint64_t Get64(const uint8_t* p) {
  return Get32(p) | (uint64_t{Get32(p + 4)} << 32);
}

// The file a journal is for: the table file as it is after the blocks
// past the old table's end were written, and one of its blocks that the
// change leaves as it is (0: none), with the checksum of its bytes.
struct Target {
  uint64_t device = 0, inode = 0, size = 0;
  uint32_t block = 0;
  uint64_t blockSum = 0;
};

void PutTarget(std::vector<uint8_t>& out, const Target& target) {
  const size_t at = out.size();
  out.resize(at + kTargetSize);
  Put64(out.data() + at, target.device);
  Put64(out.data() + at + 8, target.inode);
  Put64(out.data() + at + 16, target.size);
  for (int i = 0; i < 4; ++i) out[at + 24 + i] = static_cast<uint8_t>(target.block >> (8 * i));
  Put64(out.data() + at + 28, target.blockSum);
}

// The checksum of block `number` of the file open as fd, whose header
// takes headerSize bytes; false when it cannot be read.
bool BlockSum(int fd, size_t headerSize, size_t blockSize, uint32_t number, uint64_t* sum) {
  std::vector<uint8_t> block(blockSize);
  const auto at = static_cast<off_t>(headerSize + (number - 1u) * blockSize);
  if (ReadAt(fd, block.data(), blockSize, at) != 0) return false;
  *sum = Fnv1a(block.data(), blockSize);
  return true;
}

// 0 and whether the file open as fd is the one the journal was made for;
// an error when that cannot be told.
ErrorCode IsTarget(int fd, const Target& target, size_t headerSize, size_t blockSize, bool* same) {
  *same = false;
  struct stat st;
  if (fstat(fd, &st) != 0) return ErrnoError(errno);
  if (static_cast<uint64_t>(st.st_dev) != target.device ||
      static_cast<uint64_t>(st.st_ino) != target.inode ||
      static_cast<uint64_t>(st.st_size) != target.size) {
    return 0;
  }
  uint64_t sum = 0;
  if (target.block && !BlockSum(fd, headerSize, blockSize, target.block, &sum)) {
    return ErrnoError(EIO);
  }
  *same = target.block == 0 || sum == target.blockSum;
  return 0;
}

// The journal's bytes, the commit mark left off:
//   magic (16), header size, block size, block count, index name length
//   (4 each), the target file (device, inode, size (8 each), block number
//   (4), block checksum (8)), the index name, the header, each block as its
//   number (4) and its bytes as they go to disk, and the checksum of all
//   before it (8).
std::vector<uint8_t> JournalBytes(const std::vector<uint8_t>& header, size_t blockSize,
                                  const std::vector<uint16_t>& numbers,
                                  const std::vector<uint8_t>& blockBytes,
                                  const std::string& indexName, const Target& target) {
  std::vector<uint8_t> out(kJournalMagic, kJournalMagic + sizeof kJournalMagic);
  out.reserve(kPrefixSize + indexName.size() + header.size() + blockBytes.size() +
              numbers.size() * 4 + 8 + kCommitSize);
  Put32(out, static_cast<uint32_t>(header.size()));
  Put32(out, static_cast<uint32_t>(blockSize));
  Put32(out, static_cast<uint32_t>(numbers.size()));
  Put32(out, static_cast<uint32_t>(indexName.size()));
  PutTarget(out, target);
  out.insert(out.end(), indexName.begin(), indexName.end());
  out.insert(out.end(), header.begin(), header.end());
  for (size_t i = 0; i < numbers.size(); ++i) {
    Put32(out, numbers[i]);
    const uint8_t* block = blockBytes.data() + i * blockSize;
    out.insert(out.end(), block, block + blockSize);
  }
  const uint64_t sum = Fnv1a(out.data(), out.size());
  out.resize(out.size() + 8);
  Put64(out.data() + out.size() - 8, sum);
  return out;
}

std::vector<uint8_t> CommitBytes(const std::vector<uint8_t>& journal) {
  std::vector<uint8_t> mark(kCommitMark, kCommitMark + sizeof kCommitMark);
  mark.resize(kCommitSize);
  std::memcpy(mark.data() + sizeof kCommitMark, journal.data() + journal.size() - 8, 8);
  return mark;
}

// Whether the journal's bytes are complete, committed and undamaged; its
// parts taken out when they are.
bool CheckJournal(CommittedChange& journal, Target& target) {
  const uint8_t* p = journal.bytes.data();
  const size_t size = journal.bytes.size();
  if (std::memcmp(p, kJournalMagic, sizeof kJournalMagic) != 0) return false;
  const size_t headerSize = Get32(p + 16), blockSize = Get32(p + 20), count = Get32(p + 24),
               nameSize = Get32(p + 28);
  if (headerSize < paradox::kCommonHeaderSize || headerSize > 0xF800) return false;
  if (blockSize < 1024 || blockSize > 32 * 1024 || blockSize % 1024 != 0) return false;
  if (count > 65535 || nameSize > kMaxIndexName) return false;
  const size_t body = kPrefixSize + nameSize + headerSize + count * (4 + blockSize);
  if (size != body + 8 + kCommitSize) return false;
  const uint64_t sum = Fnv1a(p, body);
  if (Get64(p + body) != sum) return false;
  const uint8_t* mark = p + body + 8;
  if (std::memcmp(mark, kCommitMark, sizeof kCommitMark) != 0) return false;
  if (Get64(mark + sizeof kCommitMark) != sum) return false;

  const uint8_t* t = p + 32;
  target.device = Get64(t);
  target.inode = Get64(t + 8);
  target.size = Get64(t + 16);
  target.block = Get32(t + 24);
  target.blockSum = Get64(t + 28);
  journal.indexName.assign(reinterpret_cast<const char*>(p + kPrefixSize), nameSize);
  if (journal.indexName.find('/') != std::string::npos) return false;
  const uint8_t* at = p + kPrefixSize + nameSize;
  journal.header.assign(at, at + headerSize);
  at += headerSize;
  journal.blockSize = blockSize;
  for (size_t i = 0; i < count; ++i, at += 4 + blockSize) {
    const uint32_t number = Get32(at);
    // Every block lies within the file the journal is for.
    if (number == 0 || number > 65535 || headerSize + number * blockSize > target.size) {
      return false;
    }
    journal.numbers.push_back(static_cast<uint16_t>(number));
    journal.blocks.push_back(at + 4);
  }
  return true;
}

// Reads the journal at `path`: 0, and *committed when it is complete,
// committed and undamaged (not when it is missing or is none of these); an
// error when it cannot be read, as it may yet be a committed one.
ErrorCode ReadJournal(const std::string& path, CommittedChange& journal, Target& target,
                      bool* committed) {
  *committed = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : ErrnoError(errno);
  FileDescriptor file(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return ErrnoError(errno);
  const auto size = static_cast<size_t>(st.st_size);
  // A journal holds a few MiB (see WriteTableBlocks); a larger file is none.
  if (!S_ISREG(st.st_mode) || size < kPrefixSize + 8 + kCommitSize || size > kMaxJournalFile) {
    return 0;
  }
  journal.bytes.resize(size);
  if (ReadAt(fd, journal.bytes.data(), size, 0) != 0) return ErrnoError(EIO);
  *committed = CheckJournal(journal, target);
  return 0;
}

// Writes the journal's header and blocks into the table file (whose
// readers `fd` holds off) and syncs it.
ErrorCode ApplyJournal(int fd, const CommittedChange& journal, int64_t modified) {
  const size_t headerSize = journal.header.size();
  if (ErrorCode e = WriteAt(fd, journal.header.data(), headerSize, 0)) return e;
  for (size_t i = 0; i < journal.numbers.size(); ++i) {
    const auto at = static_cast<off_t>(headerSize + (journal.numbers[i] - 1u) * journal.blockSize);
    if (ErrorCode e = WriteAt(fd, journal.blocks[i], journal.blockSize, at)) return e;
  }
  SetModifiedAfter(fd, modified);
  return Sync(fd);
}

// After the journal is in the file: the new index in place, the journal gone.
ErrorCode FinishJournal(const std::string& dbPath, const std::string& indexName) {
  const std::string newIndex = JournalIndexPath(dbPath);
  if (!indexName.empty() && Exists(newIndex)) {
    Step();
    const std::string indexPath = DirectoryPrefix(dbPath) + indexName;
    if (rename(newIndex.c_str(), indexPath.c_str()) != 0) return ErrnoError(errno);
    SyncDirectory(dbPath);
  }
  RemoveIfPresent(JournalPath(dbPath));
  SyncDirectory(dbPath);
  return 0;
}

// Forgets a change whose journal never committed.
void DropJournal(const std::string& dbPath) {
  RemoveIfPresent(JournalPath(dbPath));
  RemoveIfPresent(JournalIndexPath(dbPath));
}

}  // namespace

ErrorCode ReadCommittedChange(const std::string& dbPath, int fd, CommittedChange& change,
                              bool* found) {
  *found = false;
  const std::string path = JournalPath(dbPath);
  if (!Exists(path)) return 0;
  Target target;
  CommittedChange read;
  bool committed = false, same = false;
  if (ErrorCode e = ReadJournal(path, read, target, &committed)) return e;
  if (!committed) return 0;
  if (ErrorCode e = IsTarget(fd, target, read.header.size(), read.blockSize, &same)) return e;
  if (same) {
    change = std::move(read);
    *found = true;
  }
  return 0;
}

ErrorCode WriteChangedBlocks(const std::string& dbPath, TableBlocks& table,
                             const std::vector<uint8_t>& header, const std::vector<uint8_t>* index,
                             const std::string& indexPath, uint32_t checksum, FileStamp& stamp,
                             bool* written) {
  *written = false;
  const int fd = open(dbPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;
  FileDescriptor file(fd);
  struct stat st;
  FileStamp now;
  if (fstat(fd, &st) != 0) return 0;
  StampOf(st, now);
  const size_t blockSize = table.BlockSize();
  const size_t headerSize = header.size();
  const uint16_t diskBlocks = table.DiskBlocks();
  const off_t oldSize = st.st_size;
  if (!(now == stamp) || static_cast<size_t>(oldSize) < headerSize + diskBlocks * blockSize) {
    return 0;
  }

  // The blocks to write: those past the old table's end straight into the
  // file, the others through the journal. One the change leaves as it is
  // tells the file the journal is for.
  std::vector<uint16_t> replaced;
  std::vector<uint8_t> replacing;
  Target target;
  const uint16_t blocks = table.Blocks();
  const size_t added = blocks > diskBlocks ? blocks - diskBlocks : 0;
  std::vector<uint8_t> appended(added * blockSize);
  for (uint16_t number = 1; number <= blocks && number != 0; ++number) {
    if (number > diskBlocks) {
      uint8_t* block = appended.data() + (number - diskBlocks - 1u) * blockSize;
      table.BlockImage(number, block);
      if (checksum) ParadoxEncryptBlock(block, blockSize, checksum, number);
    } else if (table.Changed(number)) {
      replaced.push_back(number);
      replacing.resize(replacing.size() + blockSize);
      uint8_t* block = replacing.data() + replacing.size() - blockSize;
      table.BlockImage(number, block);
      if (checksum) ParadoxEncryptBlock(block, blockSize, checksum, number);
    } else if (target.block == 0) {
      target.block = number;
    }
  }
  if (target.block && !BlockSum(fd, headerSize, blockSize, target.block, &target.blockSum)) {
    return 0;
  }
  const std::string indexName = index ? BaseName(indexPath) : std::string();

  // Until the journal commits, a failure leaves the files as they were.
  bool grown = false;
  auto giveUp = [&](ErrorCode e) {
    DropJournal(dbPath);
    if (grown) Truncate(fd, oldSize);
    return e;
  };
  ErrorCode e = 0;
  if (index) e = WriteWholeFile(JournalIndexPath(dbPath), *index, ModeOf(indexPath));
  if (!e && added) {
    grown = true;
    e = WriteAt(fd, appended.data(), appended.size(),
                static_cast<off_t>(headerSize + diskBlocks * blockSize));
    if (!e) e = Sync(fd);
  }
  if (e) return giveUp(e);
  if (fstat(fd, &st) != 0) return giveUp(EngineError::TableCorrupt);
  target.device = static_cast<uint64_t>(st.st_dev);
  target.inode = static_cast<uint64_t>(st.st_ino);
  target.size = static_cast<uint64_t>(st.st_size);
  const std::vector<uint8_t> journal =
      JournalBytes(header, blockSize, replaced, replacing, indexName, target);
  // Readers that do not finish reading within the lock wait: the table is
  // written whole instead, which never needs them gone.
  if (!LockTableFile(fd, true)) return giveUp(0);
  {
    int journalFd = -1;
    e = CreateFile(JournalPath(dbPath), 0, &journalFd);
    if (!e) {
      FileDescriptor journalFile(journalFd);
      e = WriteAll(journalFd, journal.data(), journal.size());
      if (!e) e = Sync(journalFd);
      const std::vector<uint8_t> mark = CommitBytes(journal);
      if (!e) e = WriteAll(journalFd, mark.data(), mark.size());
      if (!e) e = SyncAndClose(journalFile);
    }
  }
  if (e) return giveUp(e);
  SyncDirectory(dbPath);

  // Committed: the change is made. What a failure from here leaves undone
  // stays in the journal for the next recovery, and readers meanwhile read
  // the table with the journal.
  CommittedChange committed;
  committed.indexName = indexName;
  committed.header = header;
  committed.blockSize = blockSize;
  committed.numbers = replaced;
  for (size_t i = 0; i < replaced.size(); ++i) {
    committed.blocks.push_back(replacing.data() + i * blockSize);
  }
  if (ApplyJournal(fd, committed, now.modified) == 0) FinishJournal(dbPath, indexName);
  if (fstat(fd, &st) == 0) StampOf(st, stamp);
  table.MarkWritten(headerSize);
  *written = true;
  return 0;
}

ErrorCode RecoverJournal(const std::string& dbPath) {
  const std::string path = JournalPath(dbPath);
  if (!Exists(path)) {
    RemoveIfPresent(JournalIndexPath(dbPath));
    return 0;
  }
  const int fd = open(dbPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error != ENOENT) return ErrnoError(error);
    // The table is gone; its journal has nothing to complete.
    DropJournal(dbPath);
    return 0;
  }
  FileDescriptor file(fd);
  if (!LockTableFile(fd, true)) return EngineError::TableBusy;
  CommittedChange journal;
  bool found = false;
  try {
    // A journal that cannot be read now is left for a later recovery.
    if (ErrorCode e = ReadCommittedChange(dbPath, fd, journal, &found)) return e;
  } catch (const std::bad_alloc&) {
    return EngineError::OutOfMemory;
  }
  if (!found) {
    DropJournal(dbPath);
    return 0;
  }
  struct stat st;
  FileStamp stamp;
  if (fstat(fd, &st) == 0) StampOf(st, stamp);
  if (ErrorCode e = ApplyJournal(fd, journal, stamp.modified)) return e;
  return FinishJournal(dbPath, journal.indexName);
}

}  // namespace qh
