// The write lock between processes that share an installation: an advisory
// lock on NAME.LCK beside the table, held from the first change of a table
// until it has been written back. Writers that wait for it are served in
// the order they came, and the file is removed when the last of them lets
// the lock go. Readers never take it. They take a shared lock on the table
// file itself while they read it, which a writer holds alone only for the
// moments in which it writes a change into the file in place; a file
// replaced by a rename is never locked, as readers of the old one still
// see it whole.
//
// Every lock is a POSIX record lock owned by its open file description
// (fcntl F_OFD_SETLK), on the whole table file or on bytes of the lock
// file: it excludes another open of the same file in this process as it
// does another process, it goes with the last close of that open, and
// network file systems (NFS, SMB) hold it on the server, so that instances
// on several machines sharing one installation exclude each other.
#pragma once
#include <string>

#include "platform/Types.h"

namespace qh {

class TableLock {
 public:
  TableLock() = default;
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  ~TableLock() { Release(); }

  // 0 once the lock is held; 118 when another process still holds it, or
  // others that came first still wait for it, after the lock wait (without
  // waiting, only whether it is free now counts), 124 when the lock file
  // can be neither made nor opened, or its directory cannot be written, or
  // another user left one behind that this user may not lock.
  ErrorCode Acquire(const std::string& lockPath, bool wait = true);
  // Lets the lock go, removing the lock file when no one waits for it.
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
};

// How long a change waits for another process's lock before giving 118.
void SetTableLockWait(int milliseconds);

// How many writers, in any process, hold or wait in turn for the lock.
int TableLockWriters(const std::string& lockPath);

// Takes a lock on the whole of an open file without waiting: exclusive (the
// file open for writing) or shared. False, with errno, when another open of
// the file holds a lock that excludes it.
bool TryLockWholeFile(int fd, bool exclusive);
// Whether fd is still the file that path names.
bool SameFile(int fd, const std::string& path);

// Locks an open table file: shared to read it, exclusive to write into it.
// Waits at most the lock wait; false when the lock could not be had. The
// lock goes with the descriptor's close.
bool LockTableFile(int fd, bool exclusive);

}  // namespace qh
