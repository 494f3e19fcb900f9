// Backup, cleanup and restore of the contracts in force through the built
// program in a demo installation: the backup holds exactly the lines of its
// date range, a cleanup empties the four contract tables, a restore brings
// the contracts back so that they can be picked again and never doubles
// one, and no backup is written over, nor read from, a table of the
// installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "ContractTablesSupport.h"

namespace qh {
namespace {

using namespace test;
namespace F = ContractField;

const std::string kQuit = "Esc\n";

// "5.数据维护" / "1.销售合同备份" of the range typed as YYYYMMDD, confirmed
// with Esc and y.
std::string BackupKeys(const std::string& name, const std::string& from, const std::string& to) {
  return "5\n1\ntext " + name + "\nEnter\ntext " + from + "\nEnter\ntext " + to + "\nEsc\ny\n";
}
std::string RestoreKeys(const std::string& name) {
  return "5\n2\ntext " + name + "\nEnter\n";
}
const std::string kCleanup = "5\n3\ny\n";

// A line's signing date (MM/DD/YYYY) as YYYYMMDD, to compare ranges.
std::string DateKey(const Row& line) {
  const std::string& date = FieldOf(line, F::SignDate);
  return date.substr(6, 4) + date.substr(0, 2) + date.substr(3, 2);
}

class MaintenanceTest : public ContractTablesTest {
 protected:
  void SetUp() override {
    ContractTablesTest::SetUp();
    MakeDemo();
    fs::create_directories(install_ / "BAK");
  }
  Rows Backup(const char* name) const { return ReadTable(install_ / "BAK" / name); }
  Rows InRange(const std::string& from, const std::string& to) const {
    Rows lines;
    for (const Row& line : TableRows("SALEWORK")) {
      if (from <= DateKey(line) && DateKey(line) <= to) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(MaintenanceTest, ABackupHoldsExactlyTheLinesOfItsRange) {
  const Rows expected = InRange("20250101", "20251231");
  ASSERT_FALSE(expected.empty());
  ASSERT_LT(expected.size(), TableRows("SALEWORK").size());
  const std::string work = Bytes("SALEWORK");
  ExpectRan(
      RunScript("5\n1\ndump range\ntext BAK/Y2025\nEnter\ntext 20250101\nEnter\n"
                "text 20251231\nEsc\ndump confirm\ny\ndump done\nEnter\n" +
                kQuit));
  const auto range = Dump("range");
  EXPECT_TRUE(ShowsText(range, U8(u8"请输入备份文件的名称")));
  EXPECT_TRUE(ShowsText(range, U8(u8"签定时间")));
  EXPECT_TRUE(ShowsText(Dump("confirm"), U8(u8"是否确认编辑完成[y/n] ?")));
  EXPECT_TRUE(ShowsText(Dump("done"), U8(u8"备份数据库已完成")));
  EXPECT_EQ(Backup("Y2025"), expected);
  EXPECT_TRUE(Bytes("SALEWORK") == work);
}

TEST_F(MaintenanceTest, AnEmptyRangeGivesAnEmptyBackupAndTheCompletionBox) {
  ExpectRan(
      RunScript(BackupKeys("BAK/NONE", "20260101", "20251231") + "dump done\nEnter\n" + kQuit));
  EXPECT_TRUE(ShowsText(Dump("done"), U8(u8"备份数据库已完成")));
  EXPECT_TRUE(Backup("NONE").empty());
}

TEST_F(MaintenanceTest, AnImpossibleDateShowsTheEnginesErrorAndWritesNothing) {
  // The date field takes 29 February 1900 (every fourth year is a leap year
  // there); the engine does not.
  ExpectRan(
      RunScript("5\n1\ntext BAK/BAD\nEnter\ntext 19000229\nEsc\ny\ndump error\nEnter\n" + kQuit));
  EXPECT_EQ(ErrorShown(Dump("error")), "73");
  EXPECT_FALSE(fs::exists(install_ / "BAK" / "BAD.DB"));
}

// A target that is a table of the installation is refused before anything
// is written; so is restoring from the work table itself.
struct Refused {
  const char* name;
  std::string keys;
};

const Refused kRefused[] = {
    {"BackupOverTheWorkTable", BackupKeys("DATA/SALEWORK", "20250101", "20251231")},
    {"BackupOverTheContractList", BackupKeys("DATA/SALENAME", "20250101", "20251231")},
    {"BackupOverConfig", BackupKeys("CONFIG", "20250101", "20251231")},
    {"BackupOverTheScratchTable", BackupKeys("SALETEMP", "20250101", "20251231")},
    {"RestoreFromTheWorkTable", RestoreKeys("DATA/SALEWORK")},
};

void PrintTo(const Refused& refused, std::ostream* out) {
  *out << refused.name;
}

class RefusedTest : public MaintenanceTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedTest, WithInvalidTableName) {
  const auto tables = FourTables();
  const std::string config = ReadFile(install_ / "CONFIG.DB");
  ExpectRan(RunScript(GetParam().keys + "dump error\nEnter\ndump menu\n" + kQuit));
  EXPECT_EQ(ErrorShown(Dump("error")), "99");
  EXPECT_EQ(ErrorShown(Dump("menu")), "");
  ExpectFourTablesAsBefore(tables);
  EXPECT_TRUE(ReadFile(install_ / "CONFIG.DB") == config);
}

INSTANTIATE_TEST_SUITE_P(Maintenance, RefusedTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MaintenanceTest, RestoringAMissingTableIsNotFound) {
  const auto tables = FourTables();
  ExpectRan(RunScript(RestoreKeys("BAK/NOTHERE") + "dump error\nEnter\n" + kQuit));
  EXPECT_EQ(ErrorShown(Dump("error")), "120");
  ExpectFourTablesAsBefore(tables);
}

TEST_F(MaintenanceTest, CleanupEmptiesTheFourTablesAndNDeclines) {
  const auto tables = FourTables();
  ExpectRan(RunScript("5\n3\ndump ask\nx\nn\n" + kQuit));
  EXPECT_TRUE(ShowsText(Dump("ask"), U8(u8"是否决定清理[y/n] ?")));
  ExpectFourTablesAsBefore(tables);

  ExpectRan(RunScript(kCleanup + "dump done\nEnter\n" + kQuit));
  EXPECT_TRUE(ShowsText(Dump("done"), U8(u8"清理数据库已完成")));
  for (const char* table : {"SALECNTC", "SALENAME", "SALEWORK", "SALEWNAM"}) {
    EXPECT_TRUE(TableRows(table).empty()) << table;
  }
  const Rows flags = ReadTable(install_ / "SYSTEM" / "CHANFLAG");
  ASSERT_FALSE(flags.empty());
  ASSERT_GT(FieldOf(flags[0], 2).size(), 32u);
  EXPECT_EQ(FieldOf(flags[0], 2)[5], '1');
  EXPECT_EQ(FieldOf(flags[0], 2)[32], '1');
}

TEST_F(MaintenanceTest, ACleanupThatFailsShowsTheErrorAndNoCompletion) {
  // The contract list cannot be emptied: the four tables are one change, so
  // the lines before it are kept as well as the tables after it, and no
  // line table is marked changed.
  fs::remove(Data("SALENAME").string() + ".DB");
  fs::remove(Data("SALENAME").string() + ".PX");
  const std::string lines = Bytes("SALECNTC"), work = Bytes("SALEWORK");
  const Rows flags = ReadTable(install_ / "SYSTEM" / "CHANFLAG");
  ExpectRan(RunScript(kCleanup + "dump error\nEnter\ndump menu\n" + kQuit));
  EXPECT_EQ(ErrorShown(Dump("error")), "120");
  EXPECT_FALSE(ShowsText(Dump("menu"), U8(u8"清理数据库已完成")));
  EXPECT_TRUE(Bytes("SALECNTC") == lines);
  EXPECT_TRUE(Bytes("SALEWORK") == work);
  EXPECT_EQ(ReadTable(install_ / "SYSTEM" / "CHANFLAG"), flags);
}

// The whole round: back up everything, clean up, read the backup in again.
TEST_F(MaintenanceTest, ARestoreAfterACleanupBringsBackEveryContractOnce) {
  const Rows work = TableRows("SALEWORK");
  std::set<std::string> numbers;
  for (const Row& line : work) numbers.insert(FieldOf(line, F::Number));
  ExpectRan(RunScript(BackupKeys("BAK/ALL", "19000101", "20991231") + "Enter\n" + kCleanup +
                      "Enter\n" + RestoreKeys("BAK/ALL") + "dump done\nEnter\n" + kQuit));
  EXPECT_TRUE(ShowsText(Dump("done"), U8(u8"恢复数据库已完成")));
  EXPECT_EQ(TableRows("SALEWORK"), Backup("ALL"));
  EXPECT_EQ(TableRows("SALEWORK"), work);

  // Every contract has its list record again, made from its first line.
  const Rows list = TableRows("SALEWNAM");
  ASSERT_EQ(list.size(), numbers.size());
  for (const Row& record : list) {
    const Rows lines = RowsOf(work, FieldOf(record, F::Number));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(record, Row(lines[0].begin(), lines[0].begin() + F::Total));
  }
  const Rows flags = ReadTable(install_ / "SYSTEM" / "CHANFLAG");
  EXPECT_EQ(FieldOf(flags.at(0), 2).at(32), '1');

  // Each can be picked for registration again.
  const std::string number = *numbers.rbegin();
  ExpectRan(RunScript("2\n2\ntext " + number + "\nEnter\ndump picked\nEsc\nn\n" + kQuit));
  EXPECT_TRUE(ShowsText(Dump("picked"), number));
  EXPECT_TRUE(ShowsText(Dump("picked"), U8(u8"合同编号:")));

  // Read in a second time: every contract is in force already.
  ExpectRan(RunScript(RestoreKeys("BAK/ALL") + "dump skipped\nEnter\ndump done\nEnter\n" + kQuit));
  EXPECT_TRUE(
      ShowsText(Dump("skipped"), std::to_string(numbers.size()) + U8(u8" 份合同已在执行中")));
  EXPECT_TRUE(ShowsText(Dump("done"), U8(u8"恢复数据库已完成")));
  EXPECT_EQ(TableRows("SALEWORK"), work);
  EXPECT_EQ(TableRows("SALEWNAM"), list);
}

// The contracts of 2025 backed up and then taken out of the contracts in
// force; read in again on a disk that fills as the work table grows: the
// list records they would get are not added either.
TEST_F(MaintenanceTest, ARestoreOnAFullDiskAddsNothing) {
  ExpectRan(RunScript(BackupKeys("BAK/Y2025", "20250101", "20251231") + "Enter\n" + kQuit));
  std::set<std::string> numbers;
  for (const Row& line : Backup("Y2025")) numbers.insert(FieldOf(line, F::Number));
  ASSERT_FALSE(numbers.empty());
  ASSERT_EQ(EngineInit(), 0);
  for (const char* table : {"SALEWORK", "SALEWNAM"}) {
    TableHandle handle = 0;
    RecordHandle buffer = 0;
    ASSERT_EQ(TableOpen(Data(table).c_str(), &handle), 0);
    ASSERT_EQ(RecordBufferOpen(handle, &buffer), 0);
    for (const std::string& number : numbers) {
      ASSERT_EQ(FieldPutText(buffer, F::Number, number.c_str()), 0);
      while (FieldSearch(handle, buffer, F::Number, 0) == 0) ASSERT_EQ(RecordDelete(handle), 0);
    }
    RecordBufferClose(buffer);
    ASSERT_EQ(TableClose(handle), 0);
  }
  EngineExit();
  const auto tables = FourTables();

  const fs::path keys = root_ / "keys.txt";
  std::ofstream(keys, std::ios::binary)
      << RestoreKeys("BAK/Y2025") + "dump error\nEnter\ndump menu\n" + kQuit;
  const auto workSize = fs::file_size(Data("SALEWORK").string() + ".DB");
  const std::string limit = "ulimit -f " + std::to_string(workSize / 512) + " && trap '' XFSZ && ";
  ExpectRan(RunBinary(
      install_,
      {"--headless", "--keys", keys.string(), "--out", out_.string(), "--today", "2026-12-22"},
      limit));
  EXPECT_EQ(ErrorShown(Dump("error")), "41");
  EXPECT_FALSE(ShowsText(Dump("menu"), U8(u8"恢复数据库已完成")));
  ExpectFourTablesAsBefore(tables);
}

}  // namespace
}  // namespace qh
