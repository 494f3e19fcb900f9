// Speed of the contract editor on big contract tables, on the demo
// installation with SALECNTC enlarged to 100 000 lines and SALENAME to
// 20 000 contracts (every contract with its lines; most have 4 to 5, every
// fiftieth has 16):
// - the save of a contract of 16 lines, new (add mode, a number not yet
//   used) and replacing a stored one of 16 lines (modify mode, the same
//   number): SaveContract alone, and the whole step after the user's y
//   (HeaderCommit, the number check where the editor makes it, and
//   SaveContract);
// - the opening of "2.销售合同修改": the menu action run in modify mode until
//   its contract pick list over SALENAME first waits for a key.
// Every case is timed "Cold", in a new process whose engine has never
// opened the contract tables (the start-up of the program done first), and
// "Warm", with the engine kept from run to run after one run not counted.
// The time shown is the mean of the runs; max_ms is the slowest run.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "contracts/ContractEditor.h"
#include "demo/DemoInstallation.h"
#include "demo/DemoLayout.h"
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

constexpr uint16_t kContractSlot = 5;
constexpr uint16_t kScratchSlot = 38;
constexpr int32_t kContractLines = 100000;
constexpr int32_t kListContracts = 20000;
constexpr int kSavedLines = 16;
// Every this many added contracts one has 16 lines: those are replaced.
constexpr int kReplacedEvery = 50;
constexpr int kContractsPerDay = 20;
const DateTime kToday{1997, 6, 15};

double NowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Key waits: the first one's moment is noted and Esc given; in the save
// cases any wait at all means an error box or a question came up.
class BenchKeys : public KeyWaitService {
 public:
  int waits = 0;
  double firstWait = 0;

  KeyCode ReadKey() override {
    if (waits++ == 0) firstWait = NowSeconds();
    return Key::Esc;
  }
  KeyCode ReadKeyWithHelp(uint16_t) override { return ReadKey(); }
};

// The number of added contract k: the demo's form (prefix, signing date,
// sequence within the day), dated from 1 January 1980 on.
std::string AddedNumber(int k) {
  EngineDate base = 0;
  DateEncode(1, 1, 1980, &base);
  int16_t month = 0, day = 0, year = 0;
  DateDecode(base + k / kContractsPerDay, &month, &day, &year);
  char number[20];
  std::snprintf(number, sizeof number, "XS%04d%02d%02d-%02d", year % 10000, month % 100, day % 100,
                k % kContractsPerDay + 1);
  return number;
}

// Numbers saved as new contracts: after the demo's today, never stored.
std::string NewNumber(int64_t run) {
  char number[20];
  std::snprintf(number, sizeof number, "XS19970616-%04d", static_cast<int>(run % 10000));
  return number;
}

// Deletes every record whose field 1 is the number; the count deleted.
int DeleteRecordsOf(const char* path, const std::string& number) {
  TableWithBuffer opened;
  if (opened.Open(path) != 0) return -1;
  const TableHandle table = opened.Table();
  const RecordHandle buffer = opened.Buffer();
  int deleted = 0;
  if (FieldPutText(buffer, 1, number.c_str()) != 0) deleted = -1;
  while (deleted >= 0 && FieldSearch(table, buffer, 1, 0) == 0) {
    deleted = RecordDelete(table) == 0 ? deleted + 1 : -1;
  }
  if (opened.Close() != 0) deleted = -1;
  return deleted;
}

// The records whose field 1 is the number, and the table's record count.
bool CountRecordsOf(const char* path, const std::string& number, int* matching, int32_t* total) {
  TableWithBuffer opened;
  if (opened.Open(path) != 0) return false;
  const TableHandle table = opened.Table();
  const RecordHandle buffer = opened.Buffer();
  bool ok = FieldPutText(buffer, 1, number.c_str()) == 0 && TableRecordCount(table, total) == 0;
  *matching = 0;
  for (ErrorCode found = FieldSearch(table, buffer, 1, 0); ok && found == 0;
       found = FieldSearch(table, buffer, 1, 1)) {
    ++*matching;
  }
  return opened.Close() == 0 && ok;
}

// The demo installation in a temporary directory (the current directory
// while the benchmarks run) with the sales contract tables enlarged. The
// engine is stopped between cases.
struct Installation {
  test::TestMachine machine;
  fs::path directory;
  std::string linesPath, listPath;
  // A stored demo contract's header and first line: what the saved
  // contracts are made of.
  std::string method, staff, client, signer;
  std::vector<std::string> templateLine;
  std::vector<std::string> replaceable;
  bool ready = false;

  Installation() {
    std::string pattern = (fs::temp_directory_path() / "qh-contract-bench-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    if (WriteDemoInstallation(directory.string(), kToday) != 0) return;
    fs::current_path(directory);
    LoadSettings((directory / "qiheng-sales.ini").string(), machine.settings);
    EngineInit();
    ResetTableCatalog();
    LoadConfiguration();
    linesPath = TableCatalog[kContractSlot];
    listPath = ContractListPath(linesPath.c_str());
    ready = configFailed == 0 && ReadTemplate() && Enlarge();
    EngineExit();
  }
  ~Installation() {
    fs::current_path(fs::temp_directory_path());
    std::error_code error;
    fs::remove_all(directory, error);
  }

  bool ReadTemplate() {
    TableWithBuffer opened;
    if (opened.Open(linesPath.c_str()) != 0) return false;
    const TableHandle table = opened.Table();
    const RecordHandle buffer = opened.Buffer();
    bool ok = RecordFirst(table) == 0 && RecordGet(table, buffer) == 0;
    char text[256];
    for (uint16_t field = 1; ok && field <= ContractField::LineTableFields; ++field) {
      ok = FieldGetText(buffer, field, sizeof text, text) == 0;
      templateLine.emplace_back(text);
    }
    if (opened.Close() != 0 || !ok) return false;
    method = templateLine[ContractField::SignStyle - 1];
    staff = templateLine[ContractField::Staff - 1];
    client = templateLine[ContractField::ClientCode - 1];
    signer = templateLine[ContractField::Signer - 1];
    return true;
  }

  // Puts the template line into a buffer with a number, date and quantity.
  bool PutLine(RecordHandle buffer, const std::string& number, EngineDate date, int line) const {
    for (uint16_t field = 1; field <= ContractField::LineTableFields; ++field) {
      if (FieldPutText(buffer, field, templateLine[field - 1].c_str()) != 0) return false;
    }
    double price = 0;
    FieldGetNumber(buffer, ContractField::Price, &price);
    const double quantity = 10.0 * (line + 1);
    return FieldPutText(buffer, ContractField::Number, number.c_str()) == 0 &&
           FieldPutDate(buffer, ContractField::SignDate, date) == 0 &&
           FieldPutNumber(buffer, ContractField::Quantity, quantity) == 0 &&
           FieldPutNumber(buffer, ContractField::Amount, price * quantity) == 0;
  }

  // Adds contracts, each with its lines in SALECNTC and its record in
  // SALENAME, until the two tables hold 100 000 lines and 20 000 contracts.
  bool Enlarge() {
    TableWithBuffer openedLines, openedList;
    bool ok = openedLines.Open(linesPath.c_str()) == 0 && openedList.Open(listPath.c_str()) == 0;
    const TableHandle lines = openedLines.Table(), list = openedList.Table();
    const RecordHandle line = openedLines.Buffer(), entry = openedList.Buffer();
    int32_t storedLines = 0, storedContracts = 0;
    ok = ok && TableRecordCount(lines, &storedLines) == 0 &&
         TableRecordCount(list, &storedContracts) == 0 && RecordFirst(list) == 0 &&
         RecordGet(list, entry) == 0;
    const int added = kListContracts - storedContracts;
    const int longOnes = added / kReplacedEvery;
    const int shortOnes = added - longOnes;
    const int shortLines = kContractLines - storedLines - kSavedLines * longOnes;
    ok = ok && shortOnes > 0 && shortLines >= shortOnes;
    EngineDate base = 0;
    DateEncode(1, 1, 1980, &base);
    for (int k = 0, shortIndex = 0; ok && k < added; ++k) {
      const std::string number = AddedNumber(k);
      const EngineDate date = base + k / kContractsPerDay;
      int count = 0;
      if (k % kReplacedEvery == kReplacedEvery / 2 &&
          static_cast<int>(replaceable.size()) < longOnes) {
        count = kSavedLines;
        replaceable.push_back(number);
      } else {
        // The short contracts share the rest of the lines evenly.
        count = shortLines / shortOnes + (shortIndex < shortLines % shortOnes ? 1 : 0);
        ++shortIndex;
      }
      for (int i = 0; ok && i < count; ++i) {
        ok = PutLine(line, number, date, i) && RecordInsert(lines, line) == 0;
      }
      ok = ok && FieldPutText(entry, ContractField::Number, number.c_str()) == 0 &&
           FieldPutDate(entry, ContractField::SignDate, date) == 0 &&
           RecordInsert(list, entry) == 0;
    }
    ok = ok && TableRecordCount(lines, &storedLines) == 0 &&
         TableRecordCount(list, &storedContracts) == 0 && storedLines == kContractLines &&
         storedContracts == kListContracts && static_cast<int>(replaceable.size()) == longOnes;
    if (openedLines.Close() != 0) ok = false;
    if (openedList.Close() != 0) ok = false;
    return ok;
  }
};

Installation& TheInstallation() {
  static Installation installation;
  return installation;
}

// The editor with a contract of 16 lines in its scratch table and its
// header on the screen, as after the user's editing; the number is set per
// run. Reaches the save's protected steps.
class BenchEditor : public ContractEditor {
 public:
  BenchEditor(const Installation& setting, uint8_t editMode)
      : ContractEditor(kContractSlot, editMode) {
    if (failed || CheckEngine(TableEmpty(scratchName)) != 0) return;
    TableWithBuffer opened;
    if (CheckEngine(opened.Open(scratchName)) != 0) return;
    const TableHandle scratch = opened.Table();
    const RecordHandle line = opened.Buffer();
    EngineDate signedOn = 0;
    DateEncode(6, 15, 1997, &signedOn);
    for (int i = 0; i < kSavedLines && !failed; ++i) {
      if (!setting.PutLine(line, NewNumber(0), signedOn, i)) failed = 1;
      if (!failed) CheckEngine(RecordInsert(scratch, line));
    }
    CheckEngine(opened.Close());
    if (failed) return;
    CopyGb2312Text(dateText, sizeof dateText, "1997.06.15");
    CopyGb2312Text(method, sizeof method, setting.method.c_str());
    CopyGb2312Text(staffName, sizeof staffName, setting.staff.c_str());
    CopyGb2312Text(clientNumber, sizeof clientNumber, setting.client.c_str());
    CopyGb2312Text(signer, sizeof signer, setting.signer.c_str());
    // The steps of ContractEditorRun between loading and editing.
    FormOpen(kScratchSlot, false);
    if (failed) return;
    HeaderBuildControls();
    if (failed) return;
    HeaderShow();
    GridShow();
    if (lineCount != kSavedLines) failed = 1;
  }

  // The number the user typed (in modify mode also the one picked).
  void SetNumber(const std::string& text) {
    controls[0]->SetText(text.c_str());
    if (mode == kModify) CopyGb2312Text(oldNumber, sizeof oldNumber, text.c_str());
  }

  // What ContractEditorRun does after the y before the save.
  bool BeforeSave() {
    HeaderCommit();
    if (failed) return false;
    if (mode == kAdd || std::strcmp(number, oldNumber) != 0) return CheckContractNumber() == 1;
    return true;
  }
  void Save() { SaveContract(); }
};

enum class Step { SaveOnly, WholeStep };

// The contract of a run: a new number, or one of the stored contracts of
// 16 lines spread over the table.
std::string NumberOfRun(const Installation& setting, uint8_t mode, int64_t run) {
  if (mode == ContractEditor::kAdd) return NewNumber(run);
  return setting.replaceable[static_cast<size_t>(run * 37) % setting.replaceable.size()];
}

// One save on the editor: the seconds the timed steps took, or a negative
// number when a step failed, a key was waited for or the tables do not end
// as they should. A new contract is taken out again afterwards.
double TimeOneSave(BenchEditor& editor, Step step, int64_t run) {
  const Installation& setting = TheInstallation();
  const std::string number = NumberOfRun(setting, editor.mode, run);
  BenchKeys keys;
  InstallKeyWaitService(&keys);
  editor.SetNumber(number);
  double seconds = -1;
  if (step == Step::SaveOnly) {
    if (editor.BeforeSave()) {
      const double start = NowSeconds();
      editor.Save();
      seconds = NowSeconds() - start;
    }
  } else {
    const double start = NowSeconds();
    if (editor.BeforeSave()) editor.Save();
    seconds = NowSeconds() - start;
  }
  InstallKeyWaitService(nullptr);
  if (editor.failed || keys.waits != 0) return -1;
  if (editor.mode == ContractEditor::kAdd) {
    if (DeleteRecordsOf(setting.linesPath.c_str(), number) != kSavedLines ||
        DeleteRecordsOf(setting.listPath.c_str(), number) != 1) {
      return -1;
    }
  } else {
    int lines = 0, listed = 0;
    int32_t lineTotal = 0, listTotal = 0;
    if (!CountRecordsOf(setting.linesPath.c_str(), number, &lines, &lineTotal) ||
        !CountRecordsOf(setting.listPath.c_str(), number, &listed, &listTotal) ||
        lines != kSavedLines || listed != 1 || lineTotal != kContractLines ||
        listTotal != kListContracts) {
      return -1;
    }
  }
  return seconds;
}

// The program's start-up as far as the tables are concerned.
void StartEngine() {
  EngineInit();
  ResetTableCatalog();
  LoadConfiguration();
  ResetScreen();
}

// Runs `work` (giving seconds, negative on failure) in a child process
// with the engine started there, and gives what it gave.
template <typename Work>
double InNewProcess(Work work) {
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

// Sets the iteration's time and keeps the slowest; false on a failed run.
bool Record(benchmark::State& state, double seconds, double& slowest) {
  if (seconds < 0) {
    state.SkipWithError("the run failed");
    return false;
  }
  state.SetIterationTime(seconds);
  slowest = std::max(slowest, seconds);
  return true;
}

bool Ready(benchmark::State& state) {
  if (!TheInstallation().ready) {
    state.SkipWithError("the installation could not be written");
    return false;
  }
  return true;
}

void SaveCold(benchmark::State& state, uint8_t mode, Step step) {
  if (!Ready(state)) return;
  double slowest = 0;
  int64_t run = 0;
  for (auto _ : state) {
    const double seconds = InNewProcess([&] {
      BenchEditor editor(TheInstallation(), mode);
      return editor.failed ? -1 : TimeOneSave(editor, step, run);
    });
    ++run;
    if (!Record(state, seconds, slowest)) break;
  }
  state.counters["max_ms"] = 1e3 * slowest;
}

void SaveWarm(benchmark::State& state, uint8_t mode, Step step) {
  if (!Ready(state)) return;
  StartEngine();
  {
    BenchEditor editor(TheInstallation(), mode);
    double slowest = 0;
    int64_t run = 1000;
    // One save first, so that every table the save uses has been read.
    if (editor.failed || TimeOneSave(editor, step, run++) < 0) {
      state.SkipWithError("the first save failed");
    } else {
      for (auto _ : state) {
        if (!Record(state, TimeOneSave(editor, step, run++), slowest)) break;
      }
    }
    state.counters["max_ms"] = 1e3 * slowest;
  }
  EngineExit();
}

// "2.销售合同修改" from the menu action to the pick list's first key wait
// (Esc there ends the task); negative when the list never waited or the
// task failed.
double TimeOneOpen() {
  BenchKeys keys;
  InstallKeyWaitService(&keys);
  const double start = NowSeconds();
  RunContractChange(kContractSlot);
  InstallKeyWaitService(nullptr);
  return keys.waits == 1 ? keys.firstWait - start : -1;
}

void OpenCold(benchmark::State& state) {
  if (!Ready(state)) return;
  double slowest = 0;
  for (auto _ : state) {
    if (!Record(state, InNewProcess(TimeOneOpen), slowest)) break;
  }
  state.counters["max_ms"] = 1e3 * slowest;
}

void OpenWarm(benchmark::State& state) {
  if (!Ready(state)) return;
  StartEngine();
  double slowest = 0;
  if (TimeOneOpen() < 0) {
    state.SkipWithError("the first open failed");
  } else {
    for (auto _ : state) {
      if (!Record(state, TimeOneOpen(), slowest)) break;
    }
  }
  state.counters["max_ms"] = 1e3 * slowest;
  EngineExit();
}

constexpr uint8_t kNew = ContractEditor::kAdd, kReplace = ContractEditor::kModify;

BENCHMARK_CAPTURE(SaveCold, NewSaveContract, kNew, Step::SaveOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);
BENCHMARK_CAPTURE(SaveWarm, NewSaveContract, kNew, Step::SaveOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(SaveCold, ReplaceSaveContract, kReplace, Step::SaveOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);
BENCHMARK_CAPTURE(SaveWarm, ReplaceSaveContract, kReplace, Step::SaveOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(SaveCold, NewWholeStep, kNew, Step::WholeStep)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);
BENCHMARK_CAPTURE(SaveWarm, NewWholeStep, kNew, Step::WholeStep)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(SaveCold, ReplaceWholeStep, kReplace, Step::WholeStep)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);
BENCHMARK_CAPTURE(SaveWarm, ReplaceWholeStep, kReplace, Step::WholeStep)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(OpenCold)
    ->Name("OpenContractChange/Cold")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);
BENCHMARK(OpenWarm)
    ->Name("OpenContractChange/Warm")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
