// Changes written into a table file in place. Only the blocks a change
// touched are written, and the header; so that a crash cannot leave half of
// them, they go first into a journal beside the table:
//   1. the new index of a keyed table is written beside it (.jnl.px), and
//      the room the file grows by is taken;
//   2. readers are held off the file (an exclusive lock on the .DB);
//   3. the journal is written: the file it is for, the old and the new
//      checksum of the header and of every block it holds, the header and
//      the blocks (those past the old table's end included), then synced;
//      then its commit mark (which repeats how the old table began and the
//      group the journal belongs to), synced, and the directory synced;
//   4. the header and the blocks are written into the file, synced; the
//      new index renamed over the old one; the journal removed.
// A crash or a failure before the commit mark leaves the old table, its
// file untouched, and recovery removes the journal; after it, the change
// is made: recovery writes the journal into the file again, which gives
// the new table however far the first writing got, and a reader that comes
// before the recovery reads the file with the journal's blocks in place of
// its own. A journal that belongs to a group of tables (see
// ParadoxFileGroup.cpp) commits with the group's record instead of its
// mark.
//
// Recovery trusts only what checks out. The journal names the file it is
// for (device, inode, size, and a block the change leaves as it is), so
// that it is never written into a file that has since taken that one's
// place; its header and every block carry a checksum. A journal that is
// damaged is forgotten only while the file is still exactly the old table;
// when the change was begun in the file, the table and the journal are left
// as they are and reported as damaged.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "store/EngineErrors.h"
#include "store/internal/ParadoxCrypt.h"
#include "store/internal/ParadoxFileBlocks.h"
#include "store/internal/ParadoxFileDisk.h"
#include "store/internal/ParadoxFileFormat.h"
#include "store/internal/TableLock.h"

namespace qh {

namespace {

using namespace disk;

constexpr ErrorCode kDamaged = EngineError::TableCorrupt;
constexpr char kJournalMagic[16] = {'Q', 'I', 'H', 'E', 'N', 'G', ' ', 'J',
                                    'O', 'U', 'R', 'N', 'A', 'L', '3', '\n'};
constexpr char kCommitMark[8] = {'C', 'O', 'M', 'M', 'I', 'T', '\n', '\0'};
// magic, five sizes, the target file (44 bytes), two header checksums
constexpr size_t kFixedPrefix = 16 + 20 + 44 + 16;
constexpr size_t kPageEntry = 4 + 8 + 8;  // number, new and old checksum
// mark, prefix checksum, old header checksum, old size, header size, the
// group's name and its length, and the checksum of these
constexpr size_t kMarkFixed = 8 + 8 + 8 + 8 + 8 + 8 + 8;
constexpr size_t kMaxName = 255;
constexpr size_t kMaxJournalFile = 64 * 1024 * 1024;

void Put32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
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

// The file a journal is for: the table file before the change, its size
// after it, and one of its blocks that the change leaves as it is (0:
// none), with the checksum of its bytes.
struct Target {
  uint64_t device = 0, inode = 0, oldSize = 0, newSize = 0;
  uint32_t block = 0;
  uint64_t blockSum = 0;
};

// One block the journal holds: its number and the checksums of its bytes
// as the change leaves them and as they were (0 for a block past the old
// table's end).
struct Page {
  uint32_t number = 0;
  uint64_t newSum = 0, oldSum = 0;
};

// What a journal's prefix says, once it checks out.
struct Prefix {
  size_t headerSize = 0, blockSize = 0, size = 0;
  Target target;
  uint64_t oldHeaderSum = 0, newHeaderSum = 0;
  std::string indexName, group;
  std::vector<Page> pages;
};

// What a journal's commit mark says, once it checks out. It repeats what
// recovery needs when the prefix is damaged: how the old table began, and
// the group the journal belongs to.
struct Mark {
  uint64_t prefixSum = 0, oldHeaderSum = 0, oldSize = 0, headerSize = 0;
  std::string group;
  size_t size = 0;
};

// The checksum of `size` bytes of the file open as fd at `offset`; false
// when they cannot be read.
bool SumAt(int fd, size_t size, off_t offset, uint64_t* sum) {
  std::vector<uint8_t> bytes(size);
  if (ReadAt(fd, bytes.data(), size, offset) != 0) return false;
  *sum = ChecksumOf(bytes.data(), size);
  return true;
}

off_t BlockOffset(size_t headerSize, size_t blockSize, uint32_t number) {
  return static_cast<off_t>(headerSize + (number - 1u) * blockSize);
}

// The journal's bytes, the commit mark left off:
//   the prefix (magic, header size, block size, page count, index name and
//   group lengths, the target file, the old and new header checksum, the
//   index name, the group, each page's number and checksums) and its
//   checksum, then the header and each page's bytes as they go to disk.
std::vector<uint8_t> JournalBytes(const Prefix& prefix, const std::vector<uint8_t>& header,
                                  const std::vector<uint8_t>& pageBytes) {
  const size_t prefixSize = kFixedPrefix + prefix.indexName.size() + prefix.group.size() +
                            prefix.pages.size() * kPageEntry;
  std::vector<uint8_t> out(prefixSize + 8);
  uint8_t* p = out.data();
  std::memcpy(p, kJournalMagic, sizeof kJournalMagic);
  Put32(p + 16, static_cast<uint32_t>(header.size()));
  Put32(p + 20, static_cast<uint32_t>(prefix.blockSize));
  Put32(p + 24, static_cast<uint32_t>(prefix.pages.size()));
  Put32(p + 28, static_cast<uint32_t>(prefix.indexName.size()));
  Put32(p + 32, static_cast<uint32_t>(prefix.group.size()));
  Put64(p + 36, prefix.target.device);
  Put64(p + 44, prefix.target.inode);
  Put64(p + 52, prefix.target.oldSize);
  Put64(p + 60, prefix.target.newSize);
  Put32(p + 68, prefix.target.block);
  Put64(p + 72, prefix.target.blockSum);
  Put64(p + 80, prefix.oldHeaderSum);
  Put64(p + 88, prefix.newHeaderSum);
  size_t at = kFixedPrefix;
  std::memcpy(p + at, prefix.indexName.data(), prefix.indexName.size());
  at += prefix.indexName.size();
  std::memcpy(p + at, prefix.group.data(), prefix.group.size());
  at += prefix.group.size();
  for (const Page& page : prefix.pages) {
    Put32(p + at, page.number);
    Put64(p + at + 4, page.newSum);
    Put64(p + at + 12, page.oldSum);
    at += kPageEntry;
  }
  Put64(p + at, ChecksumOf(p, prefixSize));
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), pageBytes.begin(), pageBytes.end());
  return out;
}

std::vector<uint8_t> MarkBytes(uint64_t prefixSum, const Prefix& prefix, size_t headerSize) {
  const size_t groupSize = prefix.group.size();
  std::vector<uint8_t> mark(kMarkFixed + groupSize);
  uint8_t* m = mark.data();
  std::memcpy(m, kCommitMark, sizeof kCommitMark);
  Put64(m + 8, prefixSum);
  Put64(m + 16, prefix.oldHeaderSum);
  Put64(m + 24, prefix.target.oldSize);
  Put64(m + 32, headerSize);
  std::memcpy(m + 40, prefix.group.data(), groupSize);
  Put64(m + 40 + groupSize, groupSize);
  Put64(m + 48 + groupSize, ChecksumOf(m, 48 + groupSize));
  return mark;
}

// The mark at the end of the journal's bytes, read from its end.
bool ReadMark(const std::vector<uint8_t>& bytes, Mark& mark) {
  const size_t size = bytes.size();
  if (size < kMarkFixed) return false;
  const uint64_t groupSize = Get64(bytes.data() + size - 16);
  if (groupSize > 4 * kMaxName || size < kMarkFixed + groupSize) return false;
  const uint8_t* m = bytes.data() + size - kMarkFixed - groupSize;
  if (std::memcmp(m, kCommitMark, sizeof kCommitMark) != 0) return false;
  if (Get64(m + 48 + groupSize) != ChecksumOf(m, 48 + groupSize)) return false;
  mark.prefixSum = Get64(m + 8);
  mark.oldHeaderSum = Get64(m + 16);
  mark.oldSize = Get64(m + 24);
  mark.headerSize = Get64(m + 32);
  mark.group.assign(reinterpret_cast<const char*>(m + 40), groupSize);
  mark.size = kMarkFixed + groupSize;
  return mark.group.empty() || IsGroupRecordName(mark.group);
}

// Whether the journal's prefix is whole and sensible; its facts taken out
// when it is, with the checksum it carries.
bool ReadPrefix(const std::vector<uint8_t>& bytes, Prefix& prefix, uint64_t* prefixSum) {
  const uint8_t* p = bytes.data();
  const size_t size = bytes.size();
  if (size < kFixedPrefix + 8 || std::memcmp(p, kJournalMagic, sizeof kJournalMagic) != 0) {
    return false;
  }
  const size_t headerSize = Get32(p + 16), blockSize = Get32(p + 20), count = Get32(p + 24),
               nameSize = Get32(p + 28), groupSize = Get32(p + 32);
  if (headerSize < paradox::kCommonHeaderSize || headerSize > 0xF800) return false;
  if (blockSize < 1024 || blockSize > 32 * 1024 || blockSize % 1024 != 0) return false;
  if (count > 65535 || nameSize > kMaxName || groupSize > 4 * kMaxName) return false;
  const size_t prefixSize = kFixedPrefix + nameSize + groupSize + count * kPageEntry;
  if (size < prefixSize + 8 || Get64(p + prefixSize) != ChecksumOf(p, prefixSize)) return false;
  *prefixSum = Get64(p + prefixSize);
  prefix.headerSize = headerSize;
  prefix.blockSize = blockSize;
  prefix.size = prefixSize + 8;
  prefix.target.device = Get64(p + 36);
  prefix.target.inode = Get64(p + 44);
  prefix.target.oldSize = Get64(p + 52);
  prefix.target.newSize = Get64(p + 60);
  prefix.target.block = Get32(p + 68);
  prefix.target.blockSum = Get64(p + 72);
  prefix.oldHeaderSum = Get64(p + 80);
  prefix.newHeaderSum = Get64(p + 88);
  size_t at = kFixedPrefix;
  prefix.indexName.assign(reinterpret_cast<const char*>(p + at), nameSize);
  at += nameSize;
  prefix.group.assign(reinterpret_cast<const char*>(p + at), groupSize);
  at += groupSize;
  if (prefix.indexName.find('/') != std::string::npos) return false;
  if (!prefix.group.empty() && !IsGroupRecordName(prefix.group)) return false;
  for (size_t i = 0; i < count; ++i, at += kPageEntry) {
    Page page{Get32(p + at), Get64(p + at + 4), Get64(p + at + 12)};
    // Every block lies within the table the change makes.
    if (page.number == 0 || page.number > 65535 ||
        headerSize + page.number * blockSize > prefix.target.newSize) {
      return false;
    }
    prefix.pages.push_back(page);
  }
  return true;
}

// Reads the journal at `path`: *exists false when there is none; an error
// when it cannot be read, as it may yet be a committed one.
ErrorCode ReadJournalBytes(const std::string& path, std::vector<uint8_t>& bytes, bool* exists) {
  *exists = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : ErrnoError(errno);
  FileDescriptor file(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return ErrnoError(errno);
  *exists = true;
  // A journal holds a few MiB (see WriteTableBlocks); a larger file or one
  // that is not a file is none.
  if (!S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxJournalFile) return 0;
  bytes.resize(static_cast<size_t>(st.st_size));
  if (ReadAt(fd, bytes.data(), bytes.size(), 0) != 0) return ErrnoError(EIO);
  return 0;
}

// What the table file open as fd holds of the change: `header` its header
// bytes, and for the header and each page whether the file has the old
// bytes and whether it has the new ones (both when the change left them).
struct Match {
  bool old = false, fresh = false;
};
struct FileState {
  bool readable = false;
  uint64_t size = 0;
  std::vector<uint8_t> header;
  Match headerMatch;
  std::vector<Match> pages;
  bool Untouched(const Prefix& prefix) const {
    if (size != prefix.target.oldSize || !headerMatch.old) return false;
    return std::all_of(pages.begin(), pages.end(), [](const Match& page) { return page.old; });
  }
  bool Complete(const Prefix& prefix) const {
    if (size < prefix.target.newSize || !headerMatch.fresh) return false;
    return std::all_of(pages.begin(), pages.end(), [](const Match& page) { return page.fresh; });
  }
};

FileState ReadFileState(int fd, const Prefix& prefix) {
  FileState state;
  struct stat st;
  if (fstat(fd, &st) != 0) return state;
  state.size = static_cast<uint64_t>(st.st_size);
  state.header.resize(prefix.headerSize);
  if (state.size < prefix.headerSize || ReadAt(fd, state.header.data(), prefix.headerSize, 0)) {
    return state;
  }
  const uint64_t headerSum = ChecksumOf(state.header.data(), prefix.headerSize);
  state.headerMatch = {headerSum == prefix.oldHeaderSum, headerSum == prefix.newHeaderSum};
  for (const Page& page : prefix.pages) {
    const off_t at = BlockOffset(prefix.headerSize, prefix.blockSize, page.number);
    const bool pastOldEnd = page.oldSum == 0;
    // A block the file does not reach yet holds nothing of the change.
    if (static_cast<uint64_t>(at) + prefix.blockSize > state.size) {
      state.pages.push_back({pastOldEnd, false});
      continue;
    }
    uint64_t sum = 0;
    if (!SumAt(fd, prefix.blockSize, at, &sum)) return state;
    state.pages.push_back({!pastOldEnd && sum == page.oldSum, sum == page.newSum});
  }
  state.readable = true;
  return state;
}

// Whether the file open as fd is the one the journal was made for (or that
// file with part of the change written into it).
ErrorCode IsTarget(int fd, const Prefix& prefix, bool* same) {
  *same = false;
  struct stat st;
  if (fstat(fd, &st) != 0) return ErrnoError(errno);
  const Target& target = prefix.target;
  const auto size = static_cast<uint64_t>(st.st_size);
  const uint64_t smallest = std::min(target.oldSize, target.newSize);
  const uint64_t largest = std::max(target.oldSize, target.newSize);
  if (static_cast<uint64_t>(st.st_dev) != target.device ||
      static_cast<uint64_t>(st.st_ino) != target.inode || size < smallest || size > largest) {
    return 0;
  }
  uint64_t sum = 0;
  if (target.block &&
      !SumAt(fd, prefix.blockSize, BlockOffset(prefix.headerSize, prefix.blockSize, target.block),
             &sum)) {
    return ErrnoError(EIO);
  }
  *same = target.block == 0 || sum == target.blockSum;
  return 0;
}

// Judges a journal whose prefix cannot be trusted by its mark alone: one of
// a group that committed cannot be completed; otherwise the file is the old
// table when its header and size are still the old ones.
ErrorCode JudgeByMark(const std::string& dbPath, int fd, const std::vector<uint8_t>& bytes,
                      JournalVerdict* verdict) {
  Mark mark;
  // Without a mark the journal never committed, and nothing of it was
  // written into the table.
  *verdict = JournalVerdict::Forget;
  if (!ReadMark(bytes, mark)) return 0;
  if (!mark.group.empty()) {
    bool committed = false;
    const std::string group = AbsolutePath(DirectoryPrefix(dbPath) + mark.group);
    if (ErrorCode e = GroupCommitted(group, dbPath, &committed)) return e;
    if (committed) {
      *verdict = JournalVerdict::Damaged;
      return 0;
    }
  }
  struct stat st;
  if (fstat(fd, &st) != 0) return ErrnoError(errno);
  uint64_t sum = 0;
  const bool sameHeader = mark.headerSize >= paradox::kCommonHeaderSize &&
                          mark.headerSize <= 0xF800 &&
                          static_cast<uint64_t>(st.st_size) == mark.oldSize &&
                          SumAt(fd, mark.headerSize, 0, &sum) && sum == mark.oldHeaderSum;
  if (!sameHeader) *verdict = JournalVerdict::Damaged;
  return 0;
}

// Writes the journal's header and blocks into the table file (whose
// readers `fd` holds off), not synced yet.
ErrorCode WriteJournalInto(int fd, const CommittedChange& journal, int64_t modified) {
  const size_t headerSize = journal.header.size();
  if (ErrorCode e = WriteAt(fd, journal.header.data(), headerSize, 0)) return e;
  for (size_t i = 0; i < journal.numbers.size(); ++i) {
    const off_t at = BlockOffset(headerSize, journal.blockSize, journal.numbers[i]);
    if (ErrorCode e = WriteAt(fd, journal.blocks[i], journal.blockSize, at)) return e;
  }
  SetModifiedAfter(fd, modified);
  return 0;
}

// After the journal is in the file: the new index in place, and the
// journal gone unless it is kept until every table of its group is
// finished (the directory's sync then left to `later` when given).
ErrorCode FinishJournal(const std::string& dbPath, const std::string& indexName, bool keepJournal,
                        SyncBatch* later = nullptr) {
  const std::string newIndex = JournalIndexPath(dbPath);
  if (!indexName.empty() && Exists(newIndex)) {
    Step();
    const std::string indexPath = DirectoryPrefix(dbPath) + indexName;
    if (rename(newIndex.c_str(), indexPath.c_str()) != 0) return ErrnoError(errno);
    if (keepJournal && later) {
      later->AddDirectoryOf(dbPath);
    } else {
      SyncDirectory(dbPath);
    }
  }
  if (keepJournal) return 0;
  RemoveIfPresent(JournalPath(dbPath));
  SyncDirectory(dbPath);
  return 0;
}

// Room for the file to grow to `size`, taken before anything is written,
// so that a full disk or the file size limit (which refuses any write that
// reaches past it) stops the change before its commit rather than after.
ErrorCode ReserveRoom(int fd, off_t oldSize, off_t size) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(std::max(size, oldSize)) > limit.rlim_cur) {
    return EngineError::DiskFull;
  }
  if (size <= oldSize) return 0;
  Step();
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, oldSize, size - oldSize) != 0) {
    // A file system that cannot reserve room is written without.
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return EngineError::DiskFull;
  }
  return 0;
}

}  // namespace

void DropJournal(const std::string& dbPath) {
  RemoveIfPresent(JournalPath(dbPath));
  RemoveIfPresent(JournalIndexPath(dbPath));
}

std::string JournalGroup(const std::string& dbPath) {
  std::vector<uint8_t> bytes;
  bool exists = false;
  if (ReadJournalBytes(JournalPath(dbPath), bytes, &exists) != 0 || !exists) return std::string();
  Prefix prefix;
  uint64_t prefixSum = 0;
  if (ReadPrefix(bytes, prefix, &prefixSum)) return prefix.group;
  // A damaged prefix: the mark names the group too.
  Mark mark;
  return ReadMark(bytes, mark) ? mark.group : std::string();
}

ErrorCode JudgeJournal(const std::string& dbPath, int fd, CommittedChange& change,
                       JournalVerdict* verdict) {
  *verdict = JournalVerdict::None;
  std::vector<uint8_t> bytes;
  bool exists = false;
  if (ErrorCode e = ReadJournalBytes(JournalPath(dbPath), bytes, &exists)) return e;
  if (!exists) return 0;
  Prefix prefix;
  uint64_t prefixSum = 0;
  if (!ReadPrefix(bytes, prefix, &prefixSum)) return JudgeByMark(dbPath, fd, bytes, verdict);

  bool same = false;
  if (ErrorCode e = IsTarget(fd, prefix, &same)) return e;
  if (!same) {
    *verdict = JournalVerdict::Forget;
    return 0;
  }
  const FileState file = ReadFileState(fd, prefix);
  if (!file.readable) return ErrnoError(EIO);

  Mark mark;
  const size_t pageBytes = prefix.pages.size() * prefix.blockSize;
  bool committed = ReadMark(bytes, mark) && mark.prefixSum == prefixSum &&
                   mark.group == prefix.group &&
                   bytes.size() == prefix.size + prefix.headerSize + pageBytes + mark.size;
  if (committed && !prefix.group.empty()) {
    const std::string group = AbsolutePath(DirectoryPrefix(dbPath) + prefix.group);
    if (ErrorCode e = GroupCommitted(group, dbPath, &committed)) return e;
  }
  // A journal of a group that committed and finished is kept until every
  // member is complete, and may outlive the group's record for a moment:
  // the file then holds the whole change.
  if (!committed) {
    const bool whole = file.Untouched(prefix) || file.Complete(prefix);
    *verdict = whole ? JournalVerdict::Forget : JournalVerdict::Damaged;
    return 0;
  }

  // Committed: every part that the file does not hold yet must check out;
  // a journal that cannot complete the change is forgotten only while the
  // file is still the old table.
  const JournalVerdict incomplete =
      file.Untouched(prefix) ? JournalVerdict::Forget : JournalVerdict::Damaged;
  CommittedChange read;
  read.indexName = prefix.indexName;
  read.blockSize = prefix.blockSize;
  const uint8_t* at = bytes.data() + prefix.size;
  if (ChecksumOf(at, prefix.headerSize) == prefix.newHeaderSum) {
    read.header.assign(at, at + prefix.headerSize);
  } else if (file.headerMatch.fresh) {
    read.header = file.header;
  } else {
    *verdict = incomplete;
    return 0;
  }
  at += prefix.headerSize;
  for (size_t i = 0; i < prefix.pages.size(); ++i, at += prefix.blockSize) {
    const Page& page = prefix.pages[i];
    if (ChecksumOf(at, prefix.blockSize) == page.newSum) {
      read.numbers.push_back(static_cast<uint16_t>(page.number));
      read.blocks.push_back(at);
    } else if (!file.pages[i].fresh) {
      *verdict = incomplete;
      return 0;
    }
  }
  // The blocks point into the bytes, whose buffer moves along.
  read.bytes = std::move(bytes);
  change = std::move(read);
  *verdict = JournalVerdict::Apply;
  return 0;
}

ErrorCode PrepareChangedBlocks(const std::string& dbPath, TableBlocks& table,
                               const std::vector<uint8_t>& header,
                               const std::vector<uint8_t>* index, const std::string& indexPath,
                               uint32_t checksum, const FileStamp& stamp, const std::string& group,
                               PreparedWrite& prepared, bool* ready) {
  *ready = false;
  const int fd = open(dbPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;
  auto file = std::make_unique<FileDescriptor>(fd);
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

  // The blocks to write: every one the change touched and every one past
  // the old table's end. One the change leaves as it is tells the file the
  // journal is for.
  Prefix prefix;
  prefix.headerSize = headerSize;
  prefix.blockSize = blockSize;
  prefix.indexName = index ? BaseName(indexPath) : std::string();
  prefix.group = group;
  const uint16_t blocks = table.Blocks();
  std::vector<uint8_t> pageBytes;
  for (uint16_t number = 1; number <= blocks && number != 0; ++number) {
    const bool pastEnd = number > diskBlocks;
    if (!pastEnd && !table.Changed(number)) {
      if (prefix.target.block == 0) prefix.target.block = number;
      continue;
    }
    Page page{number, 0, 0};
    if (!pastEnd &&
        !SumAt(fd, blockSize, BlockOffset(headerSize, blockSize, number), &page.oldSum)) {
      return 0;
    }
    pageBytes.resize(pageBytes.size() + blockSize);
    uint8_t* block = pageBytes.data() + pageBytes.size() - blockSize;
    table.BlockImage(number, block);
    if (checksum) ParadoxEncryptBlock(block, blockSize, checksum, number);
    page.newSum = ChecksumOf(block, blockSize);
    prefix.pages.push_back(page);
  }
  if (prefix.target.block &&
      !SumAt(fd, blockSize, BlockOffset(headerSize, blockSize, prefix.target.block),
             &prefix.target.blockSum)) {
    return 0;
  }
  if (!SumAt(fd, headerSize, 0, &prefix.oldHeaderSum)) return 0;
  prefix.newHeaderSum = ChecksumOf(header.data(), headerSize);
  prefix.target.device = static_cast<uint64_t>(st.st_dev);
  prefix.target.inode = static_cast<uint64_t>(st.st_ino);
  prefix.target.oldSize = static_cast<uint64_t>(oldSize);
  const auto newSize = static_cast<off_t>(headerSize + size_t{blocks} * blockSize);
  prefix.target.newSize = static_cast<uint64_t>(std::max(newSize, oldSize));

  // Until the journal commits, a failure leaves the files as they were, and
  // the room taken for the file is given back.
  auto giveUp = [&](ErrorCode e) {
    DropJournal(dbPath);
    if (newSize > oldSize) Truncate(fd, oldSize);
    return e;
  };
  if (ErrorCode e = ReserveRoom(fd, oldSize, newSize)) return giveUp(e);
  if (index) {
    if (ErrorCode e =
            WriteWholeFile(JournalIndexPath(dbPath), *index, ModeOf(indexPath), prepared.later)) {
      return giveUp(e);
    }
  }
  std::vector<uint8_t> journal = JournalBytes(prefix, header, pageBytes);
  const uint64_t prefixSum =
      Get64(journal.data() + journal.size() - headerSize - pageBytes.size() - 8);
  // Readers that do not finish reading within the lock wait: the table is
  // written whole instead, which never needs them gone.
  if (!LockTableFile(fd, true)) return giveUp(0);
  {
    int journalFd = -1;
    ErrorCode e = CreateFile(JournalPath(dbPath), 0, &journalFd);
    if (!e) {
      auto journalFile = std::make_unique<FileDescriptor>(journalFd);
      e = WriteAll(journalFd, journal.data(), journal.size());
      // A journal that commits by itself is whole on disk before its mark;
      // one of a group commits with the group's record, written after it.
      if (!e && group.empty()) e = Sync(journalFd);
      const std::vector<uint8_t> mark = MarkBytes(prefixSum, prefix, headerSize);
      if (!e) e = WriteAll(journalFd, mark.data(), mark.size());
      if (!e && prepared.later) {
        prepared.later->Add(std::move(journalFile));
      } else if (!e) {
        e = SyncAndClose(*journalFile);
      }
    }
    if (e) return giveUp(e);
  }
  // A member of a group has its directory synced with the others' before
  // the group's record is written.
  if (group.empty()) SyncDirectory(dbPath);

  prepared.dbPath = dbPath;
  prepared.table = &table;
  prepared.headerSize = headerSize;
  prepared.inPlace = true;
  prepared.modified = now.modified;
  prepared.oldSize = static_cast<uint64_t>(oldSize);
  prepared.grows = newSize > oldSize;
  prepared.file = std::move(file);
  CommittedChange& change = prepared.change;
  change.indexName = prefix.indexName;
  change.header = header;
  change.blockSize = blockSize;
  change.bytes = std::move(pageBytes);
  for (size_t i = 0; i < prefix.pages.size(); ++i) {
    change.numbers.push_back(static_cast<uint16_t>(prefix.pages[i].number));
    change.blocks.push_back(change.bytes.data() + i * blockSize);
  }
  *ready = true;
  return 0;
}

bool FinishChangedBlocks(PreparedWrite& prepared, bool keepJournal) {
  // Committed: the change is made. What a failure from here leaves undone
  // stays in the journal for the next recovery, and readers meanwhile read
  // the table with the journal.
  // A member of a group, whose journal stays, has the file synced with the
  // others' before any journal goes; the file stays open, holding readers
  // off, until then.
  SyncBatch* later = keepJournal ? prepared.later : nullptr;
  const int fd = prepared.file->get();
  ErrorCode e = WriteJournalInto(fd, prepared.change, prepared.modified);
  if (!e && !later) e = Sync(fd);
  const bool complete =
      e == 0 && FinishJournal(prepared.dbPath, prepared.change.indexName, keepJournal, later) == 0;
  struct stat st;
  if (fstat(fd, &st) == 0) StampOf(st, *prepared.stamp);
  prepared.table->MarkWritten(prepared.headerSize);
  if (e == 0 && later) {
    later->Add(std::move(prepared.file));
  } else {
    prepared.file.reset();
  }
  return complete;
}

void AbandonChangedBlocks(PreparedWrite& prepared) {
  DropJournal(prepared.dbPath);
  // The room taken for the file's growth is given back.
  if (prepared.grows) Truncate(prepared.file->get(), static_cast<off_t>(prepared.oldSize));
  prepared.file.reset();
}

ErrorCode RecoverJournal(const std::string& dbPath, RecoveryStep step) {
  const bool check = step == RecoveryStep::Check;
  const std::string path = JournalPath(dbPath);
  if (!Exists(path)) {
    if (!check) RemoveIfPresent(JournalIndexPath(dbPath));
    return 0;
  }
  const int fd = open(dbPath.c_str(), check ? O_RDONLY | O_CLOEXEC : O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error != ENOENT) return ErrnoError(error);
    // The table is gone; its journal has nothing to complete.
    if (!check) DropJournal(dbPath);
    return 0;
  }
  FileDescriptor file(fd);
  if (!LockTableFile(fd, !check)) return EngineError::TableBusy;
  CommittedChange journal;
  JournalVerdict verdict = JournalVerdict::None;
  try {
    // A journal that cannot be read now is left for a later recovery.
    if (ErrorCode e = JudgeJournal(dbPath, fd, journal, &verdict)) return e;
  } catch (const std::bad_alloc&) {
    return EngineError::OutOfMemory;
  }
  switch (verdict) {
    case JournalVerdict::None:
      return 0;
    case JournalVerdict::Damaged:
      return kDamaged;
    case JournalVerdict::Forget:
      // Checking a member of a committed group: it cannot be completed.
      if (check) return kDamaged;
      DropJournal(dbPath);
      return 0;
    case JournalVerdict::Apply:
      break;
  }
  if (check) return 0;
  struct stat st;
  FileStamp stamp;
  if (fstat(fd, &st) == 0) StampOf(st, stamp);
  if (ErrorCode e = WriteJournalInto(fd, journal, stamp.modified)) return e;
  if (ErrorCode e = Sync(fd)) return e;
  return FinishJournal(dbPath, journal.indexName, step == RecoveryStep::ApplyAndKeep);
}

}  // namespace qh
