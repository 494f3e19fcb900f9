// The disk operations of the table-file code, shared by the whole-file
// writer and the journal: file descriptors that close themselves, reads and
// writes that finish or give an engine error, syncs, and the names of the
// temporaries beside a table; and the journal's two entry points (in
// ParadoxFileJournal.cpp). Every operation that changes the disk passes
// Step() first, where the crash test stops the writer. Private to the
// table-file code.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "store/internal/ParadoxFile.h"

namespace qh::disk {

void Step();

// The engine's error for a failed file operation's errno.
ErrorCode ErrnoError(int error);

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int get() const { return fd_; }
  // Closes now and reports whether the close failed (a late write error).
  bool Close();

 private:
  int fd_;
};

// The directory part of a path with its trailing '/', or "" for a bare name.
std::string DirectoryPrefix(const std::string& path);
std::string BaseName(const std::string& path);

bool Exists(const std::string& path);
void RemoveIfPresent(const std::string& path);
mode_t ModeOf(const std::string& path);

// `size` bytes read from `offset`; 6 (damaged) when the file ends before.
ErrorCode ReadAt(int fd, uint8_t* data, size_t size, off_t offset);
ErrorCode WriteAll(int fd, const uint8_t* data, size_t size);
ErrorCode WriteAt(int fd, const uint8_t* data, size_t size, off_t offset);
ErrorCode Sync(int fd);
// Cuts the file to `size` bytes.
ErrorCode Truncate(int fd, off_t size);
ErrorCode SyncAndClose(FileDescriptor& file);
void SyncDirectory(const std::string& path);
// Creates `path` afresh with `mode` (when non-zero, the mode of the file it
// will replace).
ErrorCode CreateFile(const std::string& path, mode_t mode, int* fd);
ErrorCode WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode);

void StampOf(const struct stat& st, FileStamp& stamp);
// Sets the file's modification time to now, or just after `previous`
// (nanoseconds) when now is not later.
void SetModifiedAfter(int fd, int64_t previous);

// The journal of a change written into the table in place, and the new
// primary index written beside it before the journal commits.
inline std::string JournalPath(const std::string& dbPath) {
  return dbPath + ".jnl";
}
inline std::string JournalIndexPath(const std::string& dbPath) {
  return dbPath + ".jnl.px";
}

}  // namespace qh::disk

namespace qh {

// Writes the changed blocks of a table whose blocks lie as in its file
// (TableBlocks::OnDisk) into that file in place, with the new header and,
// for a keyed table, the new index (renamed onto indexPath). *written is
// false, and nothing is changed, when the file is not the version `stamp`
// names or cannot be opened for writing or locked against readers; the
// caller then writes the whole table instead. A failure before the journal
// commits leaves the files as they were; once it has committed, the change
// is made (*written, 0), and what a failure leaves of it undone the next
// recovery completes.
ErrorCode WriteChangedBlocks(const std::string& dbPath, TableBlocks& table,
                             const std::vector<uint8_t>& header, const std::vector<uint8_t>* index,
                             const std::string& indexPath, uint32_t checksum, FileStamp& stamp,
                             bool* written);

// Completes a committed journal left beside the table (118 when readers
// hold the table beyond the lock wait) or forgets one that never committed
// or was made for another file than the one now there.
ErrorCode RecoverJournal(const std::string& dbPath);

// A change committed to the journal beside a table, which a crash or a
// failed write may have left partly written into the file.
struct CommittedChange {
  std::string indexName;  // empty: no index to rename
  std::vector<uint8_t> header;
  size_t blockSize = 0;
  std::vector<uint16_t> numbers;
  std::vector<const uint8_t*> blocks;  // into `bytes`
  std::vector<uint8_t> bytes;
};

// The change committed to the journal beside dbPath for the table file
// open as fd: *found is false when there is none, or the journal is
// incomplete, uncommitted, damaged, or was made for a file that this one
// replaced; an error when the journal or the file cannot be read. The
// caller holds a lock on fd, so that nobody applies or removes the journal
// meanwhile.
ErrorCode ReadCommittedChange(const std::string& dbPath, int fd, CommittedChange& change,
                              bool* found);

}  // namespace qh
