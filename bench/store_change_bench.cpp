// Speed of small changes to big tables and of single opens, at the level of
// the table engine, with the tables of the demo layout:
// - saving one sales contract of 16 lines as the contract editor does: the
//   contract table SALECNTC of 100 000 lines opened, the old lines of that
//   number deleted (search mode 0 on field 1, delete, until none is found),
//   16 lines inserted, the table closed; then the keyed list SALENAME of
//   20 000 contracts opened, its record of the number deleted and inserted
//   again, closed;
// - opening a keyed table of 100 000 records as a pick list does (open, a
//   closest-record search, twenty records read, close), and the same over
//   SALENAME.
// - writers in several processes taking turns at one table: each adds
//   records one change at a time (open, insert, close), and the longest
//   wait for the table's write lock is set against one change's write-back,
//   the anchor measured in the same run.
// "Cold" cases start the engine afresh before each run, so that the tables
// are read from their files (which the system keeps in its page cache);
// "FirstInProcess" cases run in a new process each time, as the first open
// of a program just started (its memory not yet used by anything); "Warm"
// cases keep the engine, and the tables it read, from run to run.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchTables.h"
#include "demo/DemoLayout.h"
#include "store/TableStore.h"

namespace {

using namespace qh;
namespace fs = std::filesystem;

constexpr int kContractLines = 100000;
constexpr int kLinesPerContract = 16;
constexpr int kLineContracts = kContractLines / kLinesPerContract;
constexpr int kListContracts = 20000;
constexpr int kPickRecords = 100000;
constexpr int kPickRows = 20;

std::string ContractNumber(int contract) {
  char number[20];
  std::snprintf(number, sizeof number, "XS2024%05d", contract);
  return number;
}

// Creates a table of a demo layout in the current directory.
void CreateDemoTable(const char* name) {
  const DemoTable& layout = *FindDemoTable(name);
  std::vector<const char*> names, types;
  for (const DemoField& field : layout.fields) {
    names.push_back(field.name);
    types.push_back(field.type);
  }
  TableCreate(name, static_cast<uint16_t>(names.size()), names.data(), types.data(),
              layout.keyFields);
}

// The header of a contract, fields 1-11 of the list and of every line.
void PutHeader(RecordHandle buffer, int contract) {
  FieldPutText(buffer, 1, ContractNumber(contract).c_str());
  FieldPutDate(buffer, 2, 738000 + contract % 700);
  FieldPutText(buffer, 3, "合同书");
  FieldPutText(buffer, 4, "0012");
  FieldPutText(buffer, 5, "C0031");
  FieldPutText(buffer, 6, "北京市启衡商务有限公司");
  FieldPutText(buffer, 7, "华北");
  FieldPutText(buffer, 8, "批发");
  FieldPutText(buffer, 9, "A");
  FieldPutText(buffer, 10, "李四");
  FieldPutNumber(buffer, 11, 36800.0 + contract);
}

void PutLine(RecordHandle buffer, int contract, int line) {
  PutHeader(buffer, contract);
  char code[12];
  std::snprintf(code, sizeof code, "G%05d", (contract * 7 + line) % 3000);
  FieldPutText(buffer, 12, code);
  FieldPutText(buffer, 13, "彩色电视机");
  FieldPutText(buffer, 14, "29英寸");
  FieldPutNumber(buffer, 15, 2300.0);
  FieldPutNumber(buffer, 16, line + 1);
  FieldPutNumber(buffer, 17, 2300.0 * (line + 1));
  FieldPutNumber(buffer, 18, 120.0);
  FieldPutDate(buffer, 19, 738100 + contract % 700);
  FieldPutText(buffer, 20, "北京");
  FieldPutText(buffer, 21, "自提");
  FieldPutText(buffer, 22, "转帐");
  FieldPutText(buffer, 23, "货到付款");
  FieldPutText(buffer, 24, "国家标准");
  FieldPutNumber(buffer, 25, 0);
  FieldPutNumber(buffer, 26, 0);
  FieldPutText(buffer, 27, "分批交货");
}

// The work directory: SALECNTC (100 000 lines, 16 to a contract),
// SALENAME (20 000 contracts) and CODES (100 000 keyed codes, the pick
// list's table).
struct Tables {
  fs::path directory;

  Tables() {
    std::string pattern = (fs::temp_directory_path() / "qh-store-change-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    fs::current_path(directory);
    EngineInit();
    TableHandle table;
    RecordHandle buffer;

    CreateDemoTable("SALECNTC");
    TableOpen("SALECNTC", &table);
    RecordBufferOpen(table, &buffer);
    for (int contract = 0; contract < kLineContracts; ++contract) {
      for (int line = 0; line < kLinesPerContract; ++line) {
        PutLine(buffer, contract, line);
        RecordInsert(table, buffer);
      }
    }
    RecordBufferClose(buffer);
    TableClose(table);

    CreateDemoTable("SALENAME");
    TableOpen("SALENAME", &table);
    RecordBufferOpen(table, &buffer);
    for (int contract = 0; contract < kListContracts; ++contract) {
      PutHeader(buffer, contract);
      RecordInsert(table, buffer);
    }
    RecordBufferClose(buffer);
    TableClose(table);

    bench::WriteKeyedCodeTable("CODES", kPickRecords);
    EngineExit();
  }
  ~Tables() {
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(directory);
  }
};

void TheTables() {
  static Tables tables;
}

// The contract editor's save of one contract, every step checked.
bool SaveContract(int contract) {
  const std::string number = ContractNumber(contract);
  TableHandle table;
  RecordHandle buffer;
  if (TableOpen("SALECNTC", &table) || RecordBufferOpen(table, &buffer)) return false;
  FieldPutText(buffer, 1, number.c_str());
  RecordFirst(table);
  int deleted = 0;
  while (FieldSearch(table, buffer, 1, 0) == 0) {
    if (RecordDelete(table)) return false;
    ++deleted;
  }
  for (int line = 0; line < kLinesPerContract; ++line) {
    PutLine(buffer, contract, line);
    if (RecordInsert(table, buffer)) return false;
  }
  if (RecordBufferClose(buffer) || TableClose(table)) return false;

  if (TableOpen("SALENAME", &table) || RecordBufferOpen(table, &buffer)) return false;
  FieldPutText(buffer, 1, number.c_str());
  RecordFirst(table);
  if (FieldSearch(table, buffer, 1, 0) == 0 && RecordDelete(table)) return false;
  PutHeader(buffer, contract);
  if (RecordInsert(table, buffer)) return false;
  if (RecordBufferClose(buffer) || TableClose(table)) return false;
  return deleted == kLinesPerContract;
}

// A pick list's opening: the table opened, the closest record to a typed
// prefix found, a window of rows read, the table closed.
bool OpenPickList(const char* name, const char* prefix) {
  TableHandle table;
  RecordHandle buffer;
  if (TableOpen(name, &table) || RecordBufferOpen(table, &buffer)) return false;
  FieldPutText(buffer, 1, prefix);
  const ErrorCode found = FieldSearch(table, buffer, 1, 2);
  if (found != 0 && found != EngineError::RecordNotFound) return false;
  for (int row = 0; row < kPickRows && RecordGet(table, buffer) == 0; ++row) {
    if (RecordNext(table)) break;
  }
  return RecordBufferClose(buffer) == 0 && TableClose(table) == 0;
}

double NowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Runs `work` with a started engine in a child process and gives the
// seconds it took there, or a negative number when it failed.
template <typename Work>
double TimeInNewProcess(Work work) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const double start = NowSeconds();
    EngineInit();
    const bool done = work();
    double seconds = NowSeconds() - start;
    EngineExit();
    if (!done) seconds = -1;
    _exit(write(ends[1], &seconds, sizeof seconds) == sizeof seconds ? 0 : 1);
  }
  close(ends[1]);
  double seconds = -1;
  if (child < 0 || read(ends[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
  close(ends[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return seconds;
}

// Contracts spread over the table, a different one every run.
int ContractOfRun(int64_t run) {
  return static_cast<int>((run * 397 + 1000) % kLineContracts);
}

void BM_SaveContractCold(benchmark::State& state) {
  TheTables();
  EngineInit();
  int64_t run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    EngineExit();
    EngineInit();
    state.ResumeTiming();
    if (!SaveContract(ContractOfRun(run++))) state.SkipWithError("the save failed");
  }
  EngineExit();
}
BENCHMARK(BM_SaveContractCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveContractFirstInProcess(benchmark::State& state) {
  TheTables();
  int64_t run = 2000;
  for (auto _ : state) {
    const int contract = ContractOfRun(run++);
    const double seconds = TimeInNewProcess([contract] { return SaveContract(contract); });
    if (seconds < 0) state.SkipWithError("the save failed");
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_SaveContractFirstInProcess)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_SaveContractWarm(benchmark::State& state) {
  TheTables();
  EngineInit();
  int64_t run = 5000;
  SaveContract(ContractOfRun(run++));
  for (auto _ : state) {
    if (!SaveContract(ContractOfRun(run++))) state.SkipWithError("the save failed");
  }
  EngineExit();
}
BENCHMARK(BM_SaveContractWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

void OpenCold(benchmark::State& state, const char* name, const char* prefix) {
  TheTables();
  EngineInit();
  for (auto _ : state) {
    state.PauseTiming();
    EngineExit();
    EngineInit();
    state.ResumeTiming();
    if (!OpenPickList(name, prefix)) state.SkipWithError("the open failed");
  }
  EngineExit();
}

void OpenFirstInProcess(benchmark::State& state, const char* name, const char* prefix) {
  TheTables();
  for (auto _ : state) {
    const double seconds = TimeInNewProcess([&] { return OpenPickList(name, prefix); });
    if (seconds < 0) state.SkipWithError("the open failed");
    state.SetIterationTime(seconds);
  }
}

void OpenWarm(benchmark::State& state, const char* name, const char* prefix) {
  TheTables();
  EngineInit();
  OpenPickList(name, prefix);
  for (auto _ : state) {
    if (!OpenPickList(name, prefix)) state.SkipWithError("the open failed");
  }
  EngineExit();
}

void BM_OpenKeyed100000Cold(benchmark::State& state) {
  OpenCold(state, "CODES", "054321");
}
BENCHMARK(BM_OpenKeyed100000Cold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenKeyed100000FirstInProcess(benchmark::State& state) {
  OpenFirstInProcess(state, "CODES", "054321");
}
BENCHMARK(BM_OpenKeyed100000FirstInProcess)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_OpenKeyed100000Warm(benchmark::State& state) {
  OpenWarm(state, "CODES", "054321");
}
BENCHMARK(BM_OpenKeyed100000Warm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenSaleName20000Cold(benchmark::State& state) {
  OpenCold(state, "SALENAME", "XS202412");
}
BENCHMARK(BM_OpenSaleName20000Cold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenSaleName20000FirstInProcess(benchmark::State& state) {
  OpenFirstInProcess(state, "SALENAME", "XS202412");
}
BENCHMARK(BM_OpenSaleName20000FirstInProcess)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_OpenSaleName20000Warm(benchmark::State& state) {
  OpenWarm(state, "SALENAME", "XS202412");
}
BENCHMARK(BM_OpenSaleName20000Warm)->Unit(benchmark::kMillisecond)->UseRealTime();

// The contract table itself opened for the editor's load (the first of a
// contract's lines found by a scan).
void BM_OpenContractLinesCold(benchmark::State& state) {
  TheTables();
  EngineInit();
  int64_t run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    EngineExit();
    EngineInit();
    state.ResumeTiming();
    TableHandle table;
    RecordHandle buffer;
    if (TableOpen("SALECNTC", &table) || RecordBufferOpen(table, &buffer)) {
      state.SkipWithError("the open failed");
      break;
    }
    FieldPutText(buffer, 1, ContractNumber(ContractOfRun(run++)).c_str());
    benchmark::DoNotOptimize(FieldSearch(table, buffer, 1, 0));
    RecordBufferClose(buffer);
    TableClose(table);
  }
  EngineExit();
}
BENCHMARK(BM_OpenContractLinesCold)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one writer of BM_WritersTakingTurns saw: its longest and its total
// wait for the write lock (the insert that takes it) and its total time
// writing back (the close), in seconds; changes < 0 when one failed.
struct TurnTimes {
  double longestWait = 0, totalWait = 0, totalWrite = 0;
  int changes = 0;
};

TurnTimes TakeTurns(int writer, int changes) {
  TurnTimes times;
  EngineInit();
  for (int i = 0; i < changes; ++i) {
    TableHandle table;
    RecordHandle buffer;
    if (TableOpen("TURNS", &table) || RecordBufferOpen(table, &buffer)) {
      times.changes = -1;
      break;
    }
    FieldPutShort(buffer, 1, static_cast<int16_t>(writer));
    FieldPutShort(buffer, 2, static_cast<int16_t>(i));
    const double start = NowSeconds();
    const ErrorCode inserted = RecordInsert(table, buffer);
    const double locked = NowSeconds();
    const ErrorCode closed = TableClose(table);
    const double written = NowSeconds();
    const ErrorCode freed = RecordBufferClose(buffer);
    if (inserted || closed || freed) {
      times.changes = -1;
      break;
    }
    times.longestWait = std::max(times.longestWait, locked - start);
    times.totalWait += locked - start;
    times.totalWrite += written - locked;
    ++times.changes;
  }
  EngineExit();
  return times;
}

// range(0) writers, 30 changes each, all started together.
void BM_WritersTakingTurns(benchmark::State& state) {
  constexpr int kChanges = 30;
  const int writers = static_cast<int>(state.range(0));
  std::string pattern = (fs::temp_directory_path() / "qh-turns-XXXXXX").string();
  const fs::path directory = mkdtemp(pattern.data());
  fs::current_path(directory);
  double longest = 0, waited = 0, written = 0;
  int64_t changes = 0;
  for (auto _ : state) {
    EngineInit();
    const char* names[] = {"Writer", "Change"};
    const char* types[] = {"S", "S"};
    TableCreate("TURNS", 2, names, types);
    EngineExit();
    std::vector<pid_t> children;
    std::vector<int> results;
    const double start = NowSeconds();
    for (int w = 0; w < writers; ++w) {
      int ends[2];
      if (pipe(ends) != 0) break;
      const pid_t child = fork();
      if (child == 0) {
        close(ends[0]);
        const TurnTimes times = TakeTurns(w, kChanges);
        _exit(write(ends[1], &times, sizeof times) == sizeof times ? 0 : 1);
      }
      close(ends[1]);
      children.push_back(child);
      results.push_back(ends[0]);
    }
    for (size_t w = 0; w < children.size(); ++w) {
      TurnTimes times;
      times.changes = -1;
      if (read(results[w], &times, sizeof times) != sizeof times) times.changes = -1;
      close(results[w]);
      waitpid(children[w], nullptr, 0);
      if (times.changes != kChanges) {
        state.SkipWithError("a change failed");
        continue;
      }
      longest = std::max(longest, times.longestWait);
      waited += times.totalWait;
      written += times.totalWrite;
      changes += times.changes;
    }
    state.SetIterationTime(NowSeconds() - start);
    fs::remove("TURNS.DB");
  }
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(directory);
  if (changes == 0) return;
  const double writeBack = written / static_cast<double>(changes);
  state.counters["longest_wait_ms"] = longest * 1000;
  state.counters["mean_wait_ms"] = waited / static_cast<double>(changes) * 1000;
  state.counters["write_back_ms"] = writeBack * 1000;
  state.counters["longest_wait_per_write_back"] = longest / writeBack;
}
BENCHMARK(BM_WritersTakingTurns)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
