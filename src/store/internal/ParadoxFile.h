// Paradox table files on disk: reading a .DB file (checked completely before
// anything of it is trusted) into memory, and writing a table back as a .DB
// file with, for a keyed table, its primary index .PX beside it.
// Records are kept in the files' own field encoding (see FieldCodec.h).
//
// A table is read block by block into a TableBlocks (ParadoxFileBlocks.h),
// which keeps the blocks where the file has them. Writing it back writes
// only the blocks a change touched, in place under a journal, when they are
// few; otherwise the whole table as a new file that replaces the old one.
// Either way a crash at any moment leaves the old or the new table, and
// the next writer or reader completes or forgets the interrupted write.
// Readers share a lock on the .DB while they read it and writers hold it
// alone while they write into it, so that nobody reads a table that is
// half written.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "store/TableFileStamps.h"

namespace qh {

// One field of a table. type: 'A' alpha (size 1-255), 'N' number (8),
// '$' money (8), 'D' date (4), 'S' short (2); other Paradox types that a
// foreign file may carry are read as 'L' long (4), 'I' autoincrement (4),
// 'B' logical (1), 'T' time (4), '@' timestamp (8), '#' BCD (17), 'Y' bytes
// (1-255), and the fields that point into a memo file with their size as
// stored: 'M' memo, 'F' formatted memo, 'X' binary, 'O' OLE, 'G' graphic.
struct FieldSpec {
  std::string name;
  char type = 'A';
  uint16_t size = 0;
  uint8_t decimals = 0;  // BCD fields only: digits after the point
};

// What a table is apart from its records: its fields and header facts.
struct TableShape {
  std::vector<FieldSpec> fields;
  uint16_t keyFields = 0;   // the first keyFields fields are the primary key
  uint16_t recordSize = 0;  // sum of field sizes
  std::string password;     // empty: not protected
  // Header facts kept so that a table written back looks as it was.
  uint8_t fileVersion = 0x0C;  // Paradox 7 format by default
  uint16_t codePage = 936;     // GB2312 / GBK
  uint8_t sortOrder = 0;
  uint16_t maxTableSizeKiB = 2;         // block size in KiB (1, 2, 4, 8, 16, 32)
  std::string sortOrderName = "ascii";  // the sort order's name in the header
  int32_t autoIncrement = 0;            // last value of an autoincrement field
};

// A whole table with its records one after the other.
struct TableImage : TableShape {
  std::vector<uint8_t> records;  // recordCount * recordSize bytes, in table order

  size_t RecordCount() const { return recordSize ? records.size() / recordSize : 0; }
  uint8_t* Record(size_t i) { return records.data() + i * recordSize; }
  const uint8_t* Record(size_t i) const { return records.data() + i * recordSize; }
};

// The engine's error for a protected table none of whose passwords was
// registered: the access error, since the engine has no message of its own
// for a password.
constexpr ErrorCode kTablePasswordError = 12;

class TableBlocks;

// What identifies one version of a table file on disk. Every write of a
// table gives its file a later modification time than it had, so that a
// file changed in place never looks like the version before.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  int64_t modified = 0;  // nanoseconds
  int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};
bool ReadStamp(const std::string& path, FileStamp& stamp);

// Reads and checks the file. 5 when it does not exist, 6 when it is damaged,
// truncated or not a Paradox table, the engine's password error when it is
// protected and none of the passwords matches, 118 when a write into the
// file does not end within the lock wait, 0 and the table otherwise, with
// the stamp of the version read. A change committed to its journal that a
// crash or a failure left partly written into the file is read as made,
// before any recovery has finished it.
ErrorCode ReadTableBlocks(const std::string& dbPath, const std::vector<std::string>& passwords,
                          TableBlocks& table, FileStamp& stamp);
// The table's header only (its fields and header facts), checked as above;
// none of the blocks is read.
ErrorCode ReadTableShape(const std::string& dbPath, const std::vector<std::string>& passwords,
                         TableShape& shape);
// The same, the records one after the other.
ErrorCode ReadTableFile(const std::string& dbPath, const std::vector<std::string>& passwords,
                        TableImage& image);

// Writes the table back. When the table came from this file (`stamp` is
// still the file's) and a change touched few of its blocks, only those
// blocks and the header are written, in place; otherwise the whole table
// is written as a new file, its blocks packed, and the table in memory is
// packed alike. Keyed tables get their .PX rewritten, a stale .PX is
// removed from an unkeyed one. A crash at any moment leaves either the old
// or the new files complete, never a mix. 128 when the table would outgrow
// the format, 41 when the disk is full (and the other errors of a failed
// write), the files then as they were; 0 and the stamp of the file written
// otherwise, the table then matching the file. Once the change is
// committed (its journal or its commit marker complete on disk) it is
// made: what a failure after that leaves undone the next recovery does.
ErrorCode WriteTableBlocks(const std::string& dbPath, TableBlocks& table, FileStamp& stamp);
// One table of a change over several tables: its file, the write lock the
// writer holds on it (see TableLock.h), its blocks and the stamp of the
// version they came from.
struct GroupedWrite {
  std::string dbPath;
  std::string lockPath;
  TableBlocks* table = nullptr;
  FileStamp* stamp = nullptr;
};
// Writes several tables back all or none, as WriteTableBlocks writes one:
// every table's write is prepared and the room it needs taken before a
// group record commits them together, and a crash at any moment leaves
// every table old or every table new once any of them is recovered. An
// error (41 when the disk is full) leaves every table's files as they were.
ErrorCode WriteTableGroup(std::vector<GroupedWrite>& writes);
// Finishes the changes over several tables whose group records lie in the
// directory and were left by writers that are gone, and removes records
// whose tables are all finished.
ErrorCode RecoverTableGroups(const std::string& directory);

// A table of the instance's own scratch directory written back whole, over
// its files in place, without syncs, commit marker or recovery: nobody else
// reads that directory, and a crash discards it. A disk too full for what
// the file grows by leaves the old files as they were; a failure after the
// old bytes are touched removes the file, so that the table is then
// missing, never read half old and half new.
ErrorCode WriteScratchTableBlocks(const std::string& dbPath, TableBlocks& table, FileStamp& stamp);

// Writes an image as a whole new file (see WriteTableBlocks; a scratch
// table as WriteScratchTableBlocks writes it); with `written`, the table as
// written there and the stamp of its file.
ErrorCode WriteTableFile(const std::string& dbPath, const TableImage& image, bool scratch = false,
                         TableBlocks* written = nullptr, FileStamp* stamp = nullptr);

// Copies the table file at sourcePath (with its .PX when keyed) to
// targetPath as the whole-file writer would write that table there: the
// files are streamed into new files beside the target, with the table's
// name in them made the target's, and committed as a whole write is, so
// that a crash at any moment leaves the target old or new. The source is
// read under the readers' lock; a source replaced while it was read is read
// again, 118 when it keeps being replaced. *copied is false, and nothing is
// changed, when the source is not laid out as the writer lays a table out
// (its blocks not packed, a change of its journal pending, a foreign
// header): the caller then writes the table whole. 5 when the source does
// not exist, and the errors of reading and writing a table otherwise. The
// caller holds the target's write lock.
ErrorCode CopyTableFiles(const std::string& sourcePath, const std::vector<std::string>& passwords,
                         const std::string& targetPath, bool* copied);

// Completes or rolls back a write that a crash interrupted (with every other
// table of its group, when it was one of a change over several tables);
// called before a table's files are read or written, with the table's write
// lock held. 0, or 118 when a write that must be completed cannot be,
// because readers hold the file or another writer a table of its group
// beyond the lock wait, 6 when the files that would complete it are damaged
// (everything is then left as it is), or the error of another write or
// rename that completing it needs (it is then left to be completed, and no
// other write may begin). Only what checks out is used: a new file is
// renamed in only when it is the one its marker describes, a journal
// written into the table only when it and every block it holds are whole.
ErrorCode RecoverTableFiles(const std::string& dbPath);
// Whether a write was interrupted there (a commit marker, a journal or
// their temporaries are left).
bool TableWriteInterrupted(const std::string& dbPath);

// The primary index file beside a table: an existing one whatever the case
// of its name, else the table's name with .PX (.px beside a .db).
std::string PrimaryIndexPath(const std::string& dbPath);
// The same for a table of the instance's scratch directory, whose files
// only this engine names: the table's name with .PX, without a look into
// the directory.
std::string ScratchIndexPath(const std::string& dbPath);

// The block size in KiB that a table of recordCount records of recordSize
// bytes is written with: preferredKiB when its 65535 blocks suffice, else the
// next larger of 2, 4, 8, 16 and 32; 0 when none does (the table is full).
uint16_t TableBlockSizeKiB(uint16_t recordSize, size_t recordCount, uint16_t preferredKiB);

// Within its scope (when active) table writes make no syncs of files or
// directories: for the instance's private scratch tables, which nobody else
// reads and a crash discards with their directory.
class UnsyncedTableWrites {
 public:
  explicit UnsyncedTableWrites(bool active);
  ~UnsyncedTableWrites();
  UnsyncedTableWrites(const UnsyncedTableWrites&) = delete;
  UnsyncedTableWrites& operator=(const UnsyncedTableWrites&) = delete;

 private:
  bool previous_;
};

// For the crash test: called before every step of a write that changes the
// disk (each write, sync, rename and removal); null for none.
void SetTableWriteStepHook(void (*hook)());

}  // namespace qh
