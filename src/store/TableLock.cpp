// The write lock on NAME.LCK.
#include "store/TableLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "store/TableStore.h"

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

int OpenLockFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // Another user's lock file still locks. In a directory that cannot be
  // written no change could be written back, so none is begun.
  if (fd < 0 && (errno == EACCES || errno == EPERM) && DirectoryWritable(path)) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  return fd;
}

// Whether fd is still the file at path: a lock file that its holder removed
// while we waited for it locks nothing.
bool StillThere(int fd, const std::string& path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
         held.st_dev == named.st_dev;
}

}  // namespace

void SetTableLockWait(int milliseconds) {
  g_lockWaitMs = milliseconds;
}

ErrorCode TableLock::Acquire(const std::string& lockPath, bool wait) {
  if (fd_ >= 0) return 0;
  const int64_t deadline = NowMs() + (wait ? g_lockWaitMs : 0);
  for (;;) {
    const int fd = OpenLockFile(lockPath);
    if (fd < 0) return EngineError::WriteProtected;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (StillThere(fd, lockPath)) {
        fd_ = fd;
        path_ = lockPath;
        return 0;
      }
      close(fd);
      continue;
    }
    const int error = errno;
    close(fd);
    if (error != EWOULDBLOCK && error != EINTR) return EngineError::WriteProtected;
    if (NowMs() >= deadline) return EngineError::TableBusy;
    usleep(kRetryMs * 1000);
  }
}

bool LockTableFile(int fd, bool exclusive) {
  const int64_t deadline = NowMs() + g_lockWaitMs;
  for (;;) {
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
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
