// Speed of a query over the contracts in force, on the demo installation
// with SALEWORK of 100 000 and 1 000 000 lines. The query has three
// conditions (a fuzzy client name "北京", an amount from 1000 to 5000, a
// signing date within the last year) and shows the contract number, the
// client and the amount. Timed from F5 to the first result page: the
// conditions read, TMPTABLE made, the scan with its copies, TMPTABLE
// written, then its first 15 records read as the viewer's first page.
//
// Measured beside it in the same run:
// - the store's own full read of SALEWORK: the table opened afresh (engine
//   restarted, nothing kept) and every record read, and the same read on
//   the table already open (as the query has it at F5);
// - SQLite scanning the same rows (an in-memory table holding every field
//   of each line, as the store's table does) with the same predicate;
// - SQLite on a narrow table of only the tested and shown columns, which is
//   not the same rows but shows how much of SQLite's time is row size.
// Each query case reports its ratio to both store reads and each SQLite
// time over its own as counters.
//
// A second case times the query's scan alone on the open table (its tests
// prepared, ordered from a sample and run, the records that pass taken
// into TMPTABLE) beside a scan with the same tests written out by hand,
// taking the same records into TMPTABLE, and reports the ratio: with the
// three conditions (second argument 0) and with the client's name alone
// (1), where the text is tested in every record and about 8 % are taken.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "demo/DemoInstallation.h"
#include "demo/DemoLayout.h"
#include "platform/Charset.h"
#include "query/ConditionGrammar.h"
#include "query/Query.h"
#include "store/ScratchDirectory.h"
#include "store/TableCatalog.h"
#include "store/TableScan.h"
#include "store/TableStore.h"
#include "support/TestMachine.h"

namespace {

using namespace qh;
namespace fs = std::filesystem;
namespace F = ContractField;

const DateTime kToday{1997, 6, 15};
constexpr char kClientTerm[] = "北京";
constexpr double kLowAmount = 1000, kHighAmount = 5000;

double NowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// One demo installation per size, made once and kept for the run.
struct Installation {
  fs::path directory;
  explicit Installation(int lines) {
    std::string pattern = (fs::temp_directory_path() / "qh-query-bench-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    WriteDemoInstallation(directory.string(), kToday, lines);
  }
  ~Installation() {
    std::error_code ec;
    fs::remove_all(directory, ec);
  }
};

Installation& InstallationOf(int lines) {
  static Installation small(100000), large(1000000);
  return lines == 100000 ? small : large;
}

// The engine started in the installation, slots pointing into it.
void StartIn(const Installation& installation) {
  EngineExit();
  fs::current_path(installation.directory);
  ResetTableCatalog();
  std::strcpy(TableCatalog[CatalogSlot::SalesWork], "DATA/SALEWORK");
  std::strcpy(TableCatalog[CatalogSlot::FieldCaptions], "SYSTEM/ENGCH");
  EngineInit();
  // As the program's start does.
  ScratchDirectory();
}

EngineDate DateOf(int year, int month, int day) {
  EngineDate date = 0;
  DateEncode(static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year),
             &date);
  return date;
}

// The store's full read: engine restarted, table opened, every record read.
double FullReadSeconds(const Installation& installation, bool cold) {
  if (cold) StartIn(installation);
  const double start = NowSeconds();
  TableHandle table = 0;
  RecordHandle buffer = 0;
  TableOpen(TableCatalog[CatalogSlot::SalesWork], &table);
  RecordBufferOpen(table, &buffer);
  for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) RecordGet(table, buffer);
  RecordBufferClose(buffer);
  TableClose(table);
  return NowSeconds() - start;
}

// The query up to F5: fields ticked, conditions typed; with textOnly the
// date and amount rows are left unmarked, only the client tested.
void TypeConditions(Query& query, bool textOnly = false) {
  query.FieldCaptionListOpen(CatalogSlot::SalesWork);
  for (uint16_t field : {F::SignDate, F::ClientName, F::Amount}) {
    query.conditionFlags[field - 1] = '1';
  }
  query.conditionCount = 3;
  for (uint16_t field : {F::Number, F::ClientName, F::Amount}) query.displayFlags[field - 1] = '1';
  query.displayCount = 3;
  query.OpenConditionWindow();
  query.BuildConditionRows();
  // Rows in field order: signing date, client, amount.
  const std::string mark = textOnly ? "0" : "1";
  query.conditionRows[0]->FromText((mark + "1996.06.151997.06.15").c_str());
  query.conditionRows[1]->FromText((std::string("1") + kClientTerm + "0").c_str());
  query.conditionRows[2]->FromText((mark + ">=1000&<=5000").c_str());
  query.CloseConditionWindow();
}

// The query timed from F5 to its first result page.
double QuerySeconds(int64_t* matched) {
  Query query(CatalogSlot::SalesWork);
  TypeConditions(query);
  const double start = NowSeconds();
  query.PrepareConditionTests();
  query.CreateResultTable();
  query.ScanTable();
  TableHandle result = 0;
  RecordHandle buffer = 0;
  TableOpen(TableCatalog[CatalogSlot::QueryResult], &result);
  RecordBufferOpen(result, &buffer);
  int32_t count = 0;
  TableRecordCount(result, &count);
  int page = 0;
  for (ErrorCode e = RecordFirst(result); e == 0 && page < 15; e = RecordNext(result), ++page) {
    RecordGet(result, buffer);
  }
  RecordBufferClose(buffer);
  TableClose(result);
  const double seconds = NowSeconds() - start;
  query.DeleteResultTable();
  *matched = count;
  return seconds;
}

// SALEWORK in an in-memory SQLite table, one row per line: either the whole
// line (every field a column, as the store scans it) or only the tested and
// shown columns (a narrow table of about 50 bytes a row, which SQLite scans
// faster). Text is UTF-8, a blank field NULL.
struct SqliteCopy {
  sqlite3* db = nullptr;
  bool wholeRows;
  SqliteCopy(const Installation& installation, bool whole) : wholeRows(whole) {
    StartIn(installation);
    sqlite3_open(":memory:", &db);
    TableHandle table = 0;
    RecordHandle buffer = 0;
    TableOpen(TableCatalog[CatalogSlot::SalesWork], &table);
    RecordBufferOpen(table, &buffer);
    std::vector<uint16_t> fields;
    std::vector<char> types;
    uint16_t fieldCount = 0;
    FieldCount(table, &fieldCount);
    for (uint16_t field = 1; field <= fieldCount; ++field) {
      if (!whole && field != F::Number && field != F::SignDate && field != F::ClientName &&
          field != F::Amount) {
        continue;
      }
      char type[8] = {};
      FieldType(table, field, sizeof type, type);
      fields.push_back(field);
      types.push_back(type[0]);
    }
    std::string create = "CREATE TABLE work(", insertSql = "INSERT INTO work VALUES(";
    for (size_t i = 0; i < fields.size(); ++i) {
      const char* kind = types[i] == 'A'                      ? " TEXT"
                         : types[i] == 'N' || types[i] == '$' ? " REAL"
                                                              : " INTEGER";
      create += (i ? ", f" : "f") + std::to_string(fields[i]) + kind;
      insertSql += i ? ", ?" : "?";
    }
    sqlite3_exec(db, (create + ");BEGIN").c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, (insertSql + ")").c_str(), -1, &insert, nullptr);
    for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) {
      RecordGet(table, buffer);
      for (size_t i = 0; i < fields.size(); ++i) {
        const int column = static_cast<int>(i + 1);
        bool blank = false;
        FieldIsBlank(buffer, fields[i], &blank);
        if (blank) {
          sqlite3_bind_null(insert, column);
        } else if (types[i] == 'A') {
          char text[256] = {};
          FieldGetText(buffer, fields[i], sizeof text, text);
          sqlite3_bind_text(insert, column, Gb2312ToUtf8(text).c_str(), -1, SQLITE_TRANSIENT);
        } else if (types[i] == 'D') {
          EngineDate date = 0;
          FieldGetDate(buffer, fields[i], &date);
          sqlite3_bind_int(insert, column, date);
        } else {
          double number = 0;
          FieldGetNumber(buffer, fields[i], &number);
          sqlite3_bind_double(insert, column, number);
        }
      }
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    RecordBufferClose(buffer);
    TableClose(table);
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~SqliteCopy() { sqlite3_close(db); }

  double ScanSeconds(int64_t* matched) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT f1, f6, f17 FROM work WHERE f2 BETWEEN ?1 AND ?2 "
                       "AND instr(f6, ?3) > 0 AND f17 BETWEEN ?4 AND ?5",
                       -1, &select, nullptr);
    const std::string term = Gb2312ToUtf8(kClientTerm);
    const double start = NowSeconds();
    sqlite3_bind_int(select, 1, DateOf(1996, 6, 15));
    sqlite3_bind_int(select, 2, DateOf(1997, 6, 15));
    sqlite3_bind_text(select, 3, term.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(select, 4, kLowAmount);
    sqlite3_bind_double(select, 5, kHighAmount);
    int64_t count = 0;
    size_t bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      bytes += static_cast<size_t>(sqlite3_column_bytes(select, 0));
      ++count;
    }
    const double seconds = NowSeconds() - start;
    benchmark::DoNotOptimize(bytes);
    sqlite3_finalize(select);
    *matched = count;
    return seconds;
  }
};

// Every case measures the query and its anchors in the same run; the time
// shown is the query's, the counters the ratios.
void BM_QueryFromF5ToFirstPage(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  Installation& installation = InstallationOf(lines);
  test::TestMachine machine;
  SqliteCopy sqlite(installation, true), narrow(installation, false);
  double query = 0, coldRead = 0, warmRead = 0, sqliteScan = 0, narrowScan = 0;
  int64_t matched = 0, sqliteMatched = 0, narrowMatched = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    coldRead += FullReadSeconds(installation, true);
    state.ResumeTiming();
    const double seconds = QuerySeconds(&matched);
    state.PauseTiming();
    query += seconds;
    warmRead += FullReadSeconds(installation, false);
    sqliteScan += sqlite.ScanSeconds(&sqliteMatched);
    narrowScan += narrow.ScanSeconds(&narrowMatched);
    ++runs;
    state.ResumeTiming();
  }
  state.counters["matched"] = static_cast<double>(matched);
  state.counters["sqlite_matched"] = static_cast<double>(sqliteMatched);
  state.counters["sqlite_narrow_matched"] = static_cast<double>(narrowMatched);
  state.counters["query_ms"] = 1000 * query / runs;
  state.counters["full_read_cold_ms"] = 1000 * coldRead / runs;
  state.counters["full_read_open_ms"] = 1000 * warmRead / runs;
  state.counters["sqlite_ms"] = 1000 * sqliteScan / runs;
  state.counters["sqlite_narrow_ms"] = 1000 * narrowScan / runs;
  state.counters["x_cold_read"] = query / coldRead;
  state.counters["x_open_read"] = query / warmRead;
  state.counters["sqlite_over_query"] = sqliteScan / query;
  state.counters["sqlite_narrow_over_query"] = narrowScan / query;
  EngineExit();
  fs::current_path(fs::temp_directory_path());
}
BENCHMARK(BM_QueryFromF5ToFirstPage)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The same records taken into TMPTABLE by a scan with the tests written
// out by hand, the most selective first: what the query's own tests, their
// order chosen from a sample, are measured against.
double HandWrittenScanSeconds(TableHandle table, bool textOnly, int32_t* taken) {
  EngineDate from = 0, to = 0;
  DateEncode(6, 15, 1996, &from);
  DateEncode(6, 15, 1997, &to);
  TableScan scan(table);
  uint16_t signedSlot = 0, clientSlot = 0, amountSlot = 0;
  TableHandle result = 0;
  const double start = NowSeconds();
  static_cast<void>(scan.Read(F::Amount, ScanRead::Number, &amountSlot));
  static_cast<void>(scan.Read(F::SignDate, ScanRead::Date, &signedSlot));
  static_cast<void>(scan.Read(F::ClientName, ScanRead::Text, &clientSlot));
  TableOpen(TableCatalog[CatalogSlot::QueryResult], &result);
  static_cast<void>(scan.TakeInto(result, {F::Number, F::ClientName, F::Amount}));
  static_cast<void>(scan.RunSideBySide(
      [&](const ScannedRecord& record) {
        if (!textOnly) {
          const double amount = record.Number(amountSlot);
          if (amount < kLowAmount || amount > kHighAmount) return false;
          const EngineDate date = record.Date(signedSlot);
          if (date < from || date > to) return false;
        }
        const std::string_view client = record.Text(clientSlot);
        return ContainsAtCharacterStart(client.data(), client.size(), kClientTerm,
                                        std::strlen(kClientTerm));
      },
      [] {}));
  TableClose(result);
  const double seconds = NowSeconds() - start;
  *taken = scan.Taken();
  return seconds;
}

// The query's scan alone (its tests prepared and ordered, the records that
// pass them taken into an empty TMPTABLE) beside the hand-written scan, on
// the table already open; the time shown is the query's scan.
void BM_QueryScan(benchmark::State& state) {
  Installation& installation = InstallationOf(static_cast<int>(state.range(0)));
  const bool textOnly = state.range(1) != 0;
  test::TestMachine machine;
  StartIn(installation);
  double scan = 0, hand = 0;
  int32_t taken = 0, handTaken = 0;
  {
    Query query(CatalogSlot::SalesWork);
    TypeConditions(query, textOnly);
    for (auto _ : state) {
      state.PauseTiming();
      query.CreateResultTable();
      state.ResumeTiming();
      const double start = NowSeconds();
      query.PrepareConditionTests();
      query.ScanTable();
      const double seconds = NowSeconds() - start;
      state.PauseTiming();
      scan += seconds;
      TableHandle result = 0;
      TableOpen(TableCatalog[CatalogSlot::QueryResult], &result);
      TableRecordCount(result, &taken);
      TableClose(result);
      query.DeleteResultTable();
      query.CreateResultTable();
      hand += HandWrittenScanSeconds(query.table, textOnly, &handTaken);
      query.DeleteResultTable();
      state.ResumeTiming();
    }
    query.FieldCaptionListClose();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["taken"] = taken;
  state.counters["hand_taken"] = handTaken;
  state.counters["scan_ms"] = 1000 * scan / runs;
  state.counters["hand_scan_ms"] = 1000 * hand / runs;
  state.counters["x_hand_scan"] = scan / hand;
  EngineExit();
  fs::current_path(fs::temp_directory_path());
}
BENCHMARK(BM_QueryScan)
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
