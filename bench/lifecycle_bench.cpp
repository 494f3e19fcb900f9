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
// they were after it. The anchor, measured the same way in the same run, is
// the save of a new contract of 16 lines by the contract editor (the landed
// contract-save benchmark's case); each case reports its time and the
// ratio to the anchor's mean (anchor_ratio). OpenWorkTable shows what the
// store alone takes to read the 100 000-line work table in a new process.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "contracts/ContractActivation.h"
#include "contracts/ContractDeletion.h"
#include "contracts/ContractEditor.h"
#include "contracts/ContractExecution.h"
#include "demo/DemoInstallation.h"
#include "demo/DemoLayout.h"
#include "maintenance/BackupTask.h"
#include "maintenance/CleanupTask.h"
#include "maintenance/RestoreTask.h"
#include "platform/Gb2312.h"
#include "platform/Settings.h"
#include "screen/KeyWait.h"
#include "screen/ScreenText.h"
#include "startup/Configuration.h"
#include "store/TableCatalog.h"
#include "store/TableStore.h"
#include "store/TableWithBuffer.h"
#include "support/TestMachine.h"

namespace {

using namespace qh;
namespace fs = std::filesystem;
namespace F = ContractField;

constexpr uint16_t kContractSlot = CatalogSlot::SalesContracts;
constexpr uint16_t kWorkSlot = CatalogSlot::SalesWork;
constexpr int32_t kWorkLines = 100000;
constexpr int32_t kWorkContracts = 20000;
constexpr int kLongLines = 16;
constexpr int kLongEvery = 50;
constexpr int kContractsPerDay = 20;
constexpr int kRestoredContracts = 10000, kRestoredLinesEach = 5;
const DateTime kToday{1997, 6, 15};
const char kEntered[] = "XS19970601-01";
const char kRestoreTable[] = "BAK/R50000";
const char kBackupTable[] = "BAK/Y1980";

double NowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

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

// Every field of a line as text (the engine reads such texts back exactly).
std::vector<std::string> LineTexts(RecordHandle buffer) {
  std::vector<std::string> texts;
  for (uint16_t field = 1; field <= F::LineTableFields; ++field) {
    char text[256] = {};
    FieldGetText(buffer, field, sizeof text, text);
    texts.emplace_back(text);
  }
  return texts;
}

// The header of a line (fields 1-11) with its number and date, as a list
// record.
bool PutHeader(RecordHandle buffer, const std::vector<std::string>& texts,
               const std::string& number, EngineDate date) {
  for (uint16_t field = 1; field <= F::Total; ++field) {
    if (FieldPutText(buffer, field, texts[field - 1u].c_str()) != 0) return false;
  }
  return FieldPutText(buffer, F::Number, number.c_str()) == 0 &&
         FieldPutDate(buffer, F::SignDate, date) == 0;
}

// A whole line: the header, the goods of the template, a quantity of its
// own and nothing delivered yet.
bool PutLine(RecordHandle buffer, const std::vector<std::string>& texts, const std::string& number,
             EngineDate date, int line) {
  for (uint16_t field = F::Total + 1; field <= F::LineTableFields; ++field) {
    if (FieldPutText(buffer, field, texts[field - 1u].c_str()) != 0) return false;
  }
  return PutHeader(buffer, texts, number, date) &&
         FieldPutNumber(buffer, F::Quantity, 100.0 + line) == 0 &&
         FieldPutNumber(buffer, F::DoneQuantity, 0) == 0;
}

// The demo installation in a temporary directory (the current directory
// while the benchmarks run), enlarged, with a copy of its table files to
// put back after every run.
struct Installation {
  test::TestMachine machine;
  fs::path directory, saved;
  std::vector<std::string> templateLine;
  std::string longInForce;
  std::string failedStep = "writing the demo";
  bool ready = false;

  Installation() {
    std::string pattern = (fs::temp_directory_path() / "qh-lifecycle-bench-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    saved = directory / "saved";
    if (WriteDemoInstallation(directory.string(), kToday) != 0) return;
    fs::current_path(directory);
    fs::create_directories(directory / "BAK");
    LoadSettings((directory / "qiheng-sales.ini").string(), machine.settings);
    EngineInit();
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
    EngineExit();
    if (ready) Keep();
  }
  ~Installation() {
    fs::current_path(fs::temp_directory_path());
    std::error_code error;
    fs::remove_all(directory, error);
  }

  bool ReadTemplate() {
    TableWithBuffer work;
    bool ok = work.Open(TableCatalog[kWorkSlot]) == 0 && RecordFirst(work.Table()) == 0 &&
              RecordGet(work.Table(), work.Buffer()) == 0;
    if (ok) templateLine = LineTexts(work.Buffer());
    return work.Close() == 0 && ok;
  }

  // Contracts in force until SALEWORK holds 100 000 lines and SALEWNAM
  // 20 000 contracts, dated from 1 January 1980 on, 20 a day.
  bool EnlargeWork() {
    TableWithBuffer lines, list;
    bool ok = lines.Open(TableCatalog[kWorkSlot]) == 0 &&
              list.Open(WorkListPath(TableCatalog[kWorkSlot]).c_str()) == 0;
    int32_t storedLines = 0, storedContracts = 0;
    ok = ok && TableRecordCount(lines.Table(), &storedLines) == 0 &&
         TableRecordCount(list.Table(), &storedContracts) == 0;
    const int added = kWorkContracts - storedContracts;
    const int longOnes = added / kLongEvery;
    const int shortOnes = added - longOnes;
    const int shortLines = kWorkLines - storedLines - kLongLines * longOnes;
    EngineDate base = 0;
    DateEncode(1, 1, 1980, &base);
    for (int k = 0, shortIndex = 0; ok && k < added; ++k) {
      const std::string number = WorkNumber(k);
      const EngineDate date = base + k / kContractsPerDay;
      int count = kLongLines;
      if (k % kLongEvery != kLongEvery / 2) {
        count = shortLines / shortOnes + (shortIndex < shortLines % shortOnes ? 1 : 0);
        ++shortIndex;
      } else if (longInForce.empty()) {
        longInForce = number;
      }
      for (int i = 0; ok && i < count; ++i) {
        ok = PutLine(lines.Buffer(), templateLine, number, date, i) &&
             RecordInsert(lines.Table(), lines.Buffer()) == 0;
      }
      ok = ok && PutHeader(list.Buffer(), templateLine, number, date) &&
           RecordInsert(list.Table(), list.Buffer()) == 0;
    }
    ok = ok && TableRecordCount(lines.Table(), &storedLines) == 0 &&
         TableRecordCount(list.Table(), &storedContracts) == 0 && storedLines == kWorkLines &&
         storedContracts == kWorkContracts;
    return lines.Close() == 0 && list.Close() == 0 && ok;
  }

  // The entered contract of 16 lines that activation and deletion take.
  bool AddEntered() {
    TableWithBuffer lines, list;
    EngineDate date = 0;
    DateEncode(6, 1, 1997, &date);
    bool ok = lines.Open(TableCatalog[kContractSlot]) == 0 &&
              list.Open(ContractListPath(TableCatalog[kContractSlot]).c_str()) == 0;
    for (int i = 0; ok && i < kLongLines; ++i) {
      ok = PutLine(lines.Buffer(), templateLine, kEntered, date, i) &&
           RecordInsert(lines.Table(), lines.Buffer()) == 0;
    }
    ok = ok && PutHeader(list.Buffer(), templateLine, kEntered, date) &&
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
    DateEncode(1, 1, 1995, &date);
    bool ok = backup.Open(kRestoreTable) == 0;
    for (int k = 0; ok && k < kRestoredContracts; ++k) {
      char number[20];
      std::snprintf(number, sizeof number, "XR%06d", k);
      for (int i = 0; ok && i < kRestoredLinesEach; ++i) {
        ok = PutLine(backup.Buffer(), templateLine, number, date + k / kContractsPerDay, i) &&
             RecordInsert(backup.Table(), backup.Buffer()) == 0;
      }
    }
    return backup.Close() == 0 && ok;
  }

  // The table files of the installation, kept and put back.
  std::vector<fs::path> TableFiles() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
      if (entry.is_regular_file() && entry.path().string().rfind(saved.string(), 0) != 0) {
        files.push_back(fs::relative(entry.path(), directory));
      }
    }
    return files;
  }
  void Keep() {
    for (const fs::path& file : TableFiles()) {
      fs::create_directories((saved / file).parent_path());
      fs::copy_file(directory / file, saved / file, fs::copy_options::overwrite_existing);
    }
  }
  void PutBack() {
    for (const fs::path& file : TableFiles()) {
      if (!fs::exists(saved / file)) fs::remove(directory / file);
    }
    for (const auto& entry : fs::recursive_directory_iterator(saved)) {
      if (!entry.is_regular_file()) continue;
      const fs::path file = fs::relative(entry.path(), saved);
      fs::copy_file(entry.path(), directory / file, fs::copy_options::overwrite_existing);
    }
  }
};

Installation& TheInstallation() {
  static Installation installation;
  return installation;
}

// The program's start-up as far as the tables and the screen are concerned.
void StartEngine() {
  EngineInit();
  ResetTableCatalog();
  LoadConfiguration();
  ResetScreen();
}

// Runs `work` (giving seconds, negative on failure) in a new process with
// the engine started there, and gives what it gave.
double InNewProcess(const std::function<double()>& work) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    StartEngine();
    double seconds = configFailed ? -1 : work();
    if (EngineExit() != 0) seconds = -1;
    _exit(write(ends[1], &seconds, sizeof seconds) == sizeof seconds ? 0 : 1);
  }
  close(ends[1]);
  double seconds = -1;
  if (child < 0 || read(ends[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
  close(ends[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return seconds;
}

// A task run whole with its keys: the seconds, negative when it waited for
// a key it was not given.
double TimeTask(const std::string& keys, const std::function<void()>& task) {
  ScriptedKeys script(keys);
  InstallKeyWaitService(&script);
  const double start = NowSeconds();
  task();
  const double seconds = NowSeconds() - start;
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
      if (!PutLine(scratch.Buffer(), line, "XS19970615-99", date, i)) failed = 1;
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
    const double start = NowSeconds();
    SaveContract();
    const double seconds = NowSeconds() - start;
    return failed ? -1 : seconds;
  }

 private:
  EngineDate date_ = 0;
};

// The store's own part of every case: the work table opened (read whole)
// and closed, in a process that has not read it yet.
double OpenWorkRun() {
  const double start = NowSeconds();
  TableWithBuffer work;
  const bool ok = work.Open(TableCatalog[kWorkSlot]) == 0;
  const double seconds = NowSeconds() - start;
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
    const double seconds = InNewProcess(run);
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
