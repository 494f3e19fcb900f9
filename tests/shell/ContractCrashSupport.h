// The whole program running one key script in a demo installation,
// interrupted at every step that changes the disk (each write, sync, rename
// and removal of the run): killed there, or finding the disk full from
// there on. After each interrupted run the tables are opened once (their
// recovery finishes or drops what was being written) and pxlib reads them:
// every table as it was before the script, or every table as the whole
// script leaves it, never a mixture, and no table refused.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ContractTablesSupport.h"
#include "platform/Clocks.h"
#include "platform/MachineFactory.h"
#include "platform/Settings.h"
#include "shell/Startup.h"
#include "store/CrashTestSupport.h"
#include "store/ParadoxFileTestSupport.h"

namespace qh::test {

class ContractCrashTest : public ContractTablesTest {
 protected:
  // A demo of about `lines` lines in force (a tenth of that entered), so
  // that the tables are written in place under their journals.
  void MakeLargeDemo(int lines) {
    const Outcome made = RunBinary(root_, {"--demo", install_.string(), "--today", "2026-12-22",
                                           "--lines", std::to_string(lines)});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
  }

  // An entered contract of at least three lines.
  std::string EnteredContractOfThreeLines() const {
    const Rows lines = TableRows("SALECNTC");
    for (const Row& record : TableRows("SALENAME")) {
      const std::string& number = FieldOf(record, ContractField::Number);
      if (RowsOf(lines, number).size() >= 3) return number;
    }
    return "";
  }

  // The script every run plays; the installation as it is now is kept to be
  // put back before each run.
  void UseKeys(const std::string& keys) {
    keys_ = root_ / "keys.txt";
    std::ofstream(keys_, std::ios::binary) << keys;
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

  // The records of the tables as pxlib reads them; `refused` counts a table
  // pxlib cannot read.
  std::vector<std::vector<uint8_t>> Records(const std::vector<std::string>& tables,
                                            int* refused) const {
    std::vector<std::vector<uint8_t>> records;
    for (const std::string& table : tables) {
      const PxlibTable read = ReadWithPxlib(Data(table.c_str()).string() + ".DB");
      *refused += !read.opened;
      records.push_back(read.records);
    }
    return records;
  }

  // Opens every table once, as the next run of the program does.
  void RecoverByOpening(const std::vector<std::string>& tables) const {
    ASSERT_EQ(EngineInit(), 0);
    for (const std::string& name : tables) {
      TableHandle table = 0;
      EXPECT_EQ(TableOpen(Data(name.c_str()).c_str(), &table), 0) << name;
      EXPECT_EQ(TableClose(table), 0) << name;
    }
    ASSERT_EQ(EngineExit(), 0);
  }

  // Every table the whole script changes is checked after a fault at each
  // step in turn.
  void Sweep(Fault fault, const std::vector<std::string>& tables) {
    int refused = 0;
    const auto old = Records(tables, &refused);
    const FaultedWrite whole = RunWithFault(1 << 20, fault);
    ASSERT_FALSE(whole.reached);
    ASSERT_EQ(whole.result, 0);
    const auto changed = Records(tables, &refused);
    for (size_t i = 0; i < tables.size(); ++i) {
      ASSERT_FALSE(changed[i] == old[i]) << tables[i] << " is not changed by the script";
    }

    int oldSeen = 0, newSeen = 0, runs = 0, checked = 0;
    for (int step = 1;; ++step) {
      ASSERT_LT(step, 2000) << "the run never ended";
      PutPristine();
      const FaultedWrite run = RunWithFault(step, fault);
      if (!run.reached) break;
      ++runs;
      // Every third run is recovered as an administrator does after a power
      // cut, by the check of the whole installation.
      if (step % 3 == 0) {
        const Outcome check = RunBinary(install_, {"--check"});
        ASSERT_TRUE(check.exitCode == 0 || check.exitCode == 1) << check.errors;
        checked += check.exitCode == 1;
      } else {
        RecoverByOpening(tables);
      }
      const auto records = Records(tables, &refused);
      const bool allOld = records == old, allNew = records == changed;
      ASSERT_TRUE(allOld || allNew) << "half changed, fault before step " << step;
      oldSeen += allOld;
      newSeen += allNew;
    }
    std::printf(
        "%d runs with a fault: tables old after %d, changed after %d, half changed 0, "
        "tables pxlib refused %d; --check recovered a table after %d\n",
        runs, oldSeen, newSeen, refused, checked);
    EXPECT_EQ(refused, 0);
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
  }

  fs::path keys_, pristine_;
};

}  // namespace qh::test
