// Speed and memory of the statistics, on the demo installation with
// SALEWORK enlarged to 100 000 and 1 000 000 lines over 400 customers:
// - statistics grouped by 客户名称 (its code table CLIENT, 400 rows) with a
//   comparison month, from the end of the dialog to the first page of the
//   result shown (the pass over SALEWORK, the result table written, the
//   report laid out and its first page drawn in the viewer), each run with
//   a freshly started engine, beside the store's own full read of SALEWORK
//   in the same run; the counter ratio is the one over the other;
// - the peak memory of such a run (the resident set's high-water mark,
//   reset just before it) over the size of the table files it reads;
// - each chart drawn for 400 rows and for 12.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controls/FieldCaptionList.h"
#include "demo/DemoInstallation.h"
#include "demo/DemoLayout.h"
#include "platform/Settings.h"
#include "screen/KeyWait.h"
#include "screen/ScreenText.h"
#include "startup/Configuration.h"
#include "statistics/StatisticsCharts.h"
#include "statistics/StatisticsComputation.h"
#include "statistics/StatisticsTask.h"
#include "store/TableCatalog.h"
#include "store/TableStore.h"
#include "support/TestMachine.h"

namespace {

using namespace qh;
namespace fs = std::filesystem;

constexpr uint16_t kClientSlot = 1, kWorkSlot = 32;
constexpr int kClients = 400;
constexpr const char* kResult = "RLTTABLE";
const DateTime kToday{2026, 12, 22, 9, 0, 0};

double NowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

EngineDate Date(int year, int month, int day) {
  EngineDate date = 0;
  DateEncode(static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year),
             &date);
  return date;
}

std::string ClientName(int i) {
  char name[40];
  std::snprintf(name, sizeof name, "启衡第%03d分公司", i);
  return name;
}

// Creates a table with the demo's structure of `name` at path.
bool CreateLike(const char* name, const std::string& path) {
  const DemoTable* table = FindDemoTable(name);
  if (table == nullptr) return false;
  std::vector<const char*> names, types;
  for (const DemoField& f : table->fields) {
    names.push_back(f.name);
    types.push_back(f.type);
  }
  return TableCreate(path.c_str(), static_cast<uint16_t>(names.size()), names.data(), types.data(),
                     table->keyFields) == 0;
}

// The demo installation in a temporary directory with CLIENT holding 400
// customers and SALEWORK `lines` lines spread over them and over two years.
struct Installation {
  test::TestMachine machine;
  fs::path directory;
  std::string workPath, clientPath;
  bool ready = false;

  explicit Installation(int lines) {
    std::string pattern = (fs::temp_directory_path() / "qh-statistics-bench-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    if (WriteDemoInstallation(directory.string(), kToday) != 0) return;
    fs::current_path(directory);
    LoadSettings((directory / "qiheng-sales.ini").string(), machine.settings);
    EngineInit();
    ResetTableCatalog();
    LoadConfiguration();
    workPath = TableCatalog[kWorkSlot];
    clientPath = TableCatalog[kClientSlot];
    ready = configFailed == 0 && WriteClients() && WriteWork(lines);
    EngineExit();
  }
  ~Installation() {
    fs::current_path(fs::temp_directory_path());
    std::error_code error;
    fs::remove_all(directory, error);
  }

  bool WriteClients() {
    if (!CreateLike("CLIENT", clientPath)) return false;
    TableHandle table = 0;
    RecordHandle buffer = 0;
    if (TableOpen(clientPath.c_str(), &table) || RecordBufferOpen(table, &buffer)) return false;
    for (int i = 0; i < kClients; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "K%04d", i);
      RecordBufferClear(buffer);
      FieldPutText(buffer, 1, code);
      FieldPutText(buffer, 2, ClientName(i).c_str());
      if (RecordInsert(table, buffer)) return false;
    }
    RecordBufferClose(buffer);
    return TableClose(table) == 0;
  }

  bool WriteWork(int lines) {
    if (!CreateLike("SALEWORK", workPath)) return false;
    TableHandle table = 0;
    RecordHandle buffer = 0;
    if (TableOpen(workPath.c_str(), &table) || RecordBufferOpen(table, &buffer)) return false;
    const EngineDate first = Date(2025, 1, 1);
    for (int i = 0; i < lines; ++i) {
      RecordBufferClear(buffer);
      char number[20];
      std::snprintf(number, sizeof number, "HT%08d", i / 5);
      FieldPutText(buffer, ContractField::Number, number);
      FieldPutDate(buffer, ContractField::SignDate, first + (i / 5) % 730);
      FieldPutText(buffer, ContractField::SignStyle, "面签");
      FieldPutText(buffer, ContractField::ClientName, ClientName((i * 7919) % kClients).c_str());
      FieldPutText(buffer, ContractField::Signer, "张三");
      FieldPutText(buffer, ContractField::GoodsName, "彩色电视机");
      FieldPutNumber(buffer, ContractField::Price, 2345.67);
      FieldPutNumber(buffer, ContractField::Quantity, 1 + i % 9);
      FieldPutNumber(buffer, ContractField::Amount, 2345.67 * (1 + i % 9));
      FieldPutDate(buffer, ContractField::DeliveryDate, first + (i / 5) % 730 + 30);
      if (RecordInsert(table, buffer)) return false;
    }
    RecordBufferClose(buffer);
    return TableClose(table) == 0;
  }

  // Bytes of the table files the statistics read: SALEWORK, CLIENT, ENGCH.
  uintmax_t ReadFileBytes() const {
    uintmax_t bytes = 0;
    for (const std::string& path : {workPath, clientPath, std::string(TableCatalog[34])}) {
      for (const char* extension : {".DB", ".PX"}) {
        std::error_code error;
        const uintmax_t size = fs::file_size(path + extension, error);
        if (!error) bytes += size;
      }
    }
    return bytes;
  }
};

// One installation at a time: a new size replaces the one before.
Installation& TheInstallation(int lines) {
  static std::unique_ptr<Installation> installation;
  static int size = -1;
  if (size != lines) {
    installation.reset();
    installation = std::make_unique<Installation>(lines);
    size = lines;
  }
  fs::current_path(installation->directory);
  return *installation;
}

// Grouped by 客户名称 (field 6), the amount (field 17), the month from
// 1 March 2026 against the month from 1 March 2025.
StatisticsRequest ClientRequest() {
  StatisticsRequest request;
  request.byField = ContractField::ClientName;
  request.contentFields[0] = ContractField::Amount;
  request.dateFieldCount = 2;
  request.dateFields[0] = ContractField::SignDate;
  request.dateFields[1] = ContractField::DeliveryDate;
  request.timeField = ContractField::SignDate;
  request.timeUnit = request.compareUnit = TimeUnit::Month;
  request.periods[0].start = Date(2026, 3, 1);
  request.comparePeriods[0].start = Date(2025, 3, 1);
  PeriodEnd(TimeUnit::Month, request.periods[0]);
  PeriodEnd(TimeUnit::Month, request.comparePeriods[0]);
  return request;
}

// The result menu's keys: Enter (browse) at its first wait, Esc in the
// viewer once its first page is shown (the moment is noted), Esc at the
// menu again.
class ResultMenuKeys : public KeyWaitService {
 public:
  double firstPage = 0;
  KeyCode ReadKey() override { return Next(); }
  KeyCode ReadKeyWithHelp(uint16_t) override { return Next(); }

 private:
  KeyCode Next() {
    ++waits_;
    if (waits_ == 1) return Key::Enter;
    if (waits_ == 2) firstPage = NowSeconds();
    return Key::Esc;
  }
  int waits_ = 0;
};

// One statistics run on a freshly started engine, from the opening of the
// table (the dialog's request given) to the first page of the result
// shown; seconds, or a negative number when it failed.
double RunStatistics(StatisticsResults& results) {
  EngineExit();
  EngineInit();
  ResultMenuKeys keys;
  InstallKeyWaitService(&keys);
  auto task = std::make_unique<StatisticsTask>(kWorkSlot);
  double elapsed = -1;
  // The table is opened before the dialog; its reading is counted too, so
  // that the run is measured from a store that holds nothing yet.
  const double start = NowSeconds();
  if (task->FieldCaptionListOpen(kWorkSlot) == 0) {
    task->request = ClientRequest();
    task->request.resultFieldCount = task->request.ResultFieldCount();
    if (task->ComputeStatistics() == 0) {
      task->FieldCaptionListClose();
      task->ShowResultMenu();
      if (keys.firstPage > 0) elapsed = keys.firstPage - start;
    }
  }
  results = task->results;
  task.reset();
  InstallKeyWaitService(nullptr);
  return results.rowCount > 0 ? elapsed : -1;
}

// The anchor: SALEWORK opened on a fresh engine and every record read.
void StoreFullRead(const std::string& path) {
  EngineExit();
  EngineInit();
  TableHandle table = 0;
  RecordHandle buffer = 0;
  TableOpen(path.c_str(), &table);
  RecordBufferOpen(table, &buffer);
  for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) RecordGet(table, buffer);
  RecordBufferClose(buffer);
  TableClose(table);
}

void BM_StatisticsByClientBesideFullRead(benchmark::State& state) {
  Installation& installation = TheInstallation(static_cast<int>(state.range(0)));
  if (!installation.ready) {
    state.SkipWithError("installation not written");
    return;
  }
  auto results = std::make_unique<StatisticsResults>();
  double statistics = 0, anchor = 0;
  for (auto _ : state) {
    const double t0 = NowSeconds();
    StoreFullRead(installation.workPath);
    const double t1 = NowSeconds();
    const double run = RunStatistics(*results);
    if (run < 0) {
      state.SkipWithError("statistics failed");
      return;
    }
    anchor += t1 - t0;
    statistics += run;
    state.SetIterationTime(run);
  }
  EngineExit();
  const double runs = static_cast<double>(state.iterations());
  state.counters["full_read_ms"] = 1000 * anchor / runs;
  state.counters["statistics_ms"] = 1000 * statistics / runs;
  state.counters["ratio"] = statistics / anchor;
  state.counters["rows"] = results->rowCount;
}
BENCHMARK(BM_StatisticsByClientBesideFullRead)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// The resident set's high-water mark in bytes (VmHWM).
uintmax_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

void ResetPeakResident() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_StatisticsPeakMemory(benchmark::State& state) {
  Installation& installation = TheInstallation(static_cast<int>(state.range(0)));
  if (!installation.ready) {
    state.SkipWithError("installation not written");
    return;
  }
  auto results = std::make_unique<StatisticsResults>();
  uintmax_t peak = 0;
  for (auto _ : state) {
    EngineExit();
    ResetPeakResident();
    if (RunStatistics(*results) < 0) {
      state.SkipWithError("statistics failed");
      return;
    }
    peak = std::max(peak, PeakResidentBytes());
  }
  EngineExit();
  const double files = static_cast<double>(installation.ReadFileBytes());
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["files_MB"] = files / 1e6;
  state.counters["peak_over_files"] = static_cast<double>(peak) / files;
}
BENCHMARK(BM_StatisticsPeakMemory)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The charts on the chart window: 0 pie, 1 line, 2 bar, each of one and of
// two series, for state.range(1) rows.
void BM_Chart(benchmark::State& state) {
  test::TestMachine machine;
  ResetScreen();
  ScreenWindow* window = WindowCreate(144, 50, 496, 370, 7, 9);
  WindowShow(window);
  const int rows = static_cast<int>(state.range(1));
  std::vector<std::array<char, kRowNameSize>> names(static_cast<size_t>(rows));
  std::vector<double> now(static_cast<size_t>(rows)), before(static_cast<size_t>(rows));
  std::vector<uint8_t> explode(static_cast<size_t>(rows), 0);
  explode[0] = 1;
  for (int i = 0; i < rows; ++i) {
    std::snprintf(names[static_cast<size_t>(i)].data(), kRowNameSize, "%s", ClientName(i).c_str());
    now[static_cast<size_t>(i)] = 1000.0 + (i * 7919) % 5000;
    before[static_cast<size_t>(i)] = 800.0 + (i * 104729) % 4000;
  }
  const auto list = reinterpret_cast<RowNameList>(names.data());
  const double* const series[2] = {now.data(), before.data()};
  const char* const titles[2] = {"本月  统计", "上月  统计"};
  for (auto _ : state) {
    WindowHide(window);
    WindowShow(window);
    switch (state.range(0)) {
      case 0:
        DrawPieChart(window, list, now.data(), explode.data(), rows);
        break;
      case 1:
        DrawLineChart2(window, list, series, rows, 2, titles);
        break;
      default:
        DrawBarChart2(window, list, series, rows, 2, titles);
        break;
    }
  }
  WindowDestroy(window);
}
BENCHMARK(BM_Chart)
    ->ArgsProduct({{0, 1, 2}, {12, 400}})
    ->ArgNames({"kind", "rows"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
