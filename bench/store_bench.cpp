// Speed of the table engine on tables of 100 000 contract lines, each case
// next to pxlib doing the same work on the same file: opening and reading
// every record, a scan reading one field per record, 100 000 inserts into a
// new table with its close, a closest-record search on a keyed table
// (pxlib has no search: its nearest is reading records until the key), and
// 100 000 records deleted one by one. On a table of 1 000 000 lines: the
// full read, a copy of the table next to copying its file, and emptying it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/TableStore.h"

extern "C" {
#include <paradox.h>
}

namespace {

using namespace qh;
namespace fs = std::filesystem;

constexpr int kLines = 100000;
constexpr int kManyLines = 1000000;

// The contract-line table: the header repeated, then the goods line.
const char* const kNames[] = {"Number",    "Signed",  "Staff",  "Method",   "Client", "ClientName",
                              "Signer",    "Address", "Phone",  "Bank",     "Total",  "GoodsCode",
                              "GoodsName", "Spec",    "Price",  "Quantity", "Amount", "Tax",
                              "Delivery",  "Unit",    "Origin", "Remark",   "PayTime"};
const char* const kTypes[] = {"A16", "D",   "A8", "A4",  "A8",  "A40", "A8", "A20",
                              "A20", "A10", "N",  "A12", "A40", "A20", "N",  "N",
                              "N",   "N",   "D",  "A4",  "A20", "A30", "D"};
// Taken from kNames alone, and the table calls pair kNames[i] with kTypes[i], so a field added to
// one list must be added to the other at the same place. Both hold 23 now.
constexpr uint16_t kFields = sizeof kNames / sizeof kNames[0];

// The empty body drops pxlib's messages, so they can't mix with the benchmark's report.
void QuietPxlib(pxdoc_t*, int, const char*, void*) {}

pxdoc_t* NewPxlib() {
  // The three null pointers leave pxlib on its default allocators. Memory it hands out still goes
  // back through the document's own free.
  return PX_new2(QuietPxlib, nullptr, nullptr, nullptr);
}

// Puts line i into the buffer: every field filled, as in real contracts.
void FillLine(RecordHandle buffer, int i) {
  char text[48];
  std::snprintf(text, sizeof text, "HT%08d", i / 5);
  FieldPutText(buffer, 1, text);
  // Day numbers run from 729000 to 730999 and then start over. Fields 19 and 23 use the same
  // remainder, so each line's delivery falls 100 days after signing and its payment 200 days
  // after.
  FieldPutDate(buffer, 2, 729000 + i % 2000);
  FieldPutText(buffer, 3, "张三");
  FieldPutText(buffer, 4, "01");
  FieldPutText(buffer, 5, "C0012");
  FieldPutText(buffer, 6, "北京市启衡商务有限公司");
  FieldPutText(buffer, 7, "李四");
  FieldPutText(buffer, 8, "北京市海淀区中关村大街");
  FieldPutText(buffer, 9, "010-62345678");
  FieldPutText(buffer, 10, "工商银行");
  FieldPutNumber(buffer, 11, 12345.5 + i);
  std::snprintf(text, sizeof text, "G%06d", i % 3000);
  FieldPutText(buffer, 12, text);
  FieldPutText(buffer, 13, "彩色电视机");
  FieldPutText(buffer, 14, "29英寸");
  FieldPutNumber(buffer, 15, 2300.0);
  FieldPutNumber(buffer, 16, i % 50 + 1);
  FieldPutNumber(buffer, 17, 2300.0 * (i % 50 + 1));
  FieldPutNumber(buffer, 18, 0.17);
  FieldPutDate(buffer, 19, 729100 + i % 2000);
  FieldPutText(buffer, 20, "台");
  FieldPutText(buffer, 21, "广东");
  FieldPutText(buffer, 22, "分批交货");
  FieldPutDate(buffer, 23, 729200 + i % 2000);
}

// One record buffer serves every insert. That works because FillLine sets all 23 fields each time,
// so nothing of the previous line stays behind.
void WriteLines(const char* path, int lines) {
  TableCreate(path, kFields, kNames, kTypes);
  TableHandle table;
  RecordHandle buffer;
  TableOpen(path, &table);
  RecordBufferOpen(table, &buffer);
  for (int i = 0; i < lines; ++i) {
    FillLine(buffer, i);
    RecordInsert(table, buffer);
  }
  RecordBufferClose(buffer);
  TableClose(table);
}

// The work directory with the two tables every case reads: LINES (unkeyed)
// and KEYED (keyed by its code), both of 100 000 records.
struct Tables {
  fs::path directory;
  // Shared by both closest-search cases, which walk it from the start in the same order and so
  // look for the same keys.
  std::vector<std::string> searchKeys;

  // Runs its own engine session and ends it, leaving each case to start the engine in the state it
  // wants to measure.
  Tables() {
    // mkdtemp writes the final name over the six X characters in place, so the pattern has to be a
    // writable string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "qh-store-bench-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    // The engine is given bare names such as LINES, which are looked up in the current directory,
    // so this must come before the first table is created.
    fs::current_path(directory);
    EngineInit();
    WriteLines("LINES", kLines);
    TableHandle table;
    RecordHandle buffer;

    const char* names[] = {"Code", "Name", "Amount"};
    const char* types[] = {"A10", "A40", "N"};
    TableCreate("KEYED", 3, names, types, 1);
    TableOpen("KEYED", &table);
    RecordBufferOpen(table, &buffer);
    for (int i = 0; i < kLines; ++i) {
      char code[16];
      // Codes run 0000000, 0000010 up to 0999990. The fixed width makes text order equal number
      // order, and the steps of ten leave gaps for searches that hit no key exactly.
      std::snprintf(code, sizeof code, "%07d", i * 10);
      FieldPutText(buffer, 1, code);
      FieldPutText(buffer, 2, "彩色电视机");
      FieldPutNumber(buffer, 3, i);
      RecordInsert(table, buffer);
    }
    RecordBufferClose(buffer);
    TableClose(table);
    // Prefixes typed into a pick list: between keys and on them.
    std::mt19937 random(5);
    for (int i = 0; i < 4096; ++i) {
      char code[16];
      // The width, 2 to 7, is only a minimum: width 3 with 45 gives 045, while width 2 with 54321
      // keeps all five digits. Values stay below 1000000, so code never overflows.
      std::snprintf(code, sizeof code, "%0*u", 2 + static_cast<int>(random() % 6),
                    static_cast<unsigned>(random() % 1000000));
      searchKeys.emplace_back(code);
    }
    EngineExit();
  }
  // Steps out of the work directory before removing it, so the process isn't left standing in a
  // deleted directory. Runs at program exit, since the only instance is a static.
  ~Tables() {
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(directory);
  }
  // For pxlib and the file system calls, which need the file name with its extension; the engine
  // calls take the bare table name.
  std::string File(const char* name) const { return (directory / name).string(); }
};

// The library may call a case function several times while it settles the iteration count. The
// static keeps the tables from being written again, and cases call this before their timed loop.
const Tables& TheTables() {
  static Tables tables;
  return tables;
}

// MANYLINES, 1 000 000 contract lines, beside the others; made when first
// asked for.
void TheManyLines() {
  // The lambda runs once, on the first call, so a run filtered to the smaller cases never pays for
  // a million inserts.
  static const bool made = [] {
    // Must come first: it creates the work directory and makes it current, and MANYLINE is created
    // by bare name there.
    TheTables();
    EngineInit();
    WriteLines("MANYLINE", kManyLines);
    EngineExit();
    return true;
  }();
  benchmark::DoNotOptimize(made);
}

// Engine started afresh, so that nothing read before is kept in memory.
void RestartEngine() {
  // Also called straight after the tables were built, when their constructor has already ended the
  // engine, so EngineExit has to accept an engine that isn't running.
  EngineExit();
  EngineInit();
}

void BM_EngineOpenAndReadAll(benchmark::State& state) {
  TheTables();
  for (auto _ : state) {
    // Inside the timed loop, so the cost of starting the engine is part of the result. The
    // system's own file cache is not cleared.
    RestartEngine();
    TableHandle table;
    RecordHandle buffer;
    TableOpen("LINES", &table);
    RecordBufferOpen(table, &buffer);
    // Any nonzero code ends the loop, the end of the table and a failure alike.
    for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) RecordGet(table, buffer);
    RecordBufferClose(buffer);
    TableClose(table);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_EngineOpenAndReadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PxlibOpenAndReadAll(benchmark::State& state) {
  const std::string file = TheTables().File("LINES.DB");
  for (auto _ : state) {
    pxdoc_t* doc = NewPxlib();
    PX_open_file(doc, file.c_str());
    // Sized only after the open, because the record length comes from the file's header.
    std::vector<char> record(static_cast<size_t>(PX_get_recordsize(doc)));
    const int count = PX_get_num_records(doc);
    for (int i = 0; i < count; ++i) PX_get_record(doc, i, record.data());
    PX_close(doc);
    PX_delete(doc);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_PxlibOpenAndReadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// The table is opened once, outside the timing, and the engine isn't restarted between passes, so
// passes after the first may find records still in memory.
void BM_EngineScanOneField(benchmark::State& state) {
  TheTables();
  RestartEngine();
  TableHandle table;
  RecordHandle buffer;
  TableOpen("LINES", &table);
  RecordBufferOpen(table, &buffer);
  char text[64];
  size_t bytes = 0;
  for (auto _ : state) {
    for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) {
      RecordGet(table, buffer);
      FieldGetText(buffer, 13, sizeof text, text);
      // The sum has no meaning. Together with DoNotOptimize below it keeps the field read from
      // being optimized away.
      bytes += text[0];
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kLines);
  RecordBufferClose(buffer);
  TableClose(table);
}
BENCHMARK(BM_EngineScanOneField)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PxlibScanOneField(benchmark::State& state) {
  const std::string file = TheTables().File("LINES.DB");
  pxdoc_t* doc = NewPxlib();
  PX_open_file(doc, file.c_str());
  std::vector<char> record(static_cast<size_t>(PX_get_recordsize(doc)));
  size_t offset = 0;
  // pxlib counts fields from 0, so adding up fields 0 to 11 gives the start of GoodsName, the
  // engine's field 13: 16+4+8+4+8+40+8+20+20+10+8+12 = 158.
  for (int f = 0; f < 12; ++f) offset += static_cast<size_t>(PX_get_field(doc, f)->px_flen);
  size_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kLines; ++i) {
      PX_get_record(doc, i, record.data());
      char* value = nullptr;
      // The length 40 must match the A40 type of GoodsName. A positive result comes with a newly
      // allocated copy of the text, which is released below on every pass.
      if (PX_get_data_alpha(doc, record.data() + offset, 40, &value) > 0) {
        bytes += static_cast<size_t>(value[0]);
        doc->free(doc, value);
      }
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kLines);
  PX_close(doc);
  PX_delete(doc);
}
BENCHMARK(BM_PxlibScanOneField)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineInsertAndClose(benchmark::State& state) {
  TheTables();
  RestartEngine();
  TableHandle source;
  RecordHandle line;
  TableOpen("LINES", &source);
  RecordBufferOpen(source, &line);
  // Loads one full record as the template for all inserts. The buffer was opened on LINES but fits
  // the new table, which has the same fields.
  RecordGet(source, line);
  for (auto _ : state) {
    // From the second iteration on, this creates the table over the one the last iteration left;
    // TableDelete runs only after the loop.
    TableCreate("NEWLINES", kFields, kNames, kTypes);
    TableHandle table;
    TableOpen("NEWLINES", &table);
    for (int i = 0; i < kLines; ++i) {
      // Room for the 16 characters of field 1 and the closing zero. Here every record gets its own
      // number, unlike LINES, where five share one.
      char number[17];
      std::snprintf(number, sizeof number, "HT%08d", i);
      FieldPutText(line, 1, number);
      RecordInsert(table, line);
    }
    TableClose(table);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  RecordBufferClose(line);
  TableClose(source);
  TableDelete("NEWLINES");
}
BENCHMARK(BM_EngineInsertAndClose)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PxlibInsertAndClose(benchmark::State& state) {
  const Tables& tables = TheTables();
  pxdoc_t* reader = NewPxlib();
  PX_open_file(reader, tables.File("LINES.DB").c_str());
  const int fieldCount = PX_get_num_fields(reader);
  std::vector<char> record(static_cast<size_t>(PX_get_recordsize(reader)));
  PX_get_record(reader, 0, record.data());
  const std::string file = tables.File("PXLINES.DB");
  for (auto _ : state) {
    pxdoc_t* doc = NewPxlib();
    // Allocated through doc because the new document takes over the array and releases it itself,
    // which is why nothing here frees it.
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t) * fieldCount, ""));
    for (int f = 0; f < fieldCount; ++f) {
      const pxfield_t* from = PX_get_field(reader, f);
      fields[f] = *from;
      // The struct copy above still points to the reader's name. Each document frees its own field
      // names, so sharing the pointer would free it twice.
      fields[f].px_fname = PX_strdup(doc, from->px_fname);
    }
    PX_create_file(doc, fields, fieldCount, file.c_str(), pxfFileTypNonIndexDB);
    for (int i = 0; i < kLines; ++i) {
      char number[17];
      std::snprintf(number, sizeof number, "HT%08d", i);
      // Number is the first field, so it starts at the beginning of the record; the other fields
      // keep the values of record 0.
      PX_put_data_alpha(doc, record.data(), 16, number);
      PX_put_record(doc, record.data());
    }
    PX_close(doc);
    PX_delete(doc);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  PX_close(reader);
  PX_delete(reader);
  fs::remove(file);
}
BENCHMARK(BM_PxlibInsertAndClose)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineClosestSearch(benchmark::State& state) {
  const Tables& tables = TheTables();
  RestartEngine();
  TableHandle table;
  RecordHandle buffer;
  TableOpen("KEYED", &table);
  RecordBufferOpen(table, &buffer);
  size_t i = 0;
  for (auto _ : state) {
    // The counter wraps around the 4096 keys, so the iteration count may be any size.
    FieldPutText(buffer, 1, tables.searchKeys[i++ % tables.searchKeys.size()].c_str());
    benchmark::DoNotOptimize(FieldSearch(table, buffer, 1, 2));
  }
  RecordBufferClose(buffer);
  TableClose(table);
}
BENCHMARK(BM_EngineClosestSearch)->Unit(benchmark::kMicrosecond);

void BM_PxlibClosestSearch(benchmark::State& state) {
  const Tables& tables = TheTables();
  pxdoc_t* doc = NewPxlib();
  PX_open_file(doc, tables.File("KEYED.DB").c_str());
  std::vector<char> record(static_cast<size_t>(PX_get_recordsize(doc)));
  const int count = PX_get_num_records(doc);
  size_t k = 0;
  for (auto _ : state) {
    const std::string& key = tables.searchKeys[k++ % tables.searchKeys.size()];
    int found = -1;
    // Codes were inserted in rising order, so the first one not below the key is the closest. For
    // 045 that is 0450000, record 45000, after 45 001 reads. For 54321, past every code, found
    // stays -1 and the whole table is read.
    for (int i = 0; i < count && found < 0; ++i) {
      PX_get_record(doc, i, record.data());
      char* value = nullptr;
      if (PX_get_data_alpha(doc, record.data(), 10, &value) > 0) {
        if (std::strcmp(value, key.c_str()) >= 0) found = i;
        doc->free(doc, value);
      }
    }
    benchmark::DoNotOptimize(found);
  }
  PX_close(doc);
  PX_delete(doc);
}
BENCHMARK(BM_PxlibClosestSearch)->Unit(benchmark::kMicrosecond);

// Deletes from the middle of the table until it is empty, then writes it.
void BM_EngineDeleteOneByOne(benchmark::State& state) {
  TheTables();
  RestartEngine();
  for (auto _ : state) {
    state.PauseTiming();
    TableCopy("LINES", "DELLINES");
    // Restarted after the copy, so that the deletes don't profit from what the copy left in
    // memory.
    RestartEngine();
    TableHandle table;
    TableOpen("DELLINES", &table);
    state.ResumeTiming();
    RecordGoto(table, kLines / 2);
    while (RecordDelete(table) == 0) {
    }
    // Timed with the deletes, as PX_close is in the pxlib case.
    TableClose(table);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  TableDelete("DELLINES");
}
BENCHMARK(BM_EngineDeleteOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PxlibDeleteOneByOne(benchmark::State& state) {
  const Tables& tables = TheTables();
  const std::string file = tables.File("PXDEL.DB");
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(tables.File("LINES.DB"), file, fs::copy_options::overwrite_existing);
    pxdoc_t* doc = NewPxlib();
    PX_open_file(doc, file.c_str());
    state.ResumeTiming();
    // Always the middle of what remains: 50000 of 100 000 first, record 0 when one is left. left /
    // 2 stays below left, so the index is valid.
    for (int left = kLines; left > 0; --left) PX_delete_record(doc, left / 2);
    PX_close(doc);
    PX_delete(doc);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  fs::remove(file);
}
BENCHMARK(BM_PxlibDeleteOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineOpenAndReadAllMany(benchmark::State& state) {
  TheManyLines();
  for (auto _ : state) {
    RestartEngine();
    TableHandle table;
    RecordHandle buffer;
    TableOpen("MANYLINE", &table);
    RecordBufferOpen(table, &buffer);
    for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) RecordGet(table, buffer);
    RecordBufferClose(buffer);
    TableClose(table);
  }
  // Counted in records, so the rate can be set beside that of the 100 000 line read.
  state.SetItemsProcessed(state.iterations() * kManyLines);
}
BENCHMARK(BM_EngineOpenAndReadAllMany)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineCopyMany(benchmark::State& state) {
  TheManyLines();
  for (auto _ : state) {
    RestartEngine();
    TableCopy("MANYLINE", "MANYCOPY");
  }
  state.SetItemsProcessed(state.iterations() * kManyLines);
  TableDelete("MANYCOPY");
}
BENCHMARK(BM_EngineCopyMany)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor of the copy: the file copied by the system, no table read.
void BM_FileCopyMany(benchmark::State& state) {
  TheManyLines();
  const std::string from = TheTables().File("MANYLINE.DB");
  const std::string to = TheTables().File("FILECOPY.DB");
  // Without overwrite_existing the second iteration would throw, since the file of the first is
  // still there.
  for (auto _ : state) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  state.SetItemsProcessed(state.iterations() * kManyLines);
  fs::remove(to);
}
BENCHMARK(BM_FileCopyMany)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineEmptyMany(benchmark::State& state) {
  TheManyLines();
  for (auto _ : state) {
    state.PauseTiming();
    RestartEngine();
    // Each iteration empties its table, so a full copy is made anew while the clock is stopped;
    // only TableEmpty is timed.
    TableCopy("MANYLINE", "MANYEMPT");
    state.ResumeTiming();
    TableEmpty("MANYEMPT");
  }
  TableDelete("MANYEMPT");
}
BENCHMARK(BM_EngineEmptyMany)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
