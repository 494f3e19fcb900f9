// Two instances of the program on one installation: a process that is
// changing a table holds the others' changes off (118) until it has written
// the table, readers are never held up, and no process loses another's
// changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ParadoxFileTestSupport.h"
#include "TableStoreTestSupport.h"

namespace qh {
namespace {

using test::EngineTest;

// A forked process running `body`, and the two pipes that let it and the
// test take turns. The child's result is its exit code: 0, or the number
// of the step that failed.
class Child {
 public:
  explicit Child(const std::function<int(Child&)>& body) {
    if (pipe(toChild_) != 0 || pipe(toParent_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(toChild_[1]);
      close(toParent_[0]);
      _exit(body(*this));
    }
    close(toChild_[0]);
    close(toParent_[1]);
  }
  // A child a failed test left stopped is let go on, so that joining it
  // does not wait for ever.
  ~Child() {
    if (pid_ > 0) kill(pid_, SIGCONT);
    Join();
  }
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Lets the other side go on; waits until the other side lets us go on.
  void Tell() {
    const char turn = 1;
    if (write(pid_ == 0 ? toParent_[1] : toChild_[1], &turn, 1) != 1) _exit(90);
  }
  bool Hear() {
    char turn = 0;
    return read(pid_ == 0 ? toChild_[0] : toParent_[0], &turn, 1) == 1;
  }
  int Join() {
    if (pid_ <= 0) return -1;
    // A child still waiting to hear from the test hears that it ends.
    close(toChild_[1]);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(toParent_[0]);
    result_ = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    return result_;
  }

 private:
  pid_t pid_ = -1;
  int toChild_[2] = {-1, -1};
  int toParent_[2] = {-1, -1};
  int result_ = -1;
};

// Adds a record whose field 1 is `text`, opening and closing the table.
ErrorCode AddOne(const char* path, const std::string& text) {
  TableHandle table;
  RecordHandle buffer;
  if (ErrorCode e = TableOpen(path, &table)) return e;
  ErrorCode e = RecordBufferOpen(table, &buffer);
  if (!e) e = FieldPutText(buffer, 1, text.c_str());
  if (!e) e = RecordInsert(table, buffer);
  RecordBufferClose(buffer);
  const ErrorCode closed = TableClose(table);
  return e ? e : closed;
}

class TwoProcessTest : public EngineTest {
 protected:
  void CreateCodes(const std::vector<std::string>& codes) {
    Create("CODES", {"Code"}, {"A10"});
    TableHandle table;
    RecordHandle buffer;
    Open("CODES", &table, &buffer);
    InsertTexts(table, buffer, codes);
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(RecordBufferClose(buffer), 0);
  }
  std::vector<std::string> Codes() {
    TableHandle table;
    RecordHandle buffer;
    EXPECT_EQ(TableOpen("CODES", &table), 0);
    EXPECT_EQ(RecordBufferOpen(table, &buffer), 0);
    std::vector<std::string> codes = Column(table, buffer, 1);
    TableClose(table);
    RecordBufferClose(buffer);
    return codes;
  }
};

TEST_F(TwoProcessTest, AChangingProcessHoldsOthersOffUntilItHasWritten) {
  CreateCodes({"A", "B"});
  Create("OTHER", {"Code"}, {"A10"});
  SetTableLockWait(200);
  Child child([](Child& self) {
    TableHandle table;
    RecordHandle buffer;
    if (TableOpen("CODES", &table) || RecordBufferOpen(table, &buffer)) return 1;
    if (FieldPutText(buffer, 1, "C") || RecordInsert(table, buffer)) return 2;
    self.Tell();  // changed, not yet written
    if (!self.Hear()) return 3;
    if (TableClose(table)) return 4;
    self.Tell();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.Hear());

  const char* names[] = {"Code"};
  const char* types[] = {"A10"};
  EXPECT_EQ(TableEmpty("CODES"), EngineError::TableBusy);
  EXPECT_EQ(TableDelete("CODES"), EngineError::TableBusy);
  EXPECT_EQ(TableCreate("CODES", 1, names, types), EngineError::TableBusy);
  EXPECT_EQ(TableCopy("OTHER", "CODES"), EngineError::TableBusy);
  // Reading goes on, and sees the table as last written.
  TableHandle table;
  RecordHandle buffer;
  Open("CODES", &table, &buffer);
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(FieldPutText(buffer, 1, "D"), 0);
  EXPECT_EQ(RecordInsert(table, buffer), EngineError::TableBusy);
  EXPECT_EQ(RecordGoto(table, 1), 0);
  EXPECT_EQ(RecordDelete(table), EngineError::TableBusy);

  child.Tell();
  ASSERT_TRUE(child.Hear());
  // Now the change goes through, on top of the other process's record.
  ASSERT_EQ(FieldPutText(buffer, 1, "D"), 0);
  ASSERT_EQ(RecordInsert(table, buffer), 0);
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"A", "B", "C", "D"}));
  ASSERT_EQ(TableClose(table), 0);
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"A", "B", "C", "D"}));
}

// Each process had the table open before the other wrote it: the second
// writer loads the first one's table before it changes it, and finds its
// current record again there.
TEST_F(TwoProcessTest, NeitherProcessLosesTheOthersChanges) {
  CreateCodes({"A", "B", "C"});
  Child child([](Child& self) {
    TableHandle table;
    RecordHandle buffer;
    if (TableOpen("CODES", &table) || RecordBufferOpen(table, &buffer)) return 1;
    if (RecordGoto(table, 2)) return 2;  // on B
    self.Tell();
    if (!self.Hear()) return 3;
    if (RecordDelete(table)) return 4;  // the other process has removed A meanwhile
    if (FieldPutText(buffer, 1, "E") || RecordInsert(table, buffer)) return 5;
    if (TableClose(table)) return 6;
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.Hear());
  TableHandle table;
  RecordHandle buffer;
  Open("CODES", &table, &buffer);
  ASSERT_EQ(RecordDelete(table), 0);  // A
  InsertTexts(table, buffer, {"D"});
  ASSERT_EQ(TableClose(table), 0);
  child.Tell();
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"C", "D", "E"}));
}

TEST_F(TwoProcessTest, ARecordTheOtherProcessRemovedIsNotFound) {
  CreateCodes({"A", "B"});
  Child child([](Child& self) {
    TableHandle table;
    if (TableOpen("CODES", &table)) return 1;
    self.Tell();  // on A
    if (!self.Hear()) return 2;
    if (RecordDelete(table) != EngineError::RecordNotFound) return 3;
    // Asked again, the handle does not take the record now in A's place.
    if (RecordDelete(table) != EngineError::RecordNotFound) return 5;
    if (TableClose(table)) return 4;
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.Hear());
  TableHandle table;
  ASSERT_EQ(TableOpen("CODES", &table), 0);
  ASSERT_EQ(RecordDelete(table), 0);
  ASSERT_EQ(TableClose(table), 0);
  child.Tell();
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"B"}));
}

// A classic POSIX record lock (fcntl F_SETLK) on a whole file, as another
// program on this machine or a network file server's other clients take.
bool PosixLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_SETLK, &lock) == 0;
}

// The engine's locks are record locks: a process holding a POSIX lock on
// the lock file keeps changes off (118 after the wait), on the table file
// keeps reading off, and a lock the engine holds keeps the other process's
// POSIX lock off.
TEST_F(TwoProcessTest, LocksExcludeAnotherProcesssPosixRecordLocks) {
  CreateCodes({"A"});
  for (const char* file : {"CODES.LCK", "CODES.DB"}) {
    Child holder([file](Child& self) {
      const int fd = open(file, O_RDWR | O_CREAT, 0644);
      if (fd < 0 || !PosixLock(fd, F_WRLCK)) return 1;
      self.Tell();
      if (!self.Hear()) return 2;
      close(fd);
      return 0;
    });
    ASSERT_TRUE(holder.Started());
    ASSERT_TRUE(holder.Hear());
    SetTableLockWait(100);
    TableHandle table = 0;
    RecordHandle buffer = 0;
    const bool lockFile = std::string(file) == "CODES.LCK";
    if (lockFile) {
      Open("CODES", &table, &buffer);
      ASSERT_EQ(FieldPutText(buffer, 1, "B"), 0);
      EXPECT_EQ(RecordInsert(table, buffer), EngineError::TableBusy);
    } else {
      // Read afresh, not from this process's memory.
      ASSERT_EQ(EngineExit(), 0);
      ASSERT_EQ(EngineInit(), 0);
      EXPECT_EQ(TableOpen("CODES", &table), EngineError::TableBusy);
    }
    holder.Tell();
    ASSERT_EQ(holder.Join(), 0);
    SetTableLockWait(1500);
    if (lockFile) {
      EXPECT_EQ(RecordInsert(table, buffer), 0);
      ASSERT_EQ(TableClose(table), 0);
      ASSERT_EQ(RecordBufferClose(buffer), 0);
    }
  }
  EXPECT_EQ(Codes(), (std::vector<std::string>{"A", "B"}));

  // While this process changes the table, the other's POSIX lock is refused.
  TableHandle table;
  RecordHandle buffer;
  Open("CODES", &table, &buffer);
  InsertTexts(table, buffer, {"C"});
  Child tryer([](Child& self) {
    const int fd = open("CODES.LCK", O_RDWR);
    const bool refused = fd >= 0 && !PosixLock(fd, F_WRLCK);
    if (fd >= 0) close(fd);
    self.Tell();
    return refused ? 0 : 1;
  });
  ASSERT_TRUE(tryer.Started());
  ASSERT_TRUE(tryer.Hear());
  EXPECT_EQ(tryer.Join(), 0);
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);
}

// The other process emptied the table under this one's handles: the change
// that reloads it finds its record gone (89), and neither that handle nor
// another one on the table reads or changes a record that is not there.
TEST_F(TwoProcessTest, ARecordOfATableTheOtherProcessEmptiedIsGone) {
  for (const uint16_t keyFields : {0, 1}) {
    Create("CODES", {"Code"}, {"A10"}, keyFields);
    ASSERT_EQ(AddOne("CODES", "A"), 0);
    ASSERT_EQ(AddOne("CODES", "B"), 0);
    Child child([](Child& self) { return !self.Hear() || TableEmpty("CODES") ? 1 : 0; });
    ASSERT_TRUE(child.Started());
    TableHandle changing, other;
    RecordHandle buffer, otherBuffer;
    Open("CODES", &changing, &buffer);
    Open("CODES", &other, &otherBuffer);
    ASSERT_EQ(RecordGoto(changing, 2), 0);
    ASSERT_EQ(RecordGet(changing, buffer), 0);
    child.Tell();
    ASSERT_EQ(child.Join(), 0);

    ASSERT_EQ(FieldPutText(buffer, 1, "X"), 0);
    EXPECT_EQ(RecordUpdate(changing, buffer), EngineError::RecordNotFound) << keyFields;
    EXPECT_NE(RecordUpdate(changing, buffer), 0);
    EXPECT_NE(RecordDelete(changing), 0);
    EXPECT_EQ(RecordGet(changing, buffer), EngineError::EmptyTable);
    EXPECT_NE(RecordDelete(other), 0);
    EXPECT_NE(RecordUpdate(other, otherBuffer), 0);
    EXPECT_EQ(RecordGet(other, otherBuffer), EngineError::EmptyTable);
    int32_t count = -1;
    ASSERT_EQ(TableRecordCount(other, &count), 0);
    EXPECT_EQ(count, 0);
    // The table goes on: a new record is put in and found.
    InsertTexts(other, otherBuffer, {"C"});
    EXPECT_EQ(RecordDelete(changing), EngineError::RecordNotFound);
    ASSERT_EQ(RecordFirst(changing), 0);
    EXPECT_EQ(CurrentText(changing, buffer), "C");
    for (TableHandle table : {changing, other}) ASSERT_EQ(TableClose(table), 0);
    for (RecordHandle record : {buffer, otherBuffer}) ASSERT_EQ(RecordBufferClose(record), 0);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"C"})) << keyFields;
  }
}

// Reloading the table that the other process wrote puts every handle of
// this process back on its own record, so that an update through one of
// them changes that record and no other. The reload comes with a further
// open of the table or with a change through another handle.
TEST_F(TwoProcessTest, AReloadKeepsEveryHandleOnItsRecord) {
  for (const bool reloadByChange : {false, true}) {
    Create("NAMES", {"Code", "Name"}, {"A4", "A10"}, 1);
    ASSERT_EQ(AddOne("NAMES", "B"), 0);
    ASSERT_EQ(AddOne("NAMES", "D"), 0);
    Child child([](Child& self) {
      if (!self.Hear()) return 1;
      return AddOne("NAMES", "A") || AddOne("NAMES", "C") ? 2 : 0;
    });
    ASSERT_TRUE(child.Started());
    TableHandle held, other;
    RecordHandle heldBuffer, otherBuffer;
    Open("NAMES", &held, &heldBuffer);
    Open("NAMES", &other, &otherBuffer);
    ASSERT_EQ(RecordGoto(held, 2), 0);  // on D
    ASSERT_EQ(RecordGet(held, heldBuffer), 0);
    child.Tell();
    ASSERT_EQ(child.Join(), 0);

    TableHandle third = 0;
    if (reloadByChange) {
      InsertTexts(other, otherBuffer, {"E"});
    } else {
      ASSERT_EQ(TableOpen("NAMES", &third), 0);
    }
    EXPECT_EQ(CurrentText(held, heldBuffer), "D") << reloadByChange;
    ASSERT_EQ(FieldPutText(heldBuffer, 2, "changed"), 0);
    ASSERT_EQ(RecordUpdate(held, heldBuffer), 0);
    ASSERT_EQ(TableClose(held), 0);
    ASSERT_EQ(TableClose(other), 0);
    ASSERT_EQ(RecordBufferClose(otherBuffer), 0);
    if (third) {
      ASSERT_EQ(TableClose(third), 0);
    }
    ASSERT_EQ(EngineExit(), 0);
    ASSERT_EQ(EngineInit(), 0);
    Open("NAMES", &held, &heldBuffer);
    EXPECT_EQ(Column(held, heldBuffer, 1).size(), reloadByChange ? 5u : 4u);
    std::vector<std::string> changed;
    for (ErrorCode e = RecordFirst(held); e == 0; e = RecordNext(held)) {
      char name[11];
      ASSERT_EQ(RecordGet(held, heldBuffer), 0);
      ASSERT_EQ(FieldGetText(heldBuffer, 2, sizeof name, name), 0);
      if (name[0]) changed.push_back(CurrentText(held, heldBuffer));
    }
    EXPECT_EQ(changed, std::vector<std::string>{"D"}) << reloadByChange;
    ASSERT_EQ(TableClose(held), 0);
    ASSERT_EQ(RecordBufferClose(heldBuffer), 0);
  }
}

// A table the other process deleted while this one had it open is not
// brought back by a change here.
TEST_F(TwoProcessTest, ATableTheOtherProcessDeletedStaysDeleted) {
  CreateCodes({"A", "B"});
  Child child([](Child& self) { return !self.Hear() || TableDelete("CODES") ? 1 : 0; });
  ASSERT_TRUE(child.Started());
  TableHandle table;
  RecordHandle buffer;
  Open("CODES", &table, &buffer);
  child.Tell();
  ASSERT_EQ(child.Join(), 0);
  ASSERT_EQ(FieldPutText(buffer, 1, "C"), 0);
  EXPECT_EQ(RecordInsert(table, buffer), EngineError::TableNotFound);
  EXPECT_EQ(RecordDelete(table), EngineError::TableNotFound);
  EXPECT_EQ(TableClose(table), 0);
  bool exists = true;
  ASSERT_EQ(TableExists("CODES", &exists), 0);
  EXPECT_FALSE(exists);
}

// A directory the program may not write (the child gives up root, which
// may write anywhere): its tables are read, every change is refused with
// 124, also when a killed process left its lock file there, and nothing is
// left behind.
TEST_F(TwoProcessTest, AWriteProtectedDirectoryRefusesChangesWith124) {
  namespace fs = std::filesystem;
  fs::create_directory("ro");
  Create("RO\\CODES", {"Code"}, {"A10"});
  TableHandle table;
  RecordHandle buffer;
  Open("RO\\CODES", &table, &buffer);
  InsertTexts(table, buffer, {"A"});
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);
  CreateCodes({"B"});
  fs::permissions(".", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                           fs::perms::group_read | fs::perms::others_read);
  for (const bool lockLeft : {false, true}) {
    if (lockLeft) test::WriteBytes("ro/CODES.LCK", {});
    fs::permissions("ro", fs::perms::owner_write, fs::perm_options::remove);
    Child child([](Child&) {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 1;
      const char* names[] = {"Code"};
      const char* types[] = {"A10"};
      TableHandle table;
      RecordHandle buffer;
      if (TableOpen("RO\\CODES", &table) || RecordBufferOpen(table, &buffer)) return 2;
      if (RecordGet(table, buffer) || FieldPutText(buffer, 1, "C")) return 3;
      if (RecordInsert(table, buffer) != EngineError::WriteProtected) return 4;
      if (RecordUpdate(table, buffer) != EngineError::WriteProtected) return 5;
      if (RecordDelete(table) != EngineError::WriteProtected) return 6;
      if (TableClose(table)) return 7;
      if (TableEmpty("RO\\CODES") != EngineError::WriteProtected) return 8;
      if (TableDelete("RO\\CODES") != EngineError::WriteProtected) return 9;
      if (TableCopy("CODES", "RO\\COPY") != EngineError::WriteProtected) return 10;
      if (TableCreate("RO\\NEW", 1, names, types) != EngineError::WriteProtected) return 11;
      return 0;
    });
    EXPECT_EQ(child.Join(), 0) << (lockLeft ? "with" : "without") << " a lock file left";
    fs::permissions("ro", fs::perms::owner_write, fs::perm_options::add);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator("ro")) {
      files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected = {"CODES.DB"};
    if (lockLeft) expected.push_back("CODES.LCK");
    EXPECT_EQ(files, expected);
  }
}

// A table kept in memory after its close is read again at its next open
// when another process has since written a change into its file in place:
// the file keeps its inode, and for an update also its size, and the
// change may come within the same moment.
TEST_F(TwoProcessTest, AChangeWrittenIntoTheFileIsSeenAtTheNextOpen) {
  std::vector<std::string> codes;
  for (int i = 0; i < 3000; ++i) codes.push_back("C" + std::to_string(i));
  CreateCodes(codes);
  struct stat before;
  ASSERT_EQ(stat("CODES.DB", &before), 0);
  for (int round = 0; round < 6; ++round) {
    EXPECT_EQ(Codes(), codes) << round;
    const std::string changed = "X" + std::to_string(round);
    Child child([round, changed](Child&) {
      TableHandle table;
      RecordHandle buffer;
      if (TableOpen("CODES", &table) || RecordBufferOpen(table, &buffer)) return 1;
      if (RecordGoto(table, 1000 + round) || RecordGet(table, buffer)) return 2;
      if (FieldPutText(buffer, 1, changed.c_str()) || RecordUpdate(table, buffer)) return 3;
      return TableClose(table) ? 4 : 0;
    });
    ASSERT_EQ(child.Join(), 0);
    codes[999 + round] = changed;
    // This process's own change, on top of the other's.
    TableHandle table;
    RecordHandle buffer;
    Open("CODES", &table, &buffer);
    ASSERT_EQ(RecordGoto(table, 2000 + round), 0);
    ASSERT_EQ(FieldPutText(buffer, 1, ("Y" + std::to_string(round)).c_str()), 0);
    ASSERT_EQ(RecordUpdate(table, buffer), 0);
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(RecordBufferClose(buffer), 0);
    codes[1999 + round] = "Y" + std::to_string(round);
  }
  EXPECT_EQ(Codes(), codes);
  struct stat after;
  ASSERT_EQ(stat("CODES.DB", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
}

// A table this process has just created or emptied is kept as written;
// the records another process puts into it before this one opens it are
// there.
TEST_F(TwoProcessTest, ATableJustCreatedOrEmptiedIsReadAsTheOtherProcessFilledIt) {
  for (const bool emptied : {false, true}) {
    if (emptied) {
      CreateCodes({"X", "Y"});
      ASSERT_EQ(TableEmpty("CODES"), 0);
    } else {
      Create("CODES", {"Code"}, {"A10"});
    }
    Child child([](Child&) {
      for (const char* code : {"A", "B", "C"}) {
        if (AddOne("CODES", code)) return 1;
      }
      return 0;
    });
    ASSERT_EQ(child.Join(), 0);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"A", "B", "C"})) << emptied;
  }
}

TEST_F(TwoProcessTest, WritersTakingTurnsLoseNothing) {
  CreateCodes({});
  constexpr int kWriters = 3, kEach = 40;
  std::vector<std::unique_ptr<Child>> children;
  for (int w = 0; w < kWriters; ++w) {
    children.push_back(std::make_unique<Child>([w](Child&) {
      // What is tested is that nothing is lost, not the wait: on a loaded
      // machine the other writers' syncs can outlast the usual 1.5 s.
      SetTableLockWait(60000);
      for (int i = 0; i < kEach; ++i) {
        if (ErrorCode e = AddOne("CODES", std::to_string(w * 1000 + i))) return static_cast<int>(e);
      }
      return 0;
    }));
  }
  for (auto& child : children) EXPECT_EQ(child->Join(), 0);
  std::vector<std::string> codes = Codes();
  ASSERT_EQ(codes.size(), size_t{kWriters * kEach});
  std::sort(codes.begin(), codes.end());
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kEach; ++i) {
      EXPECT_TRUE(std::binary_search(codes.begin(), codes.end(), std::to_string(w * 1000 + i)));
    }
  }
}

// Waits until `writers` writers hold or wait for the lock of CODES: the
// processes of a test may be slow to start on a busy machine.
bool AwaitWriters(int writers) {
  for (int i = 0; i < 60000 && TableLockWriters("CODES.LCK") != writers; ++i) usleep(1000);
  return TableLockWriters("CODES.LCK") == writers;
}

// A forked writer that, once told, adds one record with the given text,
// waiting as long as it takes; its result is the engine's error.
std::unique_ptr<Child> WriterOf(const std::string& text) {
  return std::make_unique<Child>([text](Child& self) {
    if (!self.Hear()) return 1;
    SetTableLockWait(60000);
    return static_cast<int>(AddOne("CODES", text));
  });
}

// Writers waiting for the lock get it in the order they came, and before
// the holder when it lets the lock go and asks again at once; the last one
// to leave removes the lock file.
TEST_F(TwoProcessTest, WaitingWritersAreServedInTheOrderTheyCame) {
  CreateCodes({});
  SetTableLockWait(60000);
  // Forked before this process changes the table, which they would
  // otherwise inherit with its lock.
  std::vector<std::unique_ptr<Child>> writers;
  for (const char* text : {"W1", "W2", "W3"}) writers.push_back(WriterOf(text));
  TableHandle table;
  RecordHandle buffer;
  Open("CODES", &table, &buffer);
  InsertTexts(table, buffer, {"P1"});
  for (size_t w = 0; w < writers.size(); ++w) {
    ASSERT_TRUE(writers[w]->Started());
    writers[w]->Tell();
    ASSERT_TRUE(AwaitWriters(static_cast<int>(w) + 2)) << w;
  }
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);
  ASSERT_EQ(AddOne("CODES", "P2"), 0);
  for (auto& writer : writers) EXPECT_EQ(writer->Join(), 0);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"P1", "W1", "W2", "W3", "P2"}));
  EXPECT_FALSE(std::filesystem::exists("CODES.LCK"));
}

// A waiting writer that is killed leaves its place in the queue with its
// process; one that is stopped is passed over once the lock lies free, and
// has its turn when it goes on. Neither holds up the writer behind it.
TEST_F(TwoProcessTest, AWaiterThatDiesOrStopsHoldsNoOneUp) {
  CreateCodes({});
  for (const int signal : {SIGKILL, SIGSTOP}) {
    const bool killed = signal == SIGKILL;
    std::unique_ptr<Child> stuck = WriterOf("S"), next = WriterOf("N");
    TableHandle table;
    RecordHandle buffer;
    Open("CODES", &table, &buffer);
    InsertTexts(table, buffer, {"P"});
    stuck->Tell();
    ASSERT_TRUE(AwaitWriters(2));
    next->Tell();
    ASSERT_TRUE(AwaitWriters(3));
    ASSERT_EQ(kill(stuck->Pid(), signal), 0);
    if (killed) {
      EXPECT_TRUE(AwaitWriters(2));
    }
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(RecordBufferClose(buffer), 0);
    EXPECT_EQ(next->Join(), 0) << signal;
    if (!killed) {
      ASSERT_EQ(kill(stuck->Pid(), SIGCONT), 0);
    }
    EXPECT_EQ(stuck->Join(), killed ? 100 : 0) << signal;
    EXPECT_FALSE(std::filesystem::exists("CODES.LCK")) << signal;
  }
  EXPECT_EQ(Codes(), (std::vector<std::string>{"P", "N", "P", "N", "S"}));
}

}  // namespace
}  // namespace qh
