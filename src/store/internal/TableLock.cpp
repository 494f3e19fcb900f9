// The write lock on NAME.LCK.
#include "store/internal/TableLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "store/EngineErrors.h"

namespace qh {

namespace {

int g_lockWaitMs = 1500;
constexpr int kRetryMs = 10;
// A table file is locked for milliseconds at a time: asked again sooner.
constexpr int kFileRetryMs = 1;

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

bool DirectoryWritable(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  return access(directory.c_str(), W_OK | X_OK) == 0;
}

// Sets or tests a lock on the whole file, owned by the open file
// description: two opens in one process exclude each other as two
// processes do, and network file systems carry such locks to the server.
int WholeFileLock(int fd, int command, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (fcntl(fd, command, &lock) != 0) return -1;
  return command == F_OFD_GETLK ? lock.l_type : 0;
}

// The lock file opened for writing, made when missing: new lock files may be
// written by whoever may write the table. *readOnly: only reading was
// allowed (another user's lock file). A lock file that its holder removes
// while it is being opened is made anew.
int OpenLockFile(const std::string& path, bool* readOnly) {
  *readOnly = false;
  for (;;) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      const size_t dot = path.rfind('.');
      struct stat table;
      if (stat((path.substr(0, dot) + ".DB").c_str(), &table) == 0) {
        fchmod(fd, table.st_mode & 0666);
      }
      return fd;
    }
    if (errno != EEXIST) return -1;
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == ENOENT) continue;
    // In a directory that cannot be written no change could be written
    // back, so none is begun.
    if ((errno != EACCES && errno != EPERM) || !DirectoryWritable(path)) return -1;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      *readOnly = true;
      return fd;
    }
    if (errno != ENOENT) return -1;
  }
}

}  // namespace

void SetTableLockWait(int milliseconds) {
  g_lockWaitMs = milliseconds;
}

ErrorCode TableLock::Acquire(const std::string& lockPath, bool wait) {
  if (fd_ >= 0) return 0;
  const int64_t deadline = NowMs() + (wait ? g_lockWaitMs : 0);
  for (;;) {
    bool readOnly = false;
    const int fd = OpenLockFile(lockPath, &readOnly);
    if (fd < 0) return EngineError::WriteProtected;
    if (readOnly) {
      // Another user's lock file locks while its holder has it; one left
      // behind that cannot be locked here keeps changes off for good.
      const int held = WholeFileLock(fd, F_OFD_GETLK, F_WRLCK);
      const bool there = SameFile(fd, lockPath);
      close(fd);
      if (held < 0 || (held == F_UNLCK && there)) return EngineError::WriteProtected;
    } else if (TryLockWholeFile(fd, true)) {
      // A lock file that its holder removed while we waited locks nothing.
      if (SameFile(fd, lockPath)) {
        fd_ = fd;
        path_ = lockPath;
        return 0;
      }
      close(fd);
      continue;
    } else {
      const int error = errno;
      close(fd);
      if (error != EAGAIN && error != EACCES && error != EINTR) {
        return EngineError::WriteProtected;
      }
    }
    if (NowMs() >= deadline) return EngineError::TableBusy;
    usleep(kRetryMs * 1000);
  }
}

bool TryLockWholeFile(int fd, bool exclusive) {
  return WholeFileLock(fd, F_OFD_SETLK, exclusive ? F_WRLCK : F_RDLCK) == 0;
}

bool SameFile(int fd, const std::string& path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
         held.st_dev == named.st_dev;
}

bool LockTableFile(int fd, bool exclusive) {
  const int64_t deadline = NowMs() + g_lockWaitMs;
  for (;;) {
    if (TryLockWholeFile(fd, exclusive)) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    if (NowMs() >= deadline) return false;
    usleep(kFileRetryMs * 1000);
  }
}

void TableLock::Release() {
  if (fd_ < 0) return;
  // Removed while still held, so that no one locks a file that is going.
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
}

}  // namespace qh
