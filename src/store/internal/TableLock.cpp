// The write lock on NAME.LCK, given to waiting writers in the order they
// came.
//
// The lock file's bytes are locked as separate ranges:
//   byte 0      the lock itself, held by the one writer;
//   byte 1      the desk, held for the moment of drawing a ticket, and by a
//               writer that leaves while it decides whether the file goes;
//   16 + t      ticket t, held by its writer from drawing it until it has
//               had the lock and let it go, or has given up waiting.
// The file's content is only the ticket counter (bytes 8-11, which no one
// locks, so that a share whose locks also bar writes lets it be written).
// A writer takes byte 0 only when no ticket before its own is held: one
// that lets the lock go and asks again at once comes after those already
// waiting. Locks go with their process, so a writer that dies waiting or
// holding holds no one up. The file stays while anyone holds or waits for
// the lock, and the last to leave removes it.
#include "store/internal/TableLock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "store/EngineErrors.h"
#include "store/internal/ParadoxFileFormat.h"

namespace qh {

namespace {

int g_lockWaitMs = 1500;
// A table file is locked for milliseconds at a time: asked again sooner.
constexpr int kFileRetryMs = 1;

constexpr off_t kHeldByte = 0;
constexpr off_t kDeskByte = 1;
constexpr off_t kCounterAt = 8;
constexpr off_t kFirstTicket = 16;
// Counting starts again beyond this (or at a counter this engine did not
// write), so that ticket bytes stay within what any share can lock.
constexpr uint32_t kLastTicket = uint32_t{1} << 30;
// A writer that leaves waits this long at most for the desk; after that it
// leaves the file for the next writer to remove.
constexpr int kLeaveWaitMs = 100;
// The sleeps between two looks at a lock that is waited for, from the
// first to the longest. The first is short because a process that dies
// is reported closing the file a moment before its locks are gone.
constexpr int64_t kFirstPollUs = 100;
constexpr int kLongestPollMs = 8;
// An earlier ticket's writer takes a free lock within milliseconds, even
// on a busy machine or over a network; one that has not after this long
// is passed over.
constexpr int kStalledTurnMs = 100;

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

// Sets, removes or tests a lock on `length` bytes from `start` (0: all
// bytes from there on), owned by the open file description: two opens in
// one process exclude each other as two processes do, and network file
// systems carry such locks to the server. A test gives the type of a lock
// another open holds there, or F_UNLCK.
int RangeLock(int fd, int command, short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  if (fcntl(fd, command, &lock) != 0) return -1;
  return command == F_OFD_GETLK ? lock.l_type : 0;
}

// An exclusive lock on the bytes, without waiting; false, with errno, when
// another open holds one of them.
bool TryRange(int fd, off_t start, off_t length) {
  return RangeLock(fd, F_OFD_SETLK, F_WRLCK, start, length) == 0;
}

void UnlockRange(int fd, off_t start, off_t length) {
  RangeLock(fd, F_OFD_SETLK, F_UNLCK, start, length);
}

// 1 when another open holds a lock on one of the bytes, 0 when none does,
// -1 when that cannot be told.
int LockedByOthers(int fd, off_t start, off_t length) {
  const int held = RangeLock(fd, F_OFD_GETLK, F_WRLCK, start, length);
  if (held < 0) return -1;
  return held == F_UNLCK ? 0 : 1;
}

bool Contended(int error) {
  return error == EAGAIN || error == EACCES || error == EINTR;
}

// Sleeps until something happens to the lock file that may have changed
// whose turn it is: a process on this machine closed it (which lets its
// locks go, also when it dies), wrote the ticket counter or removed the
// file. Processes on other machines sharing the installation are not
// reported: the wait looks again after 0.1, 0.2, 0.4 ms and so on up to
// every 8 ms, and so it does where the watch cannot be had.
class LockFileWatch {
 public:
  explicit LockFileWatch(const std::string& path) : path_(path) {}
  LockFileWatch(const LockFileWatch&) = delete;
  LockFileWatch& operator=(const LockFileWatch&) = delete;
  ~LockFileWatch() {
    if (fd_ >= 0) close(fd_);
  }

  // False once the deadline has passed. The first call only starts the
  // watch and returns at once, so that what happens between the caller's
  // look at the lock and its sleep wakes the sleep.
  bool Wait(int64_t deadline) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    if (!started_) {
      started_ = true;
      fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fd_ >= 0 && inotify_add_watch(fd_, path_.c_str(),
                                        IN_CLOSE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF) < 0) {
        close(fd_);
        fd_ = -1;
      }
      return true;
    }
    const int64_t sleepUs = std::min(left * 1000, pollUs_);
    const timespec timeout{static_cast<time_t>(sleepUs / 1000000),
                           static_cast<long>(sleepUs % 1000000 * 1000)};
    bool woken = false;
    if (fd_ >= 0) {
      pollfd watch{fd_, POLLIN, 0};
      woken = ppoll(&watch, 1, &timeout, nullptr) > 0;
      char events[1024];
      while (woken && read(fd_, events, sizeof events) > 0) {
      }
    } else {
      nanosleep(&timeout, nullptr);
    }
    pollUs_ = woken ? kFirstPollUs : std::min(pollUs_ * 2, int64_t{kLongestPollMs} * 1000);
    return true;
  }
  // For a lock file made anew at the path: the next Wait watches that.
  void Rewatch() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    started_ = false;
    pollUs_ = kFirstPollUs;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool started_ = false;
  int64_t pollUs_ = kFirstPollUs;
};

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

enum class Turn { Held, Busy, Failed };

// Draws a ticket on the open lock file and waits until no earlier ticket
// is held and byte 0 is free, then takes byte 0. A counter that cannot be
// written (a full disk) or a ticket that is already held leaves the
// writer out of the queue, waiting for byte 0 alone.
Turn TakeTurn(int fd, int64_t deadline, LockFileWatch& watch) {
  while (!TryRange(fd, kDeskByte, 1)) {
    if (!Contended(errno)) return Turn::Failed;
    if (!watch.Wait(deadline)) return Turn::Busy;
  }
  uint8_t counter[4] = {};
  uint32_t ticket = 0;
  if (pread(fd, counter, sizeof counter, kCounterAt) == sizeof counter) {
    ticket = paradox::Get32(counter);
  }
  if (ticket > kLastTicket) ticket = 0;
  paradox::Put32(counter, ticket + 1);
  const bool queued = pwrite(fd, counter, sizeof counter, kCounterAt) == sizeof counter &&
                      TryRange(fd, kFirstTicket + ticket, 1);
  UnlockRange(fd, kDeskByte, 1);
  int64_t freeSince = -1;
  for (;;) {
    bool myTurn = !queued || ticket == 0 || LockedByOthers(fd, kFirstTicket, ticket) != 1;
    if (!myTurn) {
      // An earlier writer that lets the lock lie free so long is stopped,
      // not waiting: it is passed.
      if (LockedByOthers(fd, kHeldByte, 1) != 0) {
        freeSince = -1;
      } else if (freeSince < 0) {
        freeSince = NowMs();
      } else {
        myTurn = NowMs() - freeSince >= kStalledTurnMs;
      }
    }
    if (myTurn) {
      if (TryRange(fd, kHeldByte, 1)) return Turn::Held;
      if (!Contended(errno)) return Turn::Failed;
    }
    if (!watch.Wait(deadline)) return Turn::Busy;
  }
}

// Closes the lock file open as fd, removing it first when no one else
// holds or waits for the lock. That is decided under the desk, so that of
// two leaving at once the second sees the first gone, and only while
// holding byte 0, as whoever holds the lock may count on its file staying.
void Leave(int fd, const std::string& path, bool holding) {
  const int64_t deadline = NowMs() + kLeaveWaitMs;
  LockFileWatch watch(path);
  bool desk = TryRange(fd, kDeskByte, 1);
  while (!desk && Contended(errno) && watch.Wait(deadline)) desk = TryRange(fd, kDeskByte, 1);
  if (desk && LockedByOthers(fd, kFirstTicket, 0) == 0 && (holding || TryRange(fd, kHeldByte, 1)) &&
      SameFile(fd, path)) {
    unlink(path.c_str());
  }
  // The locks go before the close that wakes those waiting.
  UnlockRange(fd, 0, 0);
  close(fd);
}

// How many tickets in [from, to) another open holds, halving the range
// until each part holds none or is one ticket.
int TicketsHeld(int fd, uint32_t from, uint32_t to) {
  if (from >= to || LockedByOthers(fd, kFirstTicket + from, to - from) != 1) return 0;
  if (to - from == 1) return 1;
  const uint32_t middle = from + (to - from) / 2;
  return TicketsHeld(fd, from, middle) + TicketsHeld(fd, middle, to);
}

}  // namespace

int TableLockWriters(const std::string& lockPath) {
  const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint8_t counter[4] = {};
  uint32_t drawn = 0;
  if (pread(fd, counter, sizeof counter, kCounterAt) == sizeof counter) {
    drawn = std::min(paradox::Get32(counter), kLastTicket + 1);
  }
  const int writers = TicketsHeld(fd, 0, drawn);
  close(fd);
  return writers;
}

void SetTableLockWait(int milliseconds) {
  g_lockWaitMs = milliseconds;
}

ErrorCode TableLock::Acquire(const std::string& lockPath, bool wait) {
  if (fd_ >= 0) return 0;
  const int64_t deadline = NowMs() + (wait ? g_lockWaitMs : 0);
  LockFileWatch watch(lockPath);
  for (;;) {
    bool readOnly = false;
    const int fd = OpenLockFile(lockPath, &readOnly);
    if (fd < 0) return EngineError::WriteProtected;
    if (readOnly) {
      // Another user's lock file locks while anyone holds or waits for it;
      // one left behind that cannot be locked here keeps changes off for
      // good, and one removed meanwhile is made anew.
      int held = LockedByOthers(fd, 0, 0);
      while (held == 1 && wait && watch.Wait(deadline)) held = LockedByOthers(fd, 0, 0);
      const bool there = SameFile(fd, lockPath);
      close(fd);
      if (held == 1) return EngineError::TableBusy;
      if (held < 0 || there) return EngineError::WriteProtected;
      watch.Rewatch();
      continue;
    }
    Turn turn = Turn::Held;
    if (wait) {
      turn = TakeTurn(fd, deadline, watch);
    } else if (!TryRange(fd, kHeldByte, 1)) {
      turn = Contended(errno) ? Turn::Busy : Turn::Failed;
    }
    if (turn == Turn::Held) {
      // A lock file that its last holder removed while we waited locks
      // nothing: the turn is taken again on the file now there.
      if (SameFile(fd, lockPath)) {
        fd_ = fd;
        path_ = lockPath;
        return 0;
      }
      close(fd);
      watch.Rewatch();
      continue;
    }
    Leave(fd, lockPath, false);
    return turn == Turn::Failed ? EngineError::WriteProtected : EngineError::TableBusy;
  }
}

bool TryLockWholeFile(int fd, bool exclusive) {
  return RangeLock(fd, F_OFD_SETLK, exclusive ? F_WRLCK : F_RDLCK, 0, 0) == 0;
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
  Leave(fd_, path_, true);
  fd_ = -1;
}

}  // namespace qh
