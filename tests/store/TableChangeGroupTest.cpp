// Changes over several tables written back all or none. The group's
// bookkeeping (what joins, what a failed or missing Commit gives up), and
// the commit interrupted at every step that changes the disk: by a kill,
// and by a disk that fills from that step on. After each, one of the
// tables is opened (its recovery finishes or drops the whole group), and
// pxlib reads every table: all old or all new, never a mix, and nothing
// left beside the tables.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>

#include "store/CrashTestSupport.h"
#include "store/ParadoxFileTestSupport.h"
#include "store/TableChangeGroup.h"
#include "store/TableStoreTestSupport.h"

namespace qh {
namespace {

using test::EngineTest;

// The tables of a change: a large one changed in place under its journal
// and a small one written whole, keyed and unkeyed.
struct GroupTable {
  const char* name;
  uint16_t keyFields;
  int records;
};

constexpr GroupTable kLines{"SALECNTC", 0, 3000};
constexpr GroupTable kList{"SALENAME", 1, 20};
constexpr GroupTable kWork{"SALEWORK", 1, 2000};
constexpr GroupTable kWorkList{"SALEWNAM", 0, 12};

std::string Code(int i) {
  char code[21];
  std::snprintf(code, sizeof code, "XS%08d", i);
  return code;
}

void PutRecord(RecordHandle buffer, const std::string& code, double amount) {
  ASSERT_EQ(RecordBufferClear(buffer), 0);
  ASSERT_EQ(FieldPutText(buffer, 1, code.c_str()), 0);
  ASSERT_EQ(FieldPutNumber(buffer, 2, amount), 0);
}

// A change as a contract task makes one: records removed from the middle,
// others put in (between existing keys on a keyed table), one changed.
void ChangeTable(TableHandle table, RecordHandle buffer, const GroupTable& spec) {
  const int middle = spec.records / 2;
  const int removed = spec.records > 100 ? 16 : 1;
  ASSERT_EQ(RecordGoto(table, middle), 0);
  for (int i = 0; i < removed; ++i) ASSERT_EQ(RecordDelete(table), 0);
  for (int i = 0; i < removed + 1; ++i) {
    PutRecord(buffer, Code(2 * (middle + i) + 1), -i);
    ASSERT_EQ(RecordInsert(table, buffer), 0);
  }
  ASSERT_EQ(RecordGoto(table, 1), 0);
  ASSERT_EQ(RecordGet(table, buffer), 0);
  ASSERT_EQ(FieldPutNumber(buffer, 2, 12345.5), 0);
  ASSERT_EQ(RecordUpdate(table, buffer), 0);
}

// Every file of a directory, by name.
using Snapshot = std::map<std::string, std::vector<uint8_t>>;

Snapshot TakeSnapshot(const std::filesystem::path& directory) {
  Snapshot files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    files[entry.path().filename().string()] = test::ReadBytes(entry.path().string());
  }
  return files;
}

// A snapshot less the lock files, which lockers make and remove.
Snapshot WithoutLocks(Snapshot files) {
  std::erase_if(files, [](const auto& file) { return file.first.ends_with(".LCK"); });
  return files;
}

void PutSnapshot(const std::filesystem::path& directory, const Snapshot& files) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::filesystem::remove(entry.path());
  }
  for (const auto& [name, bytes] : files) test::WriteBytes((directory / name).string(), bytes);
}

class TableChangeGroupTest : public EngineTest {
 protected:
  void CreateTables(const std::vector<GroupTable>& tables) {
    for (const GroupTable& spec : tables) {
      Create(spec.name, {"Code", "Amount"}, {"A20", "N"}, spec.keyFields);
      TableHandle table;
      RecordHandle buffer;
      Open(spec.name, &table, &buffer);
      for (int i = 0; i < spec.records; ++i) {
        PutRecord(buffer, Code(2 * i), i);
        ASSERT_EQ(RecordInsert(table, buffer), 0);
      }
      ASSERT_EQ(TableClose(table), 0);
      ASSERT_EQ(RecordBufferClose(buffer), 0);
    }
    RestartEngine();
  }

  static void RestartEngine() {
    ASSERT_EQ(EngineExit(), 0);
    ASSERT_EQ(EngineInit(), 0);
  }

  // Opens every table, joins it to the group and changes it; with
  // `close`, closes the tables before the commit.
  static ErrorCode ChangeInGroup(TableChangeGroup& group, const std::vector<GroupTable>& tables,
                                 bool close) {
    for (const GroupTable& spec : tables) {
      TableHandle table = 0;
      RecordHandle buffer = 0;
      if (ErrorCode e = TableOpen(spec.name, &table)) return e;
      if (ErrorCode e = RecordBufferOpen(table, &buffer)) return e;
      if (ErrorCode e = group.Join(table)) return e;
      ChangeTable(table, buffer, spec);
      if (::testing::Test::HasFailure()) return 1;
      if (close) {
        if (ErrorCode e = TableClose(table)) return e;
        if (ErrorCode e = RecordBufferClose(buffer)) return e;
      }
    }
    return 0;
  }

  // Changes every table in the group, or with `empty` empties them all.
  static ErrorCode ChangeOrEmpty(TableChangeGroup& group, const std::vector<GroupTable>& tables,
                                 bool close, bool empty) {
    if (!empty) return ChangeInGroup(group, tables, close);
    for (const GroupTable& spec : tables) {
      if (ErrorCode e = group.Empty(spec.name)) return e;
    }
    return 0;
  }

  // The records of every table as pxlib reads them from its file.
  std::vector<std::vector<uint8_t>> PxlibRecords(const std::vector<GroupTable>& tables) const {
    std::vector<std::vector<uint8_t>> records;
    for (const GroupTable& spec : tables) {
      const test::PxlibTable read =
          test::ReadWithPxlib((directory_ / (std::string(spec.name) + ".DB")).string());
      records.push_back(read.opened ? read.records : std::vector<uint8_t>{1});
    }
    return records;
  }

  // Only the tables' own files are left (lock files of a killed writer
  // are harmless).
  void ExpectOnlyTableFiles() const {
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      const std::string extension = entry.path().extension().string();
      EXPECT_TRUE(extension == ".DB" || extension == ".PX" || extension == ".LCK")
          << "left behind: " << entry.path().filename();
    }
  }

  void RunFaultSweep(const std::vector<GroupTable>& tables, test::Fault fault, bool empty = false);
};

TEST_F(TableChangeGroupTest, CommitWritesEveryJoinedTable) {
  CreateTables({kLines, kList});
  const auto before = PxlibRecords({kLines, kList});
  {
    TableChangeGroup group;
    ASSERT_EQ(ChangeInGroup(group, {kLines, kList}, true), 0);
    // Closing a joined table writes nothing yet.
    EXPECT_TRUE(PxlibRecords({kLines, kList}) == before);
    ASSERT_EQ(group.Commit(), 0);
  }
  const auto after = PxlibRecords({kLines, kList});
  EXPECT_FALSE(after[0] == before[0]);
  EXPECT_FALSE(after[1] == before[1]);
  ExpectOnlyTableFiles();
  // A fresh engine reads what pxlib reads.
  RestartEngine();
  TableHandle table;
  RecordHandle buffer;
  Open(kList.name, &table, &buffer);
  EXPECT_EQ(Column(table, buffer, 1).size(), static_cast<size_t>(kList.records + 1));
  ASSERT_EQ(TableClose(table), 0);
}

TEST_F(TableChangeGroupTest, WithoutCommitTheChangesAreGivenUpAndHandlesStayUsable) {
  CreateTables({kLines, kList});
  const auto before = PxlibRecords({kLines, kList});
  TableHandle list;
  RecordHandle buffer;
  Open(kList.name, &list, &buffer);
  const std::vector<std::string> codes = Column(list, buffer, 1);
  {
    TableChangeGroup group;
    ASSERT_EQ(ChangeInGroup(group, {kLines}, true), 0);
    ASSERT_EQ(group.Join(list), 0);
    ChangeTable(list, buffer, kList);
    EXPECT_NE(Column(list, buffer, 1), codes);
  }
  EXPECT_TRUE(PxlibRecords({kLines, kList}) == before);
  // The open handle reads the table as its file holds it, and an ordinary
  // change through it is written at its close again.
  EXPECT_EQ(Column(list, buffer, 1), codes);
  PutRecord(buffer, "XS99999999", 1);
  ASSERT_EQ(RecordInsert(list, buffer), 0);
  ASSERT_EQ(TableClose(list), 0);
  EXPECT_FALSE(PxlibRecords({kList})[0] == before[1]);
  ExpectOnlyTableFiles();
}

TEST_F(TableChangeGroupTest, JoinRefusesWhatItCannotTake) {
  CreateTables({kList, kWorkList});
  TableHandle list, other;
  ASSERT_EQ(TableOpen(kList.name, &list), 0);
  ASSERT_EQ(TableOpen(kWorkList.name, &other), 0);
  TableChangeGroup group, second;
  EXPECT_EQ(group.Join(0), EngineError::InvalidTableHandle);
  ASSERT_EQ(group.Join(list), 0);
  EXPECT_EQ(group.Join(list), 0);
  EXPECT_EQ(second.Join(list), EngineError::InvalidParameter);
  // A joined table is in use: it cannot be emptied or deleted meanwhile.
  ASSERT_EQ(TableClose(list), 0);
  EXPECT_EQ(TableEmpty(kList.name), EngineError::TableIsOpen);
  ASSERT_EQ(group.Commit(), 0);
  EXPECT_EQ(group.Join(other), EngineError::InvalidParameter);
  EXPECT_EQ(group.Commit(), EngineError::InvalidParameter);
  ASSERT_EQ(TableClose(other), 0);
}

// Emptying in a group reads as empty at once in this process, writes
// nothing before the Commit, and without a Commit leaves the table whole.
TEST_F(TableChangeGroupTest, AnEmptiedTableWaitsForTheCommitAndKeepsItsStructure) {
  CreateTables({kWork, kWorkList});
  const auto before = PxlibRecords({kWork, kWorkList});
  auto countOf = [](const char* name) {
    TableHandle table = 0;
    int32_t count = -1;
    EXPECT_EQ(TableOpen(name, &table), 0) << name;
    EXPECT_EQ(TableRecordCount(table, &count), 0) << name;
    EXPECT_EQ(TableClose(table), 0) << name;
    return count;
  };
  {
    TableChangeGroup group;
    ASSERT_EQ(group.Empty(kWork.name), 0);
    EXPECT_EQ(countOf(kWork.name), 0);
    EXPECT_TRUE(PxlibRecords({kWork, kWorkList}) == before);
  }
  EXPECT_EQ(countOf(kWork.name), kWork.records);
  EXPECT_TRUE(PxlibRecords({kWork, kWorkList}) == before);

  {
    TableChangeGroup group;
    ASSERT_EQ(group.Empty(kWork.name), 0);
    ASSERT_EQ(group.Empty(kWorkList.name), 0);
    ASSERT_EQ(group.Commit(), 0);
  }
  ExpectOnlyTableFiles();
  RestartEngine();
  for (const GroupTable& spec : {kWork, kWorkList}) {
    const test::PxlibTable read =
        test::ReadWithPxlib((directory_ / (std::string(spec.name) + ".DB")).string());
    ASSERT_TRUE(read.opened) << spec.name;
    EXPECT_TRUE(read.records.empty()) << spec.name;
    EXPECT_EQ(countOf(spec.name), 0);
  }
  // The keyed table is still keyed: a record goes to its key's place.
  TableHandle table;
  RecordHandle buffer;
  Open(kWork.name, &table, &buffer);
  for (const char* code : {"XS2", "XS1"}) {
    PutRecord(buffer, code, 1);
    ASSERT_EQ(RecordInsert(table, buffer), 0);
  }
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"XS1", "XS2"}));
  ASSERT_EQ(TableClose(table), 0);
}

TEST_F(TableChangeGroupTest, EmptyRefusesWhatItCannotTake) {
  CreateTables({kList, kWorkList});
  TableHandle open;
  ASSERT_EQ(TableOpen(kWorkList.name, &open), 0);
  TableChangeGroup group, second;
  EXPECT_EQ(group.Empty(kWorkList.name), EngineError::TableIsOpen);
  EXPECT_EQ(group.Empty("NOTABLE"), EngineError::TableNotFound);
  ASSERT_EQ(group.Empty(kList.name), 0);
  EXPECT_EQ(group.Empty(kList.name), EngineError::TableIsOpen);
  EXPECT_EQ(second.Empty(kList.name), EngineError::TableIsOpen);
  EXPECT_EQ(TableEmpty(kList.name), EngineError::TableIsOpen);
  ASSERT_EQ(group.Commit(), 0);
  EXPECT_EQ(group.Empty(kList.name), EngineError::InvalidParameter);
  ASSERT_EQ(TableClose(open), 0);
}

// A disk that fills while the second table's write is prepared: 41, and
// both tables' files exactly as they were.
TEST_F(TableChangeGroupTest, ADiskThatFillsBeforeTheCommitLeavesEveryTableAsItWas) {
  CreateTables({kList, kLines});
  const Snapshot before = TakeSnapshot(directory_);
  TableChangeGroup group;
  ASSERT_EQ(ChangeInGroup(group, {kList, kLines}, true), 0);
  ErrorCode committed;
  {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 16 * 1024;  // the list fits, the lines' table does not
    setrlimit(RLIMIT_FSIZE, &limit);
    committed = group.Commit();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_EQ(committed, EngineError::DiskFull);
  EXPECT_TRUE(WithoutLocks(TakeSnapshot(directory_)) == before);
}

// The writer killed once the group's record is in place, before any table
// is finished, and then the record or the journal of the table changed in
// place damaged: no member is finished or dropped, every file stays as it
// is and the tables report the damage.
std::filesystem::path g_directory;

void KillOnceTheRecordIsIn() {
  for (const auto& entry : std::filesystem::directory_iterator(g_directory)) {
    if (entry.path().extension() == ".GRP") raise(SIGKILL);
  }
}

void FlipByte(const std::string& path, size_t at) {
  std::vector<uint8_t> bytes = test::ReadBytes(path);
  ASSERT_LT(at, bytes.size());
  bytes[at] ^= 1;
  test::WriteBytes(path, bytes);
}

TEST_F(TableChangeGroupTest, ADamagedRecordOrJournalLeavesEveryTableAsItIs) {
  struct Case {
    const char* name;
    bool journal;  // the lines' journal damaged in its prefix, else the record
  } cases[] = {{"Record", false}, {"LinesJournalPrefix", true}};
  CreateTables({kLines, kList});
  g_directory = directory_;
  const Snapshot old = TakeSnapshot(directory_);
  for (const Case& c : cases) {
    ASSERT_EQ(EngineExit(), 0);
    PutSnapshot(directory_, old);
    const test::FaultedWrite run = test::WriteWithFaultAtStep(1 << 20, test::Fault::Kill, [] {
      TableChangeGroup group;
      if (EngineInit() != 0 || ChangeInGroup(group, {kLines, kList}, true) != 0) return 1;
      SetTableWriteStepHook(KillOnceTheRecordIsIn);
      return static_cast<int>(group.Commit());
    });
    ASSERT_TRUE(run.killed) << c.name;
    ASSERT_EQ(EngineInit(), 0);
    std::string record;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      if (entry.path().extension() == ".GRP") record = entry.path().string();
    }
    ASSERT_FALSE(record.empty()) << c.name;
    if (c.journal) {
      FlipByte((directory_ / "SALECNTC.DB.jnl").string(), 40);
    } else {
      FlipByte(record, test::ReadBytes(record).size() / 2);
    }
    const Snapshot before = TakeSnapshot(directory_);
    for (const GroupTable& spec : {kList, kLines}) {
      EXPECT_EQ(RecoverTableFiles((directory_ / (std::string(spec.name) + ".DB")).string()),
                EngineError::TableCorrupt)
          << c.name << " " << spec.name;
    }
    TableHandle table;
    EXPECT_EQ(TableOpen(kLines.name, &table), EngineError::TableCorrupt) << c.name;
    EXPECT_TRUE(WithoutLocks(TakeSnapshot(directory_)) == WithoutLocks(before)) << c.name;
  }
}

void TableChangeGroupTest::RunFaultSweep(const std::vector<GroupTable>& tables, test::Fault fault,
                                         bool empty) {
  CreateTables(tables);
  const Snapshot old = TakeSnapshot(directory_);
  const auto oldRecords = PxlibRecords(tables);
  {
    TableChangeGroup group;
    ASSERT_EQ(ChangeOrEmpty(group, tables, true, empty), 0);
    ASSERT_EQ(group.Commit(), 0);
  }
  const auto newRecords = PxlibRecords(tables);
  for (size_t i = 0; i < tables.size(); ++i) ASSERT_FALSE(oldRecords[i] == newRecords[i]);

  int oldSeen = 0, newSeen = 0;
  for (int step = 1;; ++step) {
    ASSERT_LT(step, 1000) << "the commit never completed";
    ASSERT_EQ(EngineExit(), 0);
    PutSnapshot(directory_, old);
    const test::FaultedWrite run = test::WriteWithFaultAtStep(step, fault, [&] {
      TableChangeGroup group;
      if (EngineInit() != 0 || ChangeOrEmpty(group, tables, step % 2 == 0, empty) != 0) return 1;
      SetTableWriteStepHook(test::FaultAtChosenStep);
      return static_cast<int>(group.Commit());
    });
    ASSERT_EQ(EngineInit(), 0);
    // Opening any one table finishes or drops the whole group.
    TableHandle table;
    ASSERT_EQ(TableOpen(tables[static_cast<size_t>(step) % tables.size()].name, &table), 0);
    ASSERT_EQ(TableClose(table), 0);
    const auto records = PxlibRecords(tables);
    const bool allOld = records == oldRecords, allNew = records == newRecords;
    ASSERT_TRUE(allOld || allNew) << "half written, fault before step " << step;
    // What the others left of a group that never committed goes at their
    // own recovery, as at start-up.
    for (const GroupTable& spec : tables) {
      ASSERT_EQ(RecoverTableFiles((directory_ / (std::string(spec.name) + ".DB")).string()), 0);
    }
    ASSERT_EQ(RecoverTableGroups(directory_.string()), 0);
    ASSERT_TRUE(PxlibRecords(tables) == records);
    ExpectOnlyTableFiles();
    ASSERT_FALSE(HasFailure()) << "fault before step " << step;
    if (!run.killed) {
      // A commit that ended reports what it left: made, or the full disk
      // with every table as it was.
      ASSERT_TRUE(run.result == 0 || run.result == EngineError::DiskFull) << run.result;
      EXPECT_EQ(allNew, run.result == 0) << "fault before step " << step;
    }
    oldSeen += allOld;
    newSeen += allNew;
    if (!run.reached) break;
  }
  std::printf("%d faults: every table old after %d, every table new after %d\n",
              oldSeen + newSeen - 1, oldSeen, newSeen - 1);
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 1);
}

TEST_F(TableChangeGroupTest, TwoTablesKilledAtEveryStepAreAllOldOrAllNew) {
  RunFaultSweep({kLines, kList}, test::Fault::Kill);
}

TEST_F(TableChangeGroupTest, FourTablesKilledAtEveryStepAreAllOldOrAllNew) {
  RunFaultSweep({kLines, kList, kWork, kWorkList}, test::Fault::Kill);
}

TEST_F(TableChangeGroupTest, FourTablesOnADiskThatFillsAtAnyStepAreAllOldOrAllNew) {
  RunFaultSweep({kLines, kList, kWork, kWorkList}, test::Fault::DiskFull);
}

TEST_F(TableChangeGroupTest, FourTablesEmptiedAndKilledAtEveryStepAreAllOldOrAllEmpty) {
  RunFaultSweep({kLines, kList, kWork, kWorkList}, test::Fault::Kill, true);
}

}  // namespace
}  // namespace qh
