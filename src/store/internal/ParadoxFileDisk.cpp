// Disk operations of the table-file code.
#include "store/internal/ParadoxFileDisk.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "store/EngineErrors.h"
#include "store/internal/SideBySide.h"

namespace qh {

namespace {
// Turns POSIX file calls into operations that finish or return an engine error code, and adds the
// batched syncs, checksums and time stamps that table writes need. A new file takes the path
// through CreateFile and WriteAll, then is either synced and closed by SyncAndClose or handed
// still open to a SyncBatch, whose SyncAll does both later. Writes, truncations, creations,
// removals and syncs run Step() beforehand, so the hook held here can act before the disk changes.
// The hook and the flag below it are plain process-wide variables with no lock around them.
void (*g_writeStepHook)() = nullptr;
// While true, Sync, SyncDirectory and SyncAll make no fsync and run no Step() for one; SyncAll
// still closes its files.
bool g_unsynced = false;
constexpr ErrorCode kDirectoryNotFound = 2;
constexpr ErrorCode kNoAccess = 12;
constexpr ErrorCode kNoFileHandles = 70;
constexpr ErrorCode kHardwareError = 126;
}  // namespace

// Guards nest: an inner one with active false leaves an outer true in force. Each restores the
// value it found, so they must be destroyed in the reverse order of their creation.
UnsyncedTableWrites::UnsyncedTableWrites(bool active) : previous_(g_unsynced) {
  g_unsynced = g_unsynced || active;
}

UnsyncedTableWrites::~UnsyncedTableWrites() {
  g_unsynced = previous_;
}

void SetTableWriteStepHook(void (*hook)()) {
  g_writeStepHook = hook;
}

namespace disk {

void Step() {
  if (g_writeStepHook) g_writeStepHook();
}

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
      // An errno not listed above also comes out as DiskFull, so that code alone does not prove
      // that the disk is out of room.
      return EngineError::DiskFull;
  }
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) close(fd_);
}

bool FileDescriptor::Close() {
  const int fd = fd_;
  // Cleared before the close, so the destructor does not close the same number again after the
  // system may have given it to another file. Call this once on an open descriptor; errno is left
  // for the caller to read.
  fd_ = -1;
  return close(fd) != 0;
}

std::string DirectoryPrefix(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a dangling symbolic link counts as present and
  // RemoveIfPresent can unlink it.
  return lstat(path.c_str(), &st) == 0;
}

void RemoveIfPresent(const std::string& path) {
  if (Exists(path)) {
    Step();
    unlink(path.c_str());
  }
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  // The mask drops the file type and keeps the permission, set-id and sticky bits. A failure gives
  // 0, which CreateFile takes as no mode to set.
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

ErrorCode ReadAt(int fd, uint8_t* data, size_t size, off_t offset) {
  while (size > 0) {
    // pread leaves the descriptor's own position alone, which lets ReadIntoNewMemory read several
    // pieces through one fd at the same time.
    const ssize_t got = pread(fd, data, size, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return EngineError::TableCorrupt;
    }
    if (got == 0) return EngineError::TableCorrupt;  // shorter than it said
    data += got;
    size -= static_cast<size_t>(got);
    offset += got;
  }
  return 0;
}

namespace {

// A read is split only into pieces of at least this many bytes, at most
// this many of them, each starting at a multiple of a large page.
constexpr size_t kReadPiece = 4 * 1024 * 1024;
constexpr size_t kMaxReadPieces = 4;
constexpr size_t kReadPieceAlign = 2 * 1024 * 1024;
constexpr size_t kMaxSyncThreads = 8;

// The whole pages of the stretch taken at once; only a hint.
void TakePages(uint8_t* data, size_t size) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // madvise needs a page-aligned start, so the address is rounded up: with 4096-byte pages, 4097
  // becomes 8192. A stretch that ends before that point is skipped.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
  const uintptr_t to = reinterpret_cast<uintptr_t>(data) + size;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  static_cast<void>(data);
  static_cast<void>(size);
#endif
}

}  // namespace

ErrorCode ReadIntoNewMemory(int fd, uint8_t* data, size_t size, off_t offset) {
  // Below 8 MiB this gives one piece. 10 MiB gives two: the 5 MiB share is rounded up to 6 MiB, so
  // the reads are 6 and 4 MiB.
  const size_t pieces = std::clamp<size_t>(size / kReadPiece, 1, kMaxReadPieces);
  const size_t piece =
      pieces == 1 ? size
                  : (size / pieces + kReadPieceAlign - 1) / kReadPieceAlign * kReadPieceAlign;
  // Each piece writes only its own slot, so no lock is needed, and slots without a piece stay 0.
  // This relies on SideBySide returning only after the pieces are done.
  std::array<ErrorCode, kMaxReadPieces> results{};
  SideBySide(pieces, pieces, [&](size_t i) {
    const size_t at = i * piece;
    // Rounding up can use up the bytes early: 17 MiB makes four pieces of 6 MiB, the fourth would
    // start at 18 MiB, and so it has nothing to read.
    if (at >= size) return;
    const size_t length = std::min(piece, size - at);
    TakePages(data + at, length);
    results[i] = ReadAt(fd, data + at, length, offset + static_cast<off_t>(at));
  });
  for (ErrorCode e : results) {
    if (e) return e;
  }
  return 0;
}

ErrorCode WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    // Inside the loop, so a write the system splits, or one repeated after EINTR, counts as a
    // further step.
    Step();
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return ErrnoError(errno);
    }
    // No progress without an error is reported as a full disk; going round again could loop
    // forever.
    if (written == 0) return EngineError::DiskFull;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

ErrorCode WriteAt(int fd, const uint8_t* data, size_t size, off_t offset) {
  while (size > 0) {
    Step();
    const ssize_t written = pwrite(fd, data, size, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return ErrnoError(errno);
    }
    if (written == 0) return EngineError::DiskFull;
    data += written;
    size -= static_cast<size_t>(written);
    offset += written;
  }
  return 0;
}

ErrorCode Sync(int fd) {
  if (g_unsynced) return 0;
  Step();
  return fsync(fd) == 0 ? 0 : ErrnoError(errno);
}

ErrorCode Truncate(int fd, off_t size) {
  Step();
  return ftruncate(fd, size) == 0 ? 0 : ErrnoError(errno);
}

ErrorCode SyncAndClose(FileDescriptor& file) {
  // The sync's error is the one returned, whatever the close then says. The descriptor is closed
  // on both paths.
  if (ErrorCode e = Sync(file.get())) {
    file.Close();
    return e;
  }
  if (file.Close()) return ErrnoError(errno);
  return 0;
}

// Makes a created, renamed or removed name durable, which syncing the file alone does not promise.
// Failures are dropped, and a bare file name means the current directory.
void SyncDirectory(const std::string& path) {
  if (g_unsynced) return;
  const std::string prefix = DirectoryPrefix(path);
  const std::string directory = prefix.empty() ? std::string(".") : prefix;
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Step();
  fsync(fd);
  close(fd);
}

void SyncBatch::Add(std::unique_ptr<FileDescriptor> file) {
  files_.push_back(std::move(file));
}

void SyncBatch::AddDirectoryOf(const std::string& path) {
  const std::string directory = DirectoryPrefix(path);
  // Many files of one change can share a directory, and one sync covers them. A bare name is kept
  // as "" and opened as "." in SyncAll.
  if (std::find(directories_.begin(), directories_.end(), directory) == directories_.end()) {
    directories_.push_back(directory);
  }
}

ErrorCode SyncBatch::SyncAll() {
  std::vector<int> directoryFds;
  for (const std::string& directory : directories_) {
    const int fd =
        open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) directoryFds.push_back(fd);
  }
  std::vector<int> fds;
  for (const auto& file : files_) fds.push_back(file->get());
  const size_t fileCount = fds.size();
  // Files come first, so errors[i] belongs to files_[i] for i below fileCount; the entries after
  // that are directories and are never turned into a result.
  fds.insert(fds.end(), directoryFds.begin(), directoryFds.end());
  // Holds errno values, because errno is separate in each thread and must be saved by the thread
  // that made the fsync.
  std::vector<int> errors(fds.size(), 0);
  if (!g_unsynced) {
    // Each sync is a step of its own, as when it is made alone.
    for (size_t i = 0; i < fds.size(); ++i) Step();
    // Only a hint: every file is synced below whether or not its
    // write-back could be started here.
    for (size_t i = 0; i < fileCount; ++i) sync_file_range(fds[i], 0, 0, SYNC_FILE_RANGE_WRITE);
    // Syncs issued together wait for one commit and one flush of the disk
    // together, where one after the other each waits for its own.
    SideBySide(fds.size(), kMaxSyncThreads,
               [&](size_t i) { errors[i] = fsync(fds[i]) == 0 ? 0 : errno; });
  }
  ErrorCode result = 0;
  // Runs through the whole list even after an error, so no file stays open. The earliest file's
  // error wins, and for one file its sync error goes before its close error.
  for (size_t i = 0; i < fileCount; ++i) {
    const int closeError = files_[i]->Close() ? errno : 0;
    if (result == 0 && errors[i] != 0) result = ErrnoError(errors[i]);
    if (result == 0 && closeError != 0) result = ErrnoError(closeError);
  }
  // A directory's sync is asked for as SyncDirectory asks: its failure is
  // not the file's.
  for (int fd : directoryFds) close(fd);
  files_.clear();
  directories_.clear();
  return result;
}

ErrorCode CreateFile(const std::string& path, mode_t mode, int* fd) {
  Step();
  *fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (*fd < 0) return ErrnoError(errno);
  // The umask cuts the mode given to open, and a file that already existed keeps its old one, so
  // the wanted mode is set explicitly.
  if (mode) fchmod(*fd, mode);
  return 0;
}

ErrorCode WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode,
                         SyncBatch* later) {
  int fd = -1;
  if (ErrorCode e = CreateFile(path, mode, &fd)) return e;
  // Owned from here on, so a failed WriteAll closes the descriptor on return; the partly written
  // file stays on disk for the caller to deal with.
  auto file = std::make_unique<FileDescriptor>(fd);
  if (ErrorCode e = WriteAll(fd, bytes.data(), bytes.size())) return e;
  if (!later) return SyncAndClose(*file);
  later->Add(std::move(file));
  return 0;
}

namespace {

// Both factors are odd, so multiplying by them modulo 2^64 can be undone and loses no bits.
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

uint64_t Load64(const uint8_t* p) {
  uint64_t value;
  // memcpy allows any alignment. The word is in the machine's byte order, so the checksum depends
  // on that order too.
  std::memcpy(&value, p, sizeof value);
  return value;
}

uint64_t Round(uint64_t lane, uint64_t word) {
  lane += word * kPrime2;
  // A multiply carries changes only towards higher bits; the rotation brings them down again
  // before the next one.
  lane = (lane << 31) | (lane >> 33);
  return lane * kPrime1;
}

}  // namespace

void Checksum::Mix(const uint8_t* stripe) {
  for (int i = 0; i < 4; ++i) lanes_[i] = Round(lanes_[i], Load64(stripe + 8 * i));
}

// The result does not depend on how the bytes are cut up. Adding 20 and then 50 bytes fills the
// pending 20 with 12, mixes that stripe, mixes another 32 directly and keeps 6.
void Checksum::Add(const uint8_t* data, size_t size) {
  total_ += size;
  if (pendingSize_ > 0) {
    const size_t taken = std::min(size, sizeof pending_ - pendingSize_);
    std::memcpy(pending_ + pendingSize_, data, taken);
    pendingSize_ += taken;
    data += taken;
    size -= taken;
    // Must return here: falling through would set pendingSize_ to 0 and lose the bytes gathered so
    // far.
    if (pendingSize_ < sizeof pending_) return;
    Mix(pending_);
    pendingSize_ = 0;
  }
  for (; size >= sizeof pending_; data += sizeof pending_, size -= sizeof pending_) Mix(data);
  std::memcpy(pending_, data, size);
  pendingSize_ = size;
}

uint64_t Checksum::Value() const {
  // Starting from the length separates inputs that differ only in size. Nothing is changed, so
  // more bytes may be added after asking for the value.
  uint64_t value = total_ * kPrime1;
  for (uint64_t lane : lanes_) value = Round(value ^ lane, lane);
  for (size_t i = 0; i < pendingSize_; ++i) value = Round(value, pending_[i] + 1u);
  value ^= value >> 29;
  return value * kPrime2;
}

uint64_t ChecksumOf(const uint8_t* data, size_t size) {
  Checksum sum;
  sum.Add(data, size);
  return sum.Value();
}

bool FileChecksum(const std::string& path, uint64_t* size, uint64_t* sum) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  FileDescriptor file(fd);
  Checksum checksum;
  std::vector<uint8_t> chunk(256 * 1024);
  uint64_t total = 0;
  for (;;) {
    // Sizes are counted from what was read, and both outputs are set only once the end is reached.
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    checksum.Add(chunk.data(), static_cast<size_t>(got));
    total += static_cast<uint64_t>(got);
  }
  *size = total;
  *sum = checksum.Value();
  return true;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // Normalising works on the text alone: "a/../b" becomes "b" without looking at links. If the
  // absolute path cannot be found, the path as given is normalised.
  return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

std::string RelativeTo(const std::string& directory, const std::string& path) {
  // From "/data/a", "/data/b/x.db" becomes "../b/x.db".
  return std::filesystem::path(AbsolutePath(path))
      .lexically_relative(AbsolutePath(directory.empty() ? "." : directory))
      .string();
}

void StampOf(const struct stat& st, FileStamp& stamp) {
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
}

void SetModifiedAfter(int fd, int64_t previous) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t modified = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
  // Keeps the time strictly rising even when the clock was set back or has not moved: with
  // previous 5000000000 and now 4999999999, the file gets 5000000001.
  if (modified <= previous) modified = previous + 1;
  const timespec times[2] = {{0, UTIME_OMIT},
                             {static_cast<time_t>(modified / 1000000000), modified % 1000000000}};
  futimens(fd, times);
}

}  // namespace disk

bool ReadStamp(const std::string& path, FileStamp& stamp) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  disk::StampOf(st, stamp);
  return true;
}

}  // namespace qh
