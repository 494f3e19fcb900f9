// Speed of the reports and of PDF printing: a report of 9 999 rows x 10
// fields written and its first page shown in the viewer (target: under
// 100 ms), any page reached with PgDn or End (target: under 1 ms), and a
// PDF of 100 contract pages (target: under 1 s). Anchors, measured in the
// same run and given as ratios: the store's own full read of the table, one
// full redraw of the viewer's page, and the printer raster of the same 100
// pages without the PDF.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Fonts.h"
#include "platform/PdfPrinter.h"
#include "platform/PrintedPages.h"
#include "reports/ReportViewer.h"
#include "reports/TableReport.h"
#include "screen/ScreenText.h"
#include "store/ScratchDirectory.h"
#include "store/TableCatalog.h"
#include "store/TableStore.h"
#include "support/TestMachine.h"

namespace {

using namespace qh;
namespace fs = std::filesystem;

constexpr int kRows = 9999;
constexpr uint16_t kSlot = CatalogSlot::QueryResult;

// A query result of 9 999 rows x 10 fields and its captions, in a
// temporary directory that is the current directory while the benchmarks run.
struct ReportTables {
  fs::path directory;
  test::TestMachine machine;

  ReportTables() {
    std::string pattern = (fs::temp_directory_path() / "qh-reports-bench-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    fs::current_path(directory);
    ResetScreen();
    EngineInit();
    const char* dictionaryNames[] = {"FieldName", "FieldKind", "CodeSlot", "LookupList",
                                     "FieldCaption"};
    const char* dictionaryTypes[] = {"A25", "A1", "S", "A6", "A8"};
    TableCreate("ENGCH", 5, dictionaryNames, dictionaryTypes, 1);
    const char* names[] = {"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"};
    const char* types[] = {"A16", "D", "A10", "A8", "A32", "N", "$", "S", "A12", "N"};
    TableHandle table;
    RecordHandle buffer;
    TableOpen("ENGCH", &table);
    RecordBufferOpen(table, &buffer);
    FieldPutText(buffer, 1, "F");
    FieldPutText(buffer, 5, "项目");
    RecordInsert(table, buffer);
    RecordBufferClose(buffer);
    TableClose(table);
    std::strcpy(TableCatalog[CatalogSlot::FieldCaptions], "ENGCH");
    std::strcpy(TableCatalog[kSlot], "TMPTABLE");
    TableCreate("TMPTABLE", 10, names, types, 0);
    TableOpen("TMPTABLE", &table);
    RecordBufferOpen(table, &buffer);
    for (int i = 0; i < kRows; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "XS%08d", i);
      FieldPutText(buffer, 1, number);
      FieldPutDate(buffer, 2, 729000 + i % 900);
      FieldPutText(buffer, 3, "订货会签订");
      FieldPutText(buffer, 4, "0204");
      FieldPutText(buffer, 5, "昆明春城化工公司");
      FieldPutNumber(buffer, 6, 1234.5 + i);
      FieldPutNumber(buffer, 7, 98765.25 * (i % 7));
      FieldPutShort(buffer, 8, static_cast<int16_t>(i % 300));
      FieldPutText(buffer, 9, "货到付款");
      FieldPutNumber(buffer, 10, i / 7.0);
      RecordInsert(table, buffer);
    }
    RecordBufferClose(buffer);
    TableClose(table);
  }
  ~ReportTables() {
    EngineExit();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(directory);
  }
};

double NowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Seconds one run of `work` takes, the best of three.
template <class Work>
double AnchorSeconds(Work work) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const double start = NowSeconds();
    work();
    best = std::min(best, NowSeconds() - start);
  }
  return best;
}

ReportTables& Tables() {
  static ReportTables tables;
  return tables;
}

// The viewer over a written report, as BrowseReportFile builds it.
struct OpenViewer {
  ScreenWindow* window = WindowCreate(144, 50, 496, 370, 7, 0x09);
  ViewerCanvas canvas{window};
  ReportFileReader reader{ScratchFilePath("REPORT_0.FIL").c_str()};
  ReportViewer viewer{&canvas, &reader};
  OpenViewer() {
    WindowShow(window);
    reader.Open();
    viewer.Prepare();
    viewer.DrawPage();
  }
  ~OpenViewer() {
    reader.Close();
    WindowDestroy(window);
  }
};

void WriteReportFile(ScreenTableReport& report) {
  report.CreateReportFiles();
  report.WriteReport();
  report.CloseReportFiles();
  report.filesOpen = 0;
}

void ReadWholeTable() {
  {
    TableHandle table;
    RecordHandle buffer;
    TableOpen("TMPTABLE", &table);
    RecordBufferOpen(table, &buffer);
    char text[64];
    for (ErrorCode code = RecordFirst(table); code == 0; code = RecordNext(table)) {
      RecordGet(table, buffer);
      for (uint16_t field = 1; field <= 10; ++field) FieldGetText(buffer, field, sizeof text, text);
    }
    RecordBufferClose(buffer);
    TableClose(table);
  }
}

void BM_ReportWrittenAndFirstPageShown(benchmark::State& state) {
  Tables();
  const double anchor = AnchorSeconds(ReadWholeTable);
  double total = 0;
  for (auto _ : state) {
    const double start = NowSeconds();
    ScreenTableReport report(kSlot, "销售合同查询结果");
    WriteReportFile(report);
    OpenViewer open;
    benchmark::DoNotOptimize(open.viewer.rowTotal);
    total += NowSeconds() - start;
    state.PauseTiming();
    if (open.viewer.rowTotal != kRows) state.SkipWithError("the report lost rows");
    state.ResumeTiming();
  }
  state.counters["ms"] = 1e3 * total / static_cast<double>(state.iterations());
  state.counters["x_store_full_read"] = total / static_cast<double>(state.iterations()) / anchor;
}
BENCHMARK(BM_ReportWrittenAndFirstPageShown)->Unit(benchmark::kMillisecond)->UseRealTime();

// PgDn to the end of the report, then End from the top: every key timed.
void BM_ViewerPgDnAndEnd(benchmark::State& state) {
  Tables();
  ScreenTableReport report(kSlot, "T");
  WriteReportFile(report);
  OpenViewer open;
  const double anchor = AnchorSeconds([&] {
    open.viewer.prevTop = -1;
    open.viewer.DrawPage();
  });
  int keys = 0;
  double slowest = 0, total = 0;
  for (auto _ : state) {
    const double start = NowSeconds();
    if (open.viewer.cur == open.viewer.lastLine) {
      state.PauseTiming();
      open.viewer.HandleKey(Key::Home);
      state.ResumeTiming();
      open.viewer.HandleKey(Key::End);
    } else {
      open.viewer.HandleKey(Key::PgDn);
    }
    const double took = NowSeconds() - start;
    total += took;
    slowest = std::max(slowest, took);
    ++keys;
  }
  state.counters["keys"] = keys;
  state.counters["key_max_us"] = 1e6 * slowest;
  state.counters["x_full_redraw"] = total / keys / anchor;
}
BENCHMARK(BM_ViewerPgDnAndEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 100 pages as the printer gets a contract page: heading block, boxed
// goods lines with GB2312 text, footer, form feed.
std::string HundredPages() {
  std::string page = "      `@D_`京华恒通商贸有限公司`@A\n`=`\n          `@D>`销售合同`@A\n";
  for (int line = 0; line < 44; ++line) {
    page +=
        "  ┃                  聚丙烯│          PP粒料│      吨│江苏南京│    8649.6│        "
        "52│  449779.2│2026.11.27│  货到10天内│                ┃\n";
  }
  page += "\n制 表 时 间  2026年12月22日        制 表 人\n\n      第   1   页\f";
  std::string pages;
  for (int n = 0; n < 100; ++n) pages += page;
  return pages;
}

void RasterOnly(const std::string& bytes) {
  auto glyphs = MakeFontGlyphSource();
  const auto pages = ReadPrintStream(bytes);
  const PrintedPageSize size = MeasurePrintedPages(pages);
  PrintedPageBitmap bitmap;
  for (const PrintedPage& page : pages) RasterizePrintedPage(page, size, *glyphs, bitmap);
  benchmark::DoNotOptimize(bitmap.words.data());
}

void BM_PdfOf100Pages(benchmark::State& state) {
  const std::string bytes = HundredPages();
  const double anchor = AnchorSeconds([&] { RasterOnly(bytes); });
  size_t size = 0;
  double total = 0;
  for (auto _ : state) {
    const double start = NowSeconds();
    size = RenderPrintStreamPdf(bytes).size();
    total += NowSeconds() - start;
  }
  state.counters["pdf_kb"] = static_cast<double>(size) / 1024;
  state.counters["x_printer_raster"] = total / static_cast<double>(state.iterations()) / anchor;
}
BENCHMARK(BM_PdfOf100Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
