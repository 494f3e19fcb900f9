// The write lock between processes that share an installation: an advisory
// lock (flock) on NAME.LCK beside the table, held from the first change of a
// table until it has been written back, and removed with the lock. Readers
// never take it: the files are replaced by renames, so a reader always sees
// a whole table.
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

  // 0 once the lock is held; 118 when another process still holds it after
  // the lock wait (none when wait is false), 124 when the lock file can be
  // neither made nor opened, or its directory cannot be written.
  ErrorCode Acquire(const std::string& lockPath, bool wait = true);
  // Removes the lock file and lets the lock go.
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
};

// How long a change waits for another process's lock before giving 118.
void SetTableLockWait(int milliseconds);

}  // namespace qh
