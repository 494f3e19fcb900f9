// Speed of the pick list over a keyed table of 100 000 records: opening it
// (the table read from its file, the captions looked up, both windows drawn
// and the first twenty records loaded), and the keys of one choice: a
// six-character prefix typed into the list and then PgDn to the end of the
// table. Each key is timed from one key wait to the next, which is what the
// user waits for: handling the key and drawing its result.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "BenchTables.h"
#include "controls/PickList.h"
#include "screen/KeyWait.h"
#include "screen/ScreenText.h"
#include "store/TableCatalog.h"
#include "store/TableStore.h"
#include "support/TestMachine.h"

namespace {

using namespace qh;
namespace fs = std::filesystem;

constexpr int kRecords = 100000;
constexpr char kTable[] = "CODES";
constexpr char kColumns[] = "\x01\x02\x03\x04\x05";
// Typed into the list: the prefix of the key of record 54 322.
constexpr char kPrefix[] = "054321";

double NowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The code table and the captions table in a temporary directory that is
// the current directory while the benchmarks run.
struct Tables {
  fs::path directory;

  Tables() {
    std::string pattern = (fs::temp_directory_path() / "qh-picklist-bench-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    fs::current_path(directory);
    EngineInit();
    const char* dictionaryNames[] = {"FieldName", "FieldKind", "CodeSlot", "LookupList",
                                     "FieldCaption"};
    const char* dictionaryTypes[] = {"A25", "A1", "S", "A6", "A8"};
    TableCreate("ENGCH", 5, dictionaryNames, dictionaryTypes, 1);
    TableHandle table;
    RecordHandle buffer;
    TableOpen("ENGCH", &table);
    RecordBufferOpen(table, &buffer);
    const char* captions[][2] = {{"Amount", "金额"},
                                 {"Code", "编号"},
                                 {"Count", "数量"},
                                 {"Name", "名称"},
                                 {"Signed", "日期"}};
    for (const auto& entry : captions) {
      RecordBufferClear(buffer);
      FieldPutText(buffer, 1, entry[0]);
      FieldPutText(buffer, 5, entry[1]);
      RecordInsert(table, buffer);
    }
    RecordBufferClose(buffer);
    TableClose(table);

    bench::WriteKeyedCodeTable(kTable, kRecords);
    EngineExit();
  }
  ~Tables() {
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(directory);
  }
};

const Tables& TheTables() {
  static Tables tables;
  return tables;
}

// Keys from a list; the moment each wait begins is noted.
class TimedKeys : public KeyWaitService {
 public:
  std::vector<KeyCode> keys;
  std::vector<double> waits;
  size_t next = 0;

  KeyCode ReadKey() override {
    waits.push_back(NowSeconds());
    return next < keys.size() ? keys[next++] : Key::Esc;
  }
  KeyCode ReadKeyWithHelp(uint16_t) override { return ReadKey(); }
};

// The pick list's surroundings: the test machine, the screen as at
// start-up, the captions table in the catalog and a started engine.
struct Setting {
  test::TestMachine machine;
  Setting() {
    TheTables();
    ResetScreen();
    ResetTableCatalog();
    std::snprintf(TableCatalog[34], kCatalogSlotSize, "ENGCH");
  }
};

void BM_PickListOpen(benchmark::State& state) {
  Setting setting;
  for (auto _ : state) {
    state.PauseTiming();
    EngineInit();
    state.ResumeTiming();
    auto pick = PickListCreate(10, kTable, kColumns, "编号");
    benchmark::DoNotOptimize(pick.get());
    state.PauseTiming();
    if (pick->Failed() || pick->RecordCount() != kRecords) state.SkipWithError("open failed");
    pick.reset();
    EngineExit();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PickListOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// One choice: Tab to the list, the prefix typed, PgDn until the last
// record is highlighted, Enter. Reports the mean and the slowest key of
// the typing and of the paging, in microseconds.
void BM_PickListTypeAndPage(benchmark::State& state) {
  Setting setting;
  EngineInit();
  auto pick = PickListCreate(10, kTable, kColumns, "编号");
  if (pick == nullptr || pick->Failed()) {
    state.SkipWithError("open failed");
    return;
  }
  const size_t typed = sizeof kPrefix - 1;
  // From record 54 322 a page of 20 at a time while a whole page follows,
  // then one PgDn onto the last record.
  size_t pages = 1;
  for (int32_t top = 54321; top + 20 < kRecords; top += 20) ++pages;
  TimedKeys keys;
  keys.keys.push_back(Key::Tab);
  keys.keys.insert(keys.keys.end(), kPrefix, kPrefix + typed);
  keys.keys.insert(keys.keys.end(), pages, Key::PgDn);
  keys.keys.push_back(Key::Enter);
  InstallKeyWaitService(&keys);

  std::vector<double> typing, paging;
  for (auto _ : state) {
    keys.next = 0;
    keys.waits.clear();
    const uint8_t chosen = pick->Run();
    state.PauseTiming();
    if (chosen != 1 || pick->Record() != kRecords - 1) {
      state.SkipWithError("the choice did not end on the last record");
      break;
    }
    // waits[k + 1] - waits[k] is the time key k took.
    for (size_t k = 1; k + 1 < keys.waits.size(); ++k) {
      const double seconds = keys.waits[k + 1] - keys.waits[k];
      (k <= typed ? typing : paging).push_back(seconds);
    }
    // Back to the first record for the next choice.
    TimedKeys home;
    home.keys = {Key::Home, Key::Tab, Key::Esc};
    InstallKeyWaitService(&home);
    pick->Run();
    InstallKeyWaitService(&keys);
    state.ResumeTiming();
  }
  InstallKeyWaitService(nullptr);
  auto mean = [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : 1e6 * std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
  };
  auto slowest = [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : 1e6 * *std::max_element(v.begin(), v.end());
  };
  state.counters["type_mean_us"] = mean(typing);
  state.counters["type_max_us"] = slowest(typing);
  state.counters["page_mean_us"] = mean(paging);
  state.counters["page_max_us"] = slowest(paging);
  state.counters["keys"] = double(keys.keys.size());
  pick.reset();
  EngineExit();
}
BENCHMARK(BM_PickListTypeAndPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
