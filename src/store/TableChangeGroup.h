// A change over several tables written back all or none: the tables a
// task changes together (a contract's lines and its list record, the four
// tables a contract passes through when it is put into force) join one
// group, their changes wait in memory, and Commit writes them back together.
// A crash at any moment of the commit, or a disk that fills during it,
// leaves every table old or every table new (see WriteTableGroup in
// ParadoxFile.h); the next open of any of them finishes or drops the rest.
//
//   TableChangeGroup group;
//   group.Join(lines); group.Join(list);   // before or after changing them
//   group.Empty("SALEWNAM");               // a closed table, emptied
//   ... RecordInsert / RecordUpdate / RecordDelete, TableClose ...
//   if (ErrorCode e = group.Commit()) ShowError(e);
//
// Closing a joined table does not write it; its changes stay with the group
// until Commit. Without a successful Commit (it failed, or the group ends
// first), every joined table's changes are given up: the tables read again
// as their files hold them, and handles still open on them stay usable.
#pragma once
#include <string>
#include <vector>

#include "store/TableStore.h"

namespace qh {

class TableChangeGroup {
 public:
  TableChangeGroup() = default;
  TableChangeGroup(const TableChangeGroup&) = delete;
  TableChangeGroup& operator=(const TableChangeGroup&) = delete;
  ~TableChangeGroup();

  // The table's write-back now waits for Commit. 33 when the table is in
  // another group or this group has already committed; the engine's error
  // for a handle that is not open.
  [[nodiscard]] ErrorCode Join(TableHandle table);
  // Empties a closed table as part of the group: it reads as a table
  // without records from now on in this process, and Commit writes it
  // whole as a new empty file. Only its header is read, so that this costs
  // the same at any size. The errors of TableEmpty (83 when the table is
  // open or already in a group, 120 when it does not exist); 33 when this
  // group has already committed.
  [[nodiscard]] ErrorCode Empty(const char* path);
  // Writes every joined table back, all or none. 0 when all were written
  // (or none had changed); otherwise the error of the write (41 when the
  // disk is full, 118 when another process holds a table), every table's
  // file as it was, and the changes given up.
  [[nodiscard]] ErrorCode Commit();

 private:
  void GiveUp();

  std::vector<std::string> members_;  // the joined tables, by their cache key
  bool finished_ = false;
};

}  // namespace qh
