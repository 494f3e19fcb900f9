// A disk that fills up while a change is written back. The room a change
// needs is taken before it is committed, so TableClose gives 41, the
// table's files stay exactly as they were, nothing is left beside them,
// and the change is given up (the next open reads the table as it was).
// Once its journal has committed, the change is made: the close succeeds,
// every reader sees the new table, and the first recovery that can write
// finishes it. A file size limit makes the writes fail as a full disk
// would.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "ParadoxFileTestSupport.h"
#include "TableStoreTestSupport.h"

namespace qh {
namespace {

using test::EngineTest;
using test::FileSizeLimit;

// 28-byte records, 73 to a 2 KiB block: 30 000 records take 411 blocks.
constexpr int kRecords = 30000;

struct DiskFullCase {
  const char* name;
  uint16_t keyFields;
  int records;
  // The change, made through the open table, and the limit on file sizes
  // from the size of the .DB before it.
  std::function<void(TableHandle, RecordHandle)> change;
  std::function<rlim_t(size_t)> limit;
  bool committed;  // the disk fills after the journal committed
};

void PrintTo(const DiskFullCase& c, std::ostream* os) {
  *os << c.name;
}

void SetAmount(TableHandle table, RecordHandle buffer, int32_t number, double amount) {
  ASSERT_EQ(RecordGoto(table, number), 0);
  ASSERT_EQ(RecordGet(table, buffer), 0);
  ASSERT_EQ(FieldPutNumber(buffer, 2, amount), 0);
  ASSERT_EQ(RecordUpdate(table, buffer), 0);
}

class DiskFull : public EngineTest, public ::testing::WithParamInterface<DiskFullCase> {
 protected:
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The amounts of every record, through a fresh start of the engine.
  std::vector<double> Amounts() {
    EXPECT_EQ(EngineExit(), 0);
    EXPECT_EQ(EngineInit(), 0);
    TableHandle table;
    RecordHandle buffer;
    std::vector<double> amounts;
    EXPECT_EQ(TableOpen("LINES", &table), 0);
    EXPECT_EQ(RecordBufferOpen(table, &buffer), 0);
    for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) {
      double amount = 0;
      EXPECT_EQ(RecordGet(table, buffer), 0);
      EXPECT_EQ(FieldGetNumber(buffer, 2, &amount), 0);
      amounts.push_back(amount);
    }
    EXPECT_EQ(TableClose(table), 0);
    EXPECT_EQ(RecordBufferClose(buffer), 0);
    return amounts;
  }
};

TEST_P(DiskFull, BeforeTheCommitLeavesTheTableAsItWasAfterItTheChangeIsMade) {
  const DiskFullCase& c = GetParam();
  Create("LINES", {"Code", "Amount"}, {"A20", "N"}, c.keyFields);
  TableHandle table;
  RecordHandle buffer;
  Open("LINES", &table, &buffer);
  for (int i = 0; i < c.records; ++i) {
    char code[21];
    std::snprintf(code, sizeof code, "XS%08d", i * 2);
    ASSERT_EQ(FieldPutText(buffer, 1, code), 0);
    ASSERT_EQ(FieldPutNumber(buffer, 2, i), 0);
    ASSERT_EQ(RecordInsert(table, buffer), 0);
  }
  ASSERT_EQ(TableClose(table), 0);
  const std::vector<std::string> files = Names();
  const std::vector<uint8_t> db = test::ReadBytes("LINES.DB");
  const std::vector<uint8_t> px =
      c.keyFields ? test::ReadBytes("LINES.PX") : std::vector<uint8_t>();
  const std::vector<double> before = Amounts();

  // The change as the table must hold it when it is made.
  Open("LINES", &table, &buffer);
  c.change(table, buffer);
  std::vector<double> after;
  for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) {
    double amount = 0;
    ASSERT_EQ(RecordGet(table, buffer), 0);
    ASSERT_EQ(FieldGetNumber(buffer, 2, &amount), 0);
    after.push_back(amount);
  }
  ErrorCode closed;
  {
    FileSizeLimit limit(c.limit(db.size()));
    closed = TableClose(table);
    ASSERT_EQ(RecordBufferClose(buffer), 0);
    if (c.committed) {
      // Every reader sees the change while it cannot yet be finished.
      ASSERT_EQ(closed, 0);
      EXPECT_TRUE(Amounts() == after);
    }
  }
  if (!c.committed) {
    EXPECT_EQ(closed, EngineError::DiskFull);
    EXPECT_EQ(Names(), files);
    EXPECT_TRUE(test::ReadBytes("LINES.DB") == db);
    if (c.keyFields) {
      EXPECT_TRUE(test::ReadBytes("LINES.PX") == px);
    }
  }
  EXPECT_TRUE(Amounts() == (c.committed ? after : before));
  EXPECT_EQ(Names(), files);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, DiskFull,
    ::testing::Values(DiskFullCase{"NewIndexBesideTheTable", 1, kRecords,
                                   [](auto t, auto b) { SetAmount(t, b, 15000, -1); },
                                   [](size_t) { return rlim_t{4096}; }, false},
                      DiskFullCase{"BlocksPastTheTablesEnd", 0, kRecords,
                                   [](auto t, auto b) {
                                     for (int i = 0; i < 400; ++i) {
                                       ASSERT_EQ(FieldPutNumber(b, 2, -i), 0);
                                       ASSERT_EQ(RecordInsert(t, b), 0);
                                     }
                                   },
                                   [](size_t db) { return rlim_t{db + 4096}; }, false},
                      DiskFullCase{"Journal", 0, kRecords,
                                   [](auto t, auto b) {
                                     for (int i = 0; i < 60; ++i)
                                       SetAmount(t, b, 1 + i * 73 * 5, -i);
                                   },
                                   [](size_t) { return rlim_t{64 * 1024}; }, false},
                      DiskFullCase{"WholeTable", 0, 300,
                                   [](auto t, auto b) {
                                     for (int i = 0; i < 300; ++i) SetAmount(t, b, 1 + i, -i);
                                   },
                                   [](size_t db) { return rlim_t{db - 4096}; }, false},
                      // The room the change needs in the table is taken before
                      // its journal commits: a write that would reach past
                      // the limit stops there.
                      DiskFullCase{"IntoTheTablePastTheLimit", 0, kRecords,
                                   [](auto t, auto b) { SetAmount(t, b, 29000, -1); },
                                   [](size_t) { return rlim_t{256 * 1024}; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qh
