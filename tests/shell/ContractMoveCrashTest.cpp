// Putting a contract into force, interrupted at every step that changes the
// disk (killed there, or the disk full from there on): the four contract
// tables are all as they were or all as the activation leaves them, and the
// same for a deletion and its two tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContractCrashSupport.h"

namespace qh::test {
namespace {

const std::vector<std::string> kFourTables = {"SALECNTC", "SALENAME", "SALEWORK", "SALEWNAM"};
const std::vector<std::string> kEnteredTables = {"SALECNTC", "SALENAME"};

class ContractMoveCrashTest : public ContractCrashTest {
 protected:
  void SetUp() override {
    ContractCrashTest::SetUp();
    MakeLargeDemo(3000);
    number_ = EnteredContractOfThreeLines();
    ASSERT_FALSE(number_.empty());
  }
  std::string number_;
};

TEST_F(ContractMoveCrashTest, KilledAtAnyStepTheActivationIsWholeOrNone) {
  UseKeys("2\n1\ntext " + number_ + "\nEnter\ny\nEsc\n");
  Sweep(Fault::Kill, kFourTables);
}

TEST_F(ContractMoveCrashTest, ADiskThatFillsAtAnyStepLeavesTheActivationWholeOrNone) {
  UseKeys("2\n1\ntext " + number_ + "\nEnter\ny\nEsc\n");
  Sweep(Fault::DiskFull, kFourTables);
}

TEST_F(ContractMoveCrashTest, KilledAtAnyStepTheDeletionIsWholeOrNone) {
  UseKeys("1\n3\ntext " + number_ + "\nEnter\ny\nEsc\n");
  Sweep(Fault::Kill, kEnteredTables);
}

}  // namespace
}  // namespace qh::test
