// Speed of the contract life-cycle tasks on big tables: the demo
// installation with SALEWORK enlarged to 100 000 lines of 20 000 contracts
// in force (every fiftieth with 16 lines, the others sharing the rest) and
// an entered contract of 16 lines in SALECNTC. Each task runs whole, from
// its menu action, with its keys given in advance:
// - activation of the 16-line contract ("1.合同正式执行": number, Enter, y);
// - registration of one delivery on a 16-line contract in force and its
//   save ("2.合同执行登记");
// - deletion of the 16-line entered contract ("3.销售合同删除");
// - backup of one year (about 7 300 contracts, 36 600 lines);
// - restore of a backup of 50 000 lines (10 000 contracts not in force);
// - cleanup of the four contract tables.
// Every run is "Cold": a new process whose engine has never opened a table
// (the program's start-up done first), the installation's files put back as
// they were after it (the files it changed copied back and synced, so that
// the next run does not pay for writing out the copies). The anchor, measured the same way in the
// same run, is the save of a new contract of 16 lines by the contract editor (the landed
// contract-save benchmark's case); each case reports its time and the
// ratio to the anchor's mean (anchor_ratio). OpenWorkTable shows what the
// store alone takes to read the 100 000-line work table in a new process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BenchTables.h"
#include "contracts/ContractActivation.h"
#include "contracts/ContractDeletion.h"
#include "contracts/ContractEditor.h"
#include "contracts/ContractExecution.h"
#include "maintenance/BackupTask.h"
#include "maintenance/CleanupTask.h"
#include "maintenance/RestoreTask.h"
#include "platform/Gb2312.h"
#include "screen/KeyWait.h"
#include "store/TableCatalog.h"
#include "store/TableStore.h"
#include "store/TableWithBuffer.h"

namespace {

using namespace qh;
namespace fs = std::filesystem;
namespace F = ContractField;

constexpr uint16_t kContractSlot = CatalogSlot::SalesContracts;
constexpr uint16_t kWorkSlot = CatalogSlot::SalesWork;
constexpr int32_t kWorkLines = 100000;
constexpr int32_t kWorkContracts = 20000;
constexpr int kLongLines = 16;
constexpr int kContractsPerDay = 20;
constexpr int kRestoredContracts = 10000, kRestoredLinesEach = 5;
const DateTime kToday{1997, 6, 15};
const char kEntered[] = "XS19970601-01";
const char kRestoreTable[] = "BAK/R50000";
const char kBackupTable[] = "BAK/Y1980";

// The keys of one task, given in advance; a wait beyond them gets Esc and
// counts as a failure of the run (an unexpected box came up).
class ScriptedKeys : public KeyWaitService {
 public:
  explicit ScriptedKeys(const std::string& keys) {
    for (char c : keys) keys_.push_back(static_cast<uint8_t>(c));
  }
  KeyCode ReadKey() override {
    if (keys_.empty()) {
      ++extraWaits;
      return Key::Esc;
    }
    const KeyCode key = keys_.front();
    keys_.pop_front();
    return key;
  }
  KeyCode ReadKeyWithHelp(uint16_t) override { return ReadKey(); }

  int extraWaits = 0;

 private:
  std::deque<KeyCode> keys_;
};

// Contract k of the enlarged work table: its number and date.
std::string WorkNumber(int k) {
  char number[20];
  std::snprintf(number, sizeof number, "XW%06d", k);
  return number;
}

// The demo installation in a temporary directory (the current directory
// while the benchmarks run), enlarged, with a copy of its table files to
// put back after every run.
struct Installation {
  bench::DemoDirectory demo{"qh-lifecycle-bench", kToday};
  fs::path saved = demo.directory / "saved";
  std::vector<std::string> templateLine;
  std::string longInForce;
  std::string failedStep = "writing the demo";
  bool ready = false;

  Installation() {
    if (!demo.written) return;
    fs::create_directories(demo.directory / "BAK");
    static_cast<void>(EngineInit());
    ResetTableCatalog();
    LoadConfiguration();
    const std::pair<const char*, bool (Installation::*)()> steps[] = {
        {"reading a line", &Installation::ReadTemplate},
        {"enlarging SALEWORK", &Installation::EnlargeWork},
        {"adding the entered contract", &Installation::AddEntered},
        {"writing the backup to restore", &Installation::WriteRestoreTable}};
    failedStep = configFailed ? "the configuration" : "";
    for (const auto& [name, step] : steps) {
      if (failedStep.empty() && !(this->*step)()) failedStep = name;
    }
    ready = failedStep.empty();
    static_cast<void>(EngineExit());
    if (ready) Keep();
  }

  bool ReadTemplate() {
    templateLine = bench::FirstLineTexts(TableCatalog[kWorkSlot]);
    return !templateLine.empty();
  }

  // Contracts in force until SALEWORK holds 100 000 lines and SALEWNAM
  // 20 000 contracts.
  bool EnlargeWork() {
    std::vector<std::string> longOnes;
    const bool ok = bench::EnlargeContractPair(
        TableCatalog[kWorkSlot], WorkListPath(TableCatalog[kWorkSlot]).c_str(), templateLine,
        kWorkLines, kWorkContracts, WorkNumber, &longOnes);
    if (ok && !longOnes.empty()) longInForce = longOnes.front();
    return ok && !longInForce.empty();
  }

  // The entered contract of 16 lines that activation and deletion take.
  bool AddEntered() {
    TableWithBuffer lines, list;
    EngineDate date = 0;
    bool ok = DateEncode(6, 1, 1997, &date) == 0 && lines.Open(TableCatalog[kContractSlot]) == 0 &&
              list.Open(ContractListPath(TableCatalog[kContractSlot]).c_str()) == 0;
    for (int i = 0; ok && i < kLongLines; ++i) {
      ok = bench::PutContractLine(lines.Buffer(), templateLine, kEntered, date, 10.0 * (i + 1)) &&
           RecordInsert(lines.Table(), lines.Buffer()) == 0;
    }
    ok = ok && bench::PutContractHeader(list.Buffer(), templateLine, kEntered, date) &&
         RecordInsert(list.Table(), list.Buffer()) == 0;
    return lines.Close() == 0 && list.Close() == 0 && ok;
  }

  // A backup of 50 000 lines of contracts not in force.
  bool WriteRestoreTable() {
    if (TableCopy(TableCatalog[kWorkSlot], kRestoreTable) != 0 || TableEmpty(kRestoreTable) != 0) {
      return false;
    }
    TableWithBuffer backup;
    EngineDate date = 0;
    bool ok = DateEncode(1, 1, 1995, &date) == 0 && backup.Open(kRestoreTable) == 0;
    for (int k = 0; ok && k < kRestoredContracts; ++k) {
      char number[20];
      std::snprintf(number, sizeof number, "XR%06d", k);
      for (int i = 0; ok && i < kRestoredLinesEach; ++i) {
        ok = bench::PutContractLine(backup.Buffer(), templateLine, number,
                                    date + k / kContractsPerDay, 10.0 * (i + 1)) &&
             RecordInsert(backup.Table(), backup.Buffer()) == 0;
      }
    }
    return backup.Close() == 0 && ok;
  }

  // The table files of the installation, kept and put back.
  std::vector<fs::path> TableFiles() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(demo.directory)) {
      if (entry.is_regular_file() && entry.path().string().rfind(saved.string(), 0) != 0) {
        files.push_back(fs::relative(entry.path(), demo.directory));
      }
    }
    return files;
  }
  void Keep() {
    for (const fs::path& file : TableFiles()) {
      fs::create_directories((saved / file).parent_path());
      fs::copy_file(demo.directory / file, saved / file, fs::copy_options::overwrite_existing);
      versions_[file] = VersionOf(demo.directory / file);
    }
  }
  // Only the files a run changed are copied back, and each copy is synced:
  // a run does not start while the disk still writes out the copies put
  // back before it (tens of MB), which its own first sync would wait for.
  void PutBack() {
    for (const fs::path& file : TableFiles()) {
      if (!fs::exists(saved / file)) fs::remove(demo.directory / file);
    }
    for (const auto& entry : fs::recursive_directory_iterator(saved)) {
      if (!entry.is_regular_file()) continue;
      const fs::path file = fs::relative(entry.path(), saved);
      const fs::path target = demo.directory / file;
      if (VersionOf(target) == versions_[file]) continue;
      fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
      if (const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        static_cast<void>(fsync(fd));
        close(fd);
      }
      versions_[file] = VersionOf(target);
    }
  }

 private:
  // What tells one version of a file from another: its inode, size and
  // modification time (every table write moves that on).
  struct Version {
    ino_t inode = 0;
    off_t size = -1;
    int64_t modified = 0;
    bool operator==(const Version&) const = default;
  };
  static Version VersionOf(const fs::path& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_size, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
  }
  std::map<fs::path, Version> versions_;
};

Installation& TheInstallation() {
  static Installation installation;
  return installation;
}

// A task run whole with its keys: the seconds, negative when it waited for
// a key it was not given.
double TimeTask(const std::string& keys, const std::function<void()>& task) {
  ScriptedKeys script(keys);
  InstallKeyWaitService(&script);
  const double start = bench::NowSeconds();
  task();
  const double seconds = bench::NowSeconds() - start;
  InstallKeyWaitService(nullptr);
  return script.extraWaits == 0 ? seconds : -1;
}

// The contract editor with a new contract of 16 lines in its scratch table
// and its header set, as after the user's editing: the anchor's save.
class AnchorEditor : public ContractEditor {
 public:
  AnchorEditor() : ContractEditor(kContractSlot, kAdd) {
    if (failed || CheckEngine(EmptyScratchTable()) != 0) return;
    TableWithBuffer scratch;
    if (CheckEngine(scratch.Open(scratchName)) != 0) return;
    EngineDate date = 0;
    DateEncode(6, 15, 1997, &date);
    const auto& line = TheInstallation().templateLine;
    for (int i = 0; i < kLongLines && !failed; ++i) {
      if (!bench::PutContractLine(scratch.Buffer(), line, "XS19970615-99", date, 10.0 * (i + 1))) {
        failed = 1;
      }
      if (!failed) CheckEngine(RecordInsert(scratch.Table(), scratch.Buffer()));
    }
    CheckEngine(scratch.Close());
    if (failed) return;
    FormOpen(CatalogSlot::Scratch, false);
    if (failed) return;
    HeaderBuildControls();
    if (failed) return;
    GridShow();
    CopyGb2312Text(number, sizeof number, "XS19970615-99");
    CopyGb2312Text(method, sizeof method, line[F::SignStyle - 1].c_str());
    CopyGb2312Text(staffName, sizeof staffName, line[F::Staff - 1].c_str());
    CopyGb2312Text(clientNumber, sizeof clientNumber, line[F::ClientCode - 1].c_str());
    date_ = date;
  }
  double TimeSave() {
    if (failed || lineCount != kLongLines) return -1;
    date = date_;
    const double start = bench::NowSeconds();
    SaveContract();
    const double seconds = bench::NowSeconds() - start;
    return failed ? -1 : seconds;
  }

 private:
  EngineDate date_ = 0;
};

// The store's own part of every case: the work table opened (read whole)
// and closed, in a process that has not read it yet.
double OpenWorkRun() {
  const double start = bench::NowSeconds();
  TableWithBuffer work;
  const bool ok = work.Open(TableCatalog[kWorkSlot]) == 0;
  const double seconds = bench::NowSeconds() - start;
  return work.Close() == 0 && ok ? seconds : -1;
}

double AnchorRun() {
  AnchorEditor editor;
  return editor.TimeSave();
}

double ActivationRun() {
  return TimeTask(std::string(kEntered) + "\ry",
                  [] { RunContractActivation(kContractSlot, kWorkSlot); });
}

double RegistrationRun() {
  // The contract, Space on its first line, one delivered, Esc, y.
  return TimeTask(TheInstallation().longInForce + "\r 1\r\x1by",
                  [] { RunExecutionRegistration(kWorkSlot); });
}

double DeletionRun() {
  return TimeTask(std::string(kEntered) + "\ry", [] { RunContractDeletion(kContractSlot); });
}

double BackupRun() {
  // Name, 1980.01.01 to 1980.12.31, Esc, y, then the completion box.
  return TimeTask(std::string(kBackupTable) + "\r19800101\r19801231\x1by ",
                  [] { RunContractBackup(kWorkSlot); });
}

double RestoreRun() {
  return TimeTask(std::string(kRestoreTable) + "\r ", [] { RunContractRestore(kWorkSlot); });
}

double CleanupRun() {
  return TimeTask("y ", [] { RunContractCleanup(); });
}

// The anchor's mean over the runs so far, shared by the cases of one run.
double& AnchorMean() {
  static double mean = 0;
  return mean;
}

void Cold(benchmark::State& state, double (*run)(), bool anchor) {
  Installation& installation = TheInstallation();
  if (!installation.ready) {
    state.SkipWithError(("the installation failed at " + installation.failedStep).c_str());
    return;
  }
  double slowest = 0, total = 0;
  int runs = 0;
  for (auto _ : state) {
    const double seconds = bench::InNewProcess(run);
    installation.PutBack();
    if (seconds < 0) {
      state.SkipWithError("the run failed");
      return;
    }
    state.SetIterationTime(seconds);
    slowest = std::max(slowest, seconds);
    total += seconds;
    ++runs;
  }
  const double mean = runs > 0 ? total / runs : 0;
  if (anchor) AnchorMean() = mean;
  state.counters["max_ms"] = 1e3 * slowest;
  if (!anchor && AnchorMean() > 0) state.counters["anchor_ratio"] = mean / AnchorMean();
}

BENCHMARK_CAPTURE(Cold, AnchorNewSaveContract, AnchorRun, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(Cold, OpenWorkTable, OpenWorkRun, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(Cold, Activation16Lines, ActivationRun, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(Cold, RegistrationSave16Lines, RegistrationRun, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(Cold, Deletion16Lines, DeletionRun, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(Cold, BackupOneYear, BackupRun, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(Cold, Restore50000Lines, RestoreRun, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(Cold, CleanupFourTables, CleanupRun, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
