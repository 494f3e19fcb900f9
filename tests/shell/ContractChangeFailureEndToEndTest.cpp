// Changes over the contract tables that the engine refuses half-way, through
// the built program in a demo installation: an insert refused by a key, a
// disk that fills while the tables are written back. Each leaves all four
// contract tables as they were, with the error shown after the tables are
// back.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <set>
#include <string>

#include "ContractTablesSupport.h"

namespace qh {
namespace {

using namespace test;
namespace F = ContractField;

const std::string kQuit = "Esc\n";

// ---- Moves the engine refuses half-way.

// The work table keyed on the header and the goods code: a contract in
// force cannot hold the same goods twice. An entered contract of two lines
// whose second line is in force already is put into force: its first line
// is added, its second refused.
TEST_F(LifeCycleTest, AMoveRefusedHalfWayLeavesAllFourTablesAsTheyWere) {
  MakeDemo();
  RebuildTable(Data("SALEWORK"), F::GoodsCode);
  const std::string number = EnteredContract(2);
  InsertRows(Data("SALEWORK"), {RowsOf(Lines(), number).at(1)});
  const auto tables = FourTables();
  ExpectRan(
      RunScript("2\n1\ntext " + number + "\nEnter\ny\ny\ndump error\nEnter\ndump menu\n" + kQuit));
  EXPECT_EQ(ErrorShown(Dump("error")), "97");
  EXPECT_EQ(ErrorShown(Dump("menu")), "");
  ExpectFourTablesAsBefore(tables);
}

TEST_F(LifeCycleTest, ASaveOfAContractInForceRefusedHalfWayLeavesItsLines) {
  MakeDemo();
  RebuildTable(Data("SALEWORK"), F::GoodsCode);
  const std::string number = ContractInForce(2);
  const std::string goods = FieldOf(RowsOf(Work(), number).at(0), F::GoodsCode);
  const std::string work = Bytes("SALEWORK");
  // The new last line repeats the goods of the first.
  ExpectRan(RunScript("2\n3\ntext " + number + "\nEnter\nIns\ntext " + goods +
                      "\nEnter\ntext 10\nEnter\ntext 1\nEsc\ny\nEsc\ny\ndump error\nEnter\n" +
                      kQuit));
  EXPECT_EQ(ErrorShown(Dump("error")), "97");
  EXPECT_TRUE(Bytes("SALEWORK") == work);
}

// A disk that fills while the tables are written back: a limit on file
// sizes below the work table's (40 KiB in the demo) and above the others'.
struct FullDisk {
  const char* name;
  int kib;
  std::string (*keys)(const LifeCycleTest& test);
};

class FullDiskTest : public LifeCycleTest, public ::testing::WithParamInterface<FullDisk> {
 public:
  std::string Entered() const { return EnteredContract(2); }
  std::string InForce() const { return ContractInForce(2); }
};

const FullDisk kFullDisks[] = {
    {"Activation", 20,
     [](const LifeCycleTest& test) {
       return "2\n1\ntext " + static_cast<const FullDiskTest&>(test).Entered() + "\nEnter\ny\n";
     }},
    {"ExecutionChange", 20,
     [](const LifeCycleTest& test) {
       return "2\n3\ntext " + static_cast<const FullDiskTest&>(test).InForce() +
              "\nEnter\nDel\ny\nEsc\ny\n";
     }},
    {"Deletion", 8,
     [](const LifeCycleTest& test) {
       return "1\n3\ntext " + static_cast<const FullDiskTest&>(test).Entered() + "\nEnter\ny\n";
     }},
};

void PrintTo(const FullDisk& disk, std::ostream* out) {
  *out << disk.name;
}

TEST_P(FullDiskTest, LeavesAllFourTablesAsTheyWere) {
  MakeDemo();
  const auto tables = FourTables();
  const fs::path keys = root_ / "keys.txt";
  std::ofstream(keys, std::ios::binary)
      << GetParam().keys(*this) + "dump error\nEnter\ndump menu\n" + kQuit;
  const std::string limit =
      "ulimit -f " + std::to_string(2 * GetParam().kib) + " && trap '' XFSZ && ";
  ExpectRan(RunBinary(
      install_,
      {"--headless", "--keys", keys.string(), "--out", out_.string(), "--today", "2026-12-22"},
      limit));
  EXPECT_EQ(ErrorShown(Dump("error")), "41");
  EXPECT_EQ(ErrorShown(Dump("menu")), "");
  ExpectFourTablesAsBefore(tables);
  ExpectNoOrphanLines();
}

INSTANTIATE_TEST_SUITE_P(ContractMoves, FullDiskTest, ::testing::ValuesIn(kFullDisks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qh
