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

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchTables.h"
#include "contracts/ContractEditor.h"
#include "platform/Gb2312.h"
#include "screen/KeyWait.h"
#include "store/TableCatalog.h"
#include "store/TableStore.h"
#include "store/TableWithBuffer.h"

namespace {

using namespace qh;

constexpr uint16_t kContractSlot = 5;
constexpr uint16_t kScratchSlot = 38;
constexpr int32_t kContractLines = 100000;
constexpr int32_t kListContracts = 20000;
constexpr int kSavedLines = 16;
const DateTime kToday{1997, 6, 15};

// Key waits: the first one's moment is noted and Esc given; in the save
// cases any wait at all means an error box or a question came up.
class BenchKeys : public KeyWaitService {
 public:
  int waits = 0;
  double firstWait = 0;

  KeyCode ReadKey() override {
    if (waits++ == 0) firstWait = bench::NowSeconds();
    return Key::Esc;
  }
  KeyCode ReadKeyWithHelp(uint16_t) override { return ReadKey(); }
};

// The number of added contract k: the demo's form (prefix, signing date,
// sequence within the day).
std::string AddedNumber(int k) {
  int16_t month = 0, day = 0, year = 0;
  DateDecode(bench::EnlargedContractDate(k), &month, &day, &year);
  char number[20];
  std::snprintf(number, sizeof number, "XS%04d%02d%02d-%02d", year % 10000, month % 100, day % 100,
                k % 20 + 1);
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
// while the benchmarks run) with SALECNTC enlarged to 100 000 lines and
// SALENAME to 20 000 contracts; the contracts of 16 lines are the ones
// replaced. The engine is stopped between cases.
struct Installation {
  bench::DemoDirectory demo{"qh-contract-bench", kToday};
  std::string linesPath, listPath;
  // A stored demo contract's first line: what the saved contracts are made
  // of, and its header.
  std::vector<std::string> templateLine;
  std::string method, staff, client, signer;
  std::vector<std::string> replaceable;
  bool ready = false;

  Installation() {
    if (!demo.written) return;
    static_cast<void>(EngineInit());
    ResetTableCatalog();
    LoadConfiguration();
    linesPath = TableCatalog[kContractSlot];
    listPath = ContractListPath(linesPath.c_str());
    templateLine = bench::FirstLineTexts(linesPath.c_str());
    ready = configFailed == 0 && !templateLine.empty() &&
            bench::EnlargeContractPair(linesPath.c_str(), listPath.c_str(), templateLine,
                                       kContractLines, kListContracts, AddedNumber, &replaceable);
    static_cast<void>(EngineExit());
    if (!ready) return;
    method = templateLine[ContractField::SignStyle - 1];
    staff = templateLine[ContractField::Staff - 1];
    client = templateLine[ContractField::ClientCode - 1];
    signer = templateLine[ContractField::Signer - 1];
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
    if (failed || CheckEngine(EmptyScratchTable()) != 0) return;
    TableWithBuffer opened;
    if (CheckEngine(opened.Open(scratchName)) != 0) return;
    const TableHandle scratch = opened.Table();
    const RecordHandle line = opened.Buffer();
    EngineDate signedOn = 0;
    DateEncode(6, 15, 1997, &signedOn);
    for (int i = 0; i < kSavedLines && !failed; ++i) {
      if (!bench::PutContractLine(line, setting.templateLine, NewNumber(0), signedOn,
                                  10.0 * (i + 1))) {
        failed = 1;
      }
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
      const double start = bench::NowSeconds();
      editor.Save();
      seconds = bench::NowSeconds() - start;
    }
  } else {
    const double start = bench::NowSeconds();
    if (editor.BeforeSave()) editor.Save();
    seconds = bench::NowSeconds() - start;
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
    const double seconds = bench::InNewProcess([&] {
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
  bench::StartEngine();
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
  const double start = bench::NowSeconds();
  RunContractChange(kContractSlot);
  InstallKeyWaitService(nullptr);
  return keys.waits == 1 ? keys.firstWait - start : -1;
}

void OpenCold(benchmark::State& state) {
  if (!Ready(state)) return;
  double slowest = 0;
  for (auto _ : state) {
    if (!Record(state, bench::InNewProcess(TimeOneOpen), slowest)) break;
  }
  state.counters["max_ms"] = 1e3 * slowest;
}

void OpenWarm(benchmark::State& state) {
  if (!Ready(state)) return;
  bench::StartEngine();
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
