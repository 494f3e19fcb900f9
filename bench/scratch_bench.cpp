// Speed of a scratch table's life as a query gives it one: TMPTABLE made
// afresh (an old one found and deleted first), opened, 144 records of the
// query's three shown fields inserted, closed with its write-back, opened
// again for the first result page, and deleted after the browse. Each step
// is timed on its own and reported as a counter in microseconds.
//
// Measured beside it in the same run: the same life of a table of the same
// shape in a shared directory, written with every protection a shared
// table has (its lock, syncs, commit marker); the scratch case reports its
// ratio to it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchTables.h"
#include "store/TableStore.h"

namespace {

using namespace qh;
using bench::NowSeconds;
namespace fs = std::filesystem;

constexpr int kResultRecords = 144;
const char* const kNames[] = {"Number", "ClientName", "Amount"};
const char* const kTypes[] = {"A16", "A40", "N"};
constexpr uint16_t kFields = 3;

// A temporary installation with the engine started in it, for the run.
struct Installation {
  fs::path directory;
  Installation() {
    std::string pattern = (fs::temp_directory_path() / "qh-scratch-bench-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    fs::create_directory(directory / "DATA");
    fs::current_path(directory);
    EngineInit();
  }
  ~Installation() {
    EngineExit();
    std::error_code ec;
    fs::remove_all(directory, ec);
  }
};

Installation& TheInstallation() {
  static Installation installation;
  return installation;
}

// The seconds of each step of one life of the table at `path`.
struct StepSeconds {
  double create = 0, open = 0, fill = 0, close = 0, reopen = 0, remove = 0;
  double Total() const { return create + open + fill + close + reopen + remove; }
};

void LiveOnce(const char* path, StepSeconds& steps) {
  double at = NowSeconds();
  auto lap = [&at](double& into) {
    const double now = NowSeconds();
    into += now - at;
    at = now;
  };
  bool exists = false;
  static_cast<void>(TableExists(path, &exists));
  if (exists) static_cast<void>(TableDelete(path));
  static_cast<void>(TableCreate(path, kFields, kNames, kTypes));
  lap(steps.create);

  TableHandle table = 0;
  RecordHandle buffer = 0;
  static_cast<void>(TableOpen(path, &table));
  lap(steps.open);
  static_cast<void>(RecordBufferOpen(table, &buffer));
  char number[20];
  for (int i = 0; i < kResultRecords; ++i) {
    std::snprintf(number, sizeof number, "HT%08d", i);
    static_cast<void>(FieldPutText(buffer, 1, number));
    static_cast<void>(FieldPutText(buffer, 2, "北京市启衡商务有限公司"));
    static_cast<void>(FieldPutNumber(buffer, 3, 1000.0 + i));
    static_cast<void>(RecordInsert(table, buffer));
  }
  static_cast<void>(RecordBufferClose(buffer));
  lap(steps.fill);
  static_cast<void>(TableClose(table));
  lap(steps.close);

  static_cast<void>(TableOpen(path, &table));
  static_cast<void>(RecordBufferOpen(table, &buffer));
  int page = 0;
  for (ErrorCode e = RecordFirst(table); e == 0 && page < 15; e = RecordNext(table), ++page) {
    static_cast<void>(RecordGet(table, buffer));
  }
  static_cast<void>(RecordBufferClose(buffer));
  static_cast<void>(TableClose(table));
  lap(steps.reopen);
  static_cast<void>(TableDelete(path));
  lap(steps.remove);
}

double g_sharedSeconds = 0;

void ReportSteps(benchmark::State& state, const StepSeconds& steps) {
  const double n = static_cast<double>(state.iterations());
  state.counters["create_us"] = 1e6 * steps.create / n;
  state.counters["open_us"] = 1e6 * steps.open / n;
  state.counters["fill_us"] = 1e6 * steps.fill / n;
  state.counters["close_us"] = 1e6 * steps.close / n;
  state.counters["reopen_us"] = 1e6 * steps.reopen / n;
  state.counters["delete_us"] = 1e6 * steps.remove / n;
}

void BM_SharedTableLife(benchmark::State& state) {
  TheInstallation();
  StepSeconds steps;
  for (auto _ : state) LiveOnce("DATA/RESULT", steps);
  ReportSteps(state, steps);
  g_sharedSeconds = steps.Total() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SharedTableLife)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ScratchTableLife(benchmark::State& state) {
  TheInstallation();
  StepSeconds steps;
  for (auto _ : state) LiveOnce("TMPTABLE", steps);
  ReportSteps(state, steps);
  const double seconds = steps.Total() / static_cast<double>(state.iterations());
  if (g_sharedSeconds > 0) state.counters["shared_over_scratch"] = g_sharedSeconds / seconds;
}
BENCHMARK(BM_ScratchTableLife)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
