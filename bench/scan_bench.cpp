// Speed of the table scan side by side against the same scan on one
// thread, on the demo installation's SALEWORK of 50 000, 100 000 and
// 1 000 000 lines, with the query's kind of tests (a signing date within a
// year, the client's name holding "北京", an amount from 1000 to 5000) and
// the records that pass only counted. Both scans run in each iteration on
// the table already open; the time shown is the side-by-side scan's, the
// counters are both times and their ratio (one_thread_over_side_by_side:
// above 1 where the threads pay). The first side-by-side scan of the run is
// made before timing, so that the helper threads' start is not measured.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "BenchTables.h"
#include "demo/DemoInstallation.h"
#include "demo/DemoLayout.h"
#include "store/TableScan.h"
#include "store/TableStore.h"

namespace {

using namespace qh;
namespace fs = std::filesystem;
namespace F = ContractField;

constexpr char kClientTerm[] = "北京";
constexpr double kLowAmount = 1000, kHighAmount = 5000;

// The demo installation with SALEWORK of `lines` lines, its engine started
// and the table open; removed at the end of the case.
struct OpenWorkTable {
  fs::path directory;
  TableHandle table = 0;
  explicit OpenWorkTable(int lines) {
    std::string pattern = (fs::temp_directory_path() / "qh-scan-bench-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    WriteDemoInstallation(directory.string(), DateTime{1997, 6, 15}, lines);
    EngineExit();
    EngineInit();
    TableOpen((directory / "DATA" / "SALEWORK").c_str(), &table);
  }
  ~OpenWorkTable() {
    TableClose(table);
    EngineExit();
    std::error_code ec;
    fs::remove_all(directory, ec);
  }
};

// The slots of the fields tested and the test itself.
struct QueryTest {
  uint16_t signedSlot = 0, clientSlot = 0, amountSlot = 0;
  EngineDate from = 0, to = 0;
  explicit QueryTest(TableScan& scan) {
    DateEncode(6, 15, 1996, &from);
    DateEncode(6, 15, 1997, &to);
    scan.Read(F::SignDate, ScanRead::Date, &signedSlot);
    scan.Read(F::ClientName, ScanRead::Text, &clientSlot);
    scan.Read(F::Amount, ScanRead::Number, &amountSlot);
  }
  bool operator()(const ScannedRecord& record) const {
    const EngineDate date = record.Date(signedSlot);
    if (date < from || date > to) return false;
    if (record.Text(clientSlot).find(kClientTerm) == std::string_view::npos) return false;
    const double amount = record.Number(amountSlot);
    return amount >= kLowAmount && amount <= kHighAmount;
  }
};

double SideBySideSeconds(TableHandle table, int32_t* taken) {
  TableScan scan(table);
  const QueryTest test(scan);
  const double start = bench::NowSeconds();
  static_cast<void>(scan.RunSideBySide(test, [] {}));
  const double seconds = bench::NowSeconds() - start;
  *taken = scan.Taken();
  return seconds;
}

double OneThreadSeconds(TableHandle table, int32_t* taken) {
  TableScan scan(table);
  const QueryTest test(scan);
  const double start = bench::NowSeconds();
  static_cast<void>(scan.Run(test));
  const double seconds = bench::NowSeconds() - start;
  *taken = scan.Taken();
  return seconds;
}

void BM_ScanSideBySide(benchmark::State& state) {
  OpenWorkTable work(static_cast<int>(state.range(0)));
  int32_t taken = 0, takenAlone = 0;
  SideBySideSeconds(work.table, &taken);
  double together = 0, alone = 0;
  for (auto _ : state) {
    const double seconds = SideBySideSeconds(work.table, &taken);
    state.SetIterationTime(seconds);
    together += seconds;
    alone += OneThreadSeconds(work.table, &takenAlone);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["taken"] = taken;
  state.counters["taken_one_thread"] = takenAlone;
  state.counters["side_by_side_ms"] = 1000 * together / runs;
  state.counters["one_thread_ms"] = 1000 * alone / runs;
  state.counters["one_thread_over_side_by_side"] = alone / together;
}
BENCHMARK(BM_ScanSideBySide)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
