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
#include <memory>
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
// The same into memory that nothing has touched yet (a table's blocks as
// they are read): its pages are taken at once before the read fills them,
// and a large read is made in a few pieces side by side, since taking
// fresh pages costs more than reading into them and goes about as fast in
// each of several threads as in one.
ErrorCode ReadIntoNewMemory(int fd, uint8_t* data, size_t size, off_t offset);
ErrorCode WriteAll(int fd, const uint8_t* data, size_t size);
ErrorCode WriteAt(int fd, const uint8_t* data, size_t size, off_t offset);
ErrorCode Sync(int fd);
// Cuts the file to `size` bytes.
ErrorCode Truncate(int fd, off_t size);
ErrorCode SyncAndClose(FileDescriptor& file);
void SyncDirectory(const std::string& path);

// Syncs put off to one moment. The files of a change over several tables
// must be on disk only before the step that relies on them (the group
// record that commits them all; the removal of the journals that would
// complete them), not one by one as they are written, so their syncs are
// made together there, issued at once from a few threads: syncs waiting
// side by side share the file system's journal commits and the disk's
// cache flushes, where one after the other each waits for its own (under
// a busy disk, several milliseconds each).
class SyncBatch {
 public:
  // The file is synced, then closed, by SyncAll.
  void Add(std::unique_ptr<FileDescriptor> file);
  // The directory holding `path` is synced by SyncAll after every file.
  void AddDirectoryOf(const std::string& path);
  // Syncs every file, then every directory, and empties the batch; the
  // first error stops it.
  ErrorCode SyncAll();

 private:
  std::vector<std::unique_ptr<FileDescriptor>> files_;
  std::vector<std::string> directories_;
};

// Creates `path` afresh with `mode` (when non-zero, the mode of the file it
// will replace).
ErrorCode CreateFile(const std::string& path, mode_t mode, int* fd);
// Writes the file and syncs it, or with `later` leaves its sync to the
// batch.
ErrorCode WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode,
                         SyncBatch* later = nullptr);

// A checksum of bytes given in pieces, strong enough to tell a damaged or
// torn file from the one written, and fast enough to run over a whole
// table as it is written: four lanes of 64-bit words mixed by multiplies.
class Checksum {
 public:
  void Add(const uint8_t* data, size_t size);
  uint64_t Value() const;

 private:
  void Mix(const uint8_t* stripe);
  uint64_t lanes_[4] = {0x9E3779B185EBCA87ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                        0x85EBCA77C2B2AE63ull};
  uint8_t pending_[32] = {};
  size_t pendingSize_ = 0;
  uint64_t total_ = 0;
};
uint64_t ChecksumOf(const uint8_t* data, size_t size);
// The checksum and size of a whole file; false when it cannot be read.
bool FileChecksum(const std::string& path, uint64_t* size, uint64_t* sum);

// A path made absolute and normal, and a path as seen from a directory, so
// that the files of one change name each other relative to where they lie:
// an installation shared from several PCs is mounted at different places.
std::string AbsolutePath(const std::string& path);
std::string RelativeTo(const std::string& directory, const std::string& path);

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

// A table's write made ready up to its commit: the journal or the new
// files written and synced beside the table (naming the group record that
// commits it with other tables, when it is one of a group). Finishing it
// after the commit puts it into the table; abandoning it before the commit
// leaves the table's files as they were.
struct PreparedWrite {
  // A member of a group: the syncs its preparing and finishing need are
  // left to the group's batch, which makes them before the step that
  // relies on them. Null: each is made where it is needed.
  disk::SyncBatch* later = nullptr;
  std::string dbPath;
  TableBlocks* table = nullptr;
  FileStamp* stamp = nullptr;
  size_t headerSize = 0;
  bool inPlace = false;
  // In place: the table file, held against readers until the change is in
  // it, and the change as its journal holds it.
  std::unique_ptr<disk::FileDescriptor> file;
  CommittedChange change;
  int64_t modified = 0;
  uint64_t oldSize = 0;  // the file's size before, and whether it grows
  bool grows = false;
  // Whole: whether the new files include an index.
  bool keyed = false;
  std::string indexName;
};

// Prepares the changed blocks of a table whose blocks lie as in its file
// (TableBlocks::OnDisk) to be written into that file in place, with the new
// header and, for a keyed table, the new index (renamed onto indexPath).
// *prepared is false, and nothing is changed, when the file is not the
// version `stamp` names or cannot be opened for writing or locked against
// readers; the caller then writes the whole table instead. The room the
// file grows by is taken before the journal is written. A failure leaves
// the files as they were.
ErrorCode PrepareChangedBlocks(const std::string& dbPath, TableBlocks& table,
                               const std::vector<uint8_t>& header,
                               const std::vector<uint8_t>* index, const std::string& indexPath,
                               uint32_t checksum, const FileStamp& stamp, const std::string& group,
                               PreparedWrite& prepared, bool* ready);
// After the commit: the change into the file. What a failure leaves undone
// stays in the journal for the next recovery (false).
// With keepJournal the journal stays beside the table, applied, until
// every table of its group is finished.
bool FinishChangedBlocks(PreparedWrite& prepared, bool keepJournal);
void AbandonChangedBlocks(PreparedWrite& prepared);

// What the journal beside a table means for the table file open as fd.
enum class JournalVerdict {
  None,     // there is none
  Forget,   // it never committed, or was made for a file since replaced, or
            // is damaged while the table is still untouched: the file is
            // the table
  Apply,    // committed and whole: the table is the file with the change
  Damaged,  // the change was begun in the file but the journal cannot
            // complete it: the table is out of reach until it is repaired
};
// Judges the journal beside dbPath for the table file open as fd; the
// change when it is to be applied (its pages that are damaged but already
// in the file left out). An error when the journal or the file cannot be
// read. The caller holds a lock on fd, so that nobody applies or removes
// the journal meanwhile.
ErrorCode JudgeJournal(const std::string& dbPath, int fd, CommittedChange& change,
                       JournalVerdict* verdict);
// The group record the journal beside dbPath names, "" for none (or when
// the journal is too damaged to tell).
std::string JournalGroup(const std::string& dbPath);

// How far a recovery goes: only judging whether it can complete the write,
// completing it, or completing it and keeping the journal or marker that
// names its group until every table of the group is complete.
enum class RecoveryStep { Check, Apply, ApplyAndKeep };

// Completes a committed journal left beside the table (118 when readers
// hold the table beyond the lock wait), forgets one that never committed or
// was made for another file than the one now there, and gives 6, leaving
// everything as it is, for a journal that cannot complete a change begun in
// the file.
ErrorCode RecoverJournal(const std::string& dbPath, RecoveryStep step = RecoveryStep::Apply);
// Removes a journal (and its index) that never committed.
void DropJournal(const std::string& dbPath);

// A table's write prepared (ParadoxFile.cpp): in place when the change is
// small, else as a whole new file; `group` (relative to the table's
// directory) names the group record that commits it, "" when the write
// commits by itself. A failure leaves the table's files as they were.
ErrorCode PrepareTableWrite(const std::string& dbPath, TableBlocks& table, FileStamp& stamp,
                            const std::string& group, PreparedWrite& prepared);
// keepMarker: the marker or journal stays until every table of the group
// is finished (see ReleaseTableWrite). False when a failure left the
// change to be completed by the next recovery.
bool FinishTableWrite(PreparedWrite& prepared, bool keepMarker);
void AbandonTableWrite(PreparedWrite& prepared);
// Removes the marker or journal of a finished write.
void ReleaseTableWrite(const std::string& dbPath);
// Finishes the marker and journal beside dbPath that name the group record
// `group` (absolute), as far as `step` says (6 when one of them cannot be
// finished).
ErrorCode RecoverTableFilesOfGroup(const std::string& dbPath, const std::string& group,
                                   RecoveryStep step);
// Drops the marker and journal beside dbPath that name the group record
// `group`, which never committed.
void DropTableFilesOfGroup(const std::string& dbPath, const std::string& group);

// --- Changes over several tables (ParadoxFileGroup.cpp) --------------------

// Whether `path` names a group record: GROUP-<16 hex digits>.GRP.
bool IsGroupRecordName(const std::string& path);
// 0 and whether the group record at `path` exists and lists dbPath; 6 when
// it exists but is damaged.
ErrorCode GroupCommitted(const std::string& group, const std::string& dbPath, bool* committed);
// Finishes or drops every member of the group that `self` (a member whose
// lock the caller holds; "" for none) belongs to, as the group record says.
ErrorCode RecoverGroup(const std::string& self, const std::string& group);

}  // namespace qh
