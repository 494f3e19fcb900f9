// The cleanup of the sales contracts, interrupted at every step that changes
// the disk (killed there, or the disk full from there on): the four contract
// tables are all as they were or all empty, never a contract's list record
// left without its lines, and the line tables are flagged changed in
// CHANFLAG exactly when they were emptied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContractCrashSupport.h"

namespace qh::test {
namespace {

const std::vector<std::string> kFourTables = {"SALECNTC", "SALENAME", "SALEWORK", "SALEWNAM"};
// The four and CHANFLAG, which lives in SYSTEM beside DATA.
const std::vector<std::string> kCleanedTables = {"SALECNTC", "SALENAME", "SALEWORK", "SALEWNAM",
                                                 "../SYSTEM/CHANFLAG"};
const std::string kCleanupKeys = "5\n3\ny\nEnter\nEsc\n";

class CleanupCrashTest : public ContractCrashTest {
 protected:
  void SetUp() override {
    ContractCrashTest::SetUp();
    MakeDemo();
    for (const std::string& table : kFourTables) {
      ASSERT_FALSE(TableRows(table.c_str()).empty()) << table;
    }
    UseKeys(kCleanupKeys);
  }

  // What the whole script leaves, once the sweep is over: four empty tables.
  void ExpectFourTablesEmpty() const {
    for (const std::string& table : kFourTables) {
      EXPECT_TRUE(TableRows(table.c_str()).empty()) << table;
    }
  }
};

TEST_F(CleanupCrashTest, KilledAtAnyStepTheFourTablesAreAllOldOrAllEmptyAndFlagged) {
  Sweep(Fault::Kill, kCleanedTables);
  ExpectFourTablesEmpty();
}

TEST_F(CleanupCrashTest, ADiskThatFillsAtAnyStepLeavesTheFourTablesAllOldOrAllEmptyAndFlagged) {
  Sweep(Fault::DiskFull, kCleanedTables);
  ExpectFourTablesEmpty();
}

}  // namespace
}  // namespace qh::test
