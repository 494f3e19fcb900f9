// The whole program changing a stored contract, interrupted at every step
// that changes the disk (each write, sync, rename and removal of the run,
// the scratch table's and the save's): killed there, or finding the disk
// full from there on. Afterwards the contract table is opened once (its
// recovery finishes or drops the save) and pxlib reads the lines table and
// the list: both old or both new, every contract whole, no table refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContractCrashSupport.h"

namespace qh::test {
namespace {

const std::vector<std::string> kSavedTables = {"SALECNTC", "SALENAME"};

class ContractSaveCrashTest : public ContractCrashTest {
 protected:
  // A demo installation large enough that the save writes the lines table
  // in place under its journal and the list whole, and a key script that
  // changes a contract of three lines or more: line 1's unit price
  // replaced, line 2 deleted, saved.
  void SetUp() override {
    ContractCrashTest::SetUp();
    MakeLargeDemo(3000);
    const std::string number = EnteredContractOfThreeLines();
    ASSERT_FALSE(number.empty());
    UseKeys("1\n2\ntext " + number +
            "\nEnter\nTab\nSpace\nEnter\nDel x12\ntext 100\nEsc\ny\nDown\nDel\ny\nEsc\ny\n"
            "Esc\n");
  }
};

TEST_F(ContractSaveCrashTest, KilledAtAnyStepTheContractIsOldOrSaved) {
  Sweep(Fault::Kill, kSavedTables);
}

TEST_F(ContractSaveCrashTest, ADiskThatFillsAtAnyStepLeavesTheContractOldOrSaved) {
  Sweep(Fault::DiskFull, kSavedTables);
}

}  // namespace
}  // namespace qh::test
