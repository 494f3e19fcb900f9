// The whole program changing a stored contract, interrupted at every step
// that changes the disk (each write, sync, rename and removal of the run,
// the scratch table's and the save's): killed there, or finding the disk
// full from there on. Afterwards the contract table is opened once (its
// recovery finishes or drops the save) and pxlib reads the lines table and
// the list: both old or both new, every contract whole, no table refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "ContractTablesSupport.h"
#include "platform/Clocks.h"
#include "platform/MachineFactory.h"
#include "platform/Settings.h"
#include "shell/Startup.h"
#include "store/CrashTestSupport.h"
#include "store/ParadoxFileTestSupport.h"

namespace qh::test {
namespace {

namespace F = ContractField;

class ContractSaveCrashTest : public ContractTablesTest {
 protected:
  // A demo installation large enough that the save writes the lines table
  // in place under its journal and the list whole, and a key script that
  // changes a contract of three lines or more: line 1's unit price
  // replaced, line 2 deleted, saved.
  void SetUp() override {
    ContractTablesTest::SetUp();
    const Outcome made =
        RunBinary(root_, {"--demo", install_.string(), "--today", "2026-12-22", "--lines", "3000"});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    const Rows lines = TableRows("SALECNTC");
    std::string number;
    for (const Row& record : TableRows("SALENAME")) {
      if (RowsOf(lines, FieldOf(record, F::Number)).size() >= 3) {
        number = FieldOf(record, F::Number);
        break;
      }
    }
    ASSERT_FALSE(number.empty());
    keys_ = root_ / "keys.txt";
    std::ofstream(keys_, std::ios::binary)
        << "1\n2\ntext " + number +
               "\nEnter\nTab\nSpace\nEnter\nDel x12\ntext 100\nEsc\ny\nDown\nDel\ny\nEsc\ny\n"
               "Esc\n";
    pristine_ = root_ / "pristine";
    fs::copy(install_, pristine_, fs::copy_options::recursive);
  }

  // The program run in a child process in the installation, with the fault
  // at the chosen step of the run.
  FaultedWrite RunWithFault(int step, Fault fault) {
    return WriteWithFaultAtStep(step, fault, [&] {
      if (chdir(install_.c_str()) != 0) return 99;
      // A run cut short by a full disk ends with its script unread.
      if (!std::freopen("/dev/null", "w", stderr)) return 97;
      Settings settings;
      LoadSettings("qiheng-sales.ini", settings);
      SetDriveMap(settings.driveMap);
      HeadlessOptions options;
      options.keysFile = keys_.string();
      options.outDir = (root_ / "out").string();
      options.today = ParseTodayDate("2026-12-22");
      options.settings = settings;
      std::string problem;
      std::unique_ptr<Machine> machine = MakeHeadlessMachine(options, &problem);
      if (!machine) return 98;
      SetTableWriteStepHook(FaultAtChosenStep);
      return RunSalesSubsystem([&machine](std::string*) { return std::move(machine); });
    });
  }

  void PutPristine() {
    fs::remove_all(install_);
    fs::copy(pristine_, install_, fs::copy_options::recursive);
  }

  // The records of the lines table and the list as pxlib reads them;
  // `refused` counts a table pxlib cannot read.
  std::vector<std::vector<uint8_t>> ContractRecords(int* refused) const {
    std::vector<std::vector<uint8_t>> records;
    for (const char* table : {"SALECNTC", "SALENAME"}) {
      const PxlibTable read = ReadWithPxlib(Data(table).string() + ".DB");
      *refused += !read.opened;
      records.push_back(read.records);
    }
    return records;
  }

  // Opens the lines table once, as the next run of the program does.
  void RecoverByOpening() const {
    ASSERT_EQ(EngineInit(), 0);
    TableHandle table = 0;
    EXPECT_EQ(TableOpen(Data("SALECNTC").c_str(), &table), 0);
    EXPECT_EQ(TableClose(table), 0);
    ASSERT_EQ(EngineExit(), 0);
  }

  void Sweep(Fault fault) {
    int refused = 0;
    const auto old = ContractRecords(&refused);
    const FaultedWrite whole = RunWithFault(1 << 20, fault);
    ASSERT_FALSE(whole.reached);
    ASSERT_EQ(whole.result, 0);
    const auto saved = ContractRecords(&refused);
    ASSERT_FALSE(saved[0] == old[0]);
    ASSERT_FALSE(saved[1] == old[1]);

    int oldSeen = 0, newSeen = 0, runs = 0;
    for (int step = 1;; ++step) {
      ASSERT_LT(step, 2000) << "the run never ended";
      PutPristine();
      const FaultedWrite run = RunWithFault(step, fault);
      if (!run.reached) break;
      ++runs;
      RecoverByOpening();
      const auto records = ContractRecords(&refused);
      const bool allOld = records == old, allNew = records == saved;
      ASSERT_TRUE(allOld || allNew) << "half saved, fault before step " << step;
      oldSeen += allOld;
      newSeen += allNew;
    }
    std::printf(
        "%d runs with a fault: contracts old after %d, saved after %d, half saved 0, "
        "tables pxlib refused %d\n",
        runs, oldSeen, newSeen, refused);
    EXPECT_EQ(refused, 0);
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
  }

  fs::path keys_, pristine_;
};

TEST_F(ContractSaveCrashTest, KilledAtAnyStepTheContractIsOldOrSaved) {
  Sweep(Fault::Kill);
}

TEST_F(ContractSaveCrashTest, ADiskThatFillsAtAnyStepLeavesTheContractOldOrSaved) {
  Sweep(Fault::DiskFull);
}

}  // namespace
}  // namespace qh::test
