// Two instances of the program on one installation: a process that is
// changing a table holds the others' changes off (118) until it has written
// the table, readers are never held up, and no process loses another's
// changes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  ~Child() { Join(); }
  bool Started() const { return pid_ > 0; }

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
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(toChild_[1]);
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

TEST_F(TwoProcessTest, WritersTakingTurnsLoseNothing) {
  CreateCodes({});
  constexpr int kWriters = 3, kEach = 40;
  std::vector<std::unique_ptr<Child>> children;
  for (int w = 0; w < kWriters; ++w) {
    children.push_back(std::make_unique<Child>([w](Child&) {
      for (int i = 0; i < kEach; ++i) {
        if (AddOne("CODES", std::to_string(w * 1000 + i))) return 1;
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

}  // namespace
}  // namespace qh
