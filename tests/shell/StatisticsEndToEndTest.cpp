// The statistics through the built program on the demo installation: a
// request built in the dialog, saved and run again by name, year parts,
// browsing with the period headings and printing, with the expected rows
// worked out from SALEWORK itself.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ContractTablesSupport.h"
#include "EndToEndSupport.h"
#include "screen/ChartDrawing.h"
#include "statistics/StatisticsNumbers.h"
#include "support/PngRead.h"

namespace qh::test {
namespace {

using Cells = std::vector<std::string>;

constexpr uint16_t kSigner = ContractField::Signer, kAmount = ContractField::Amount,
                   kSignDate = ContractField::SignDate;

// "MM/DD/YYYY" as one comparable number YYYYMMDD (0 for a blank date).
int DateKey(const std::string& text) {
  if (text.size() != 10) return 0;
  return std::stoi(text.substr(6, 4)) * 10000 + std::stoi(text.substr(0, 2)) * 100 +
         std::stoi(text.substr(3, 2));
}

std::string Trim(const std::string& text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// The data rows of every report printed, as trimmed cells after the serial
// number, in print order.
std::vector<Cells> PrintedRows(const std::string& printed) {
  std::vector<Cells> rows;
  std::istringstream lines(Gb2312ToUtf8(printed));
  const std::string bar = U8(u8"┃");
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(bar, 0) != 0 || line.size() <= bar.size() ||
        !std::isdigit(static_cast<unsigned char>(line[bar.size()]))) {
      continue;
    }
    Cells cells;
    size_t at = bar.size();
    for (size_t next; (next = line.find(bar, at)) != std::string::npos; at = next + bar.size()) {
      cells.push_back(Trim(line.substr(at, next - at)));
    }
    cells.erase(cells.begin());  // the serial number
    rows.push_back(cells);
  }
  return rows;
}

// Digits of a date typed into a date field, then Enter.
std::string TypedDate(const std::string& digits) {
  std::string keys;
  for (char c : digits) keys += std::string(1, c) + "\n";
  return keys + "Enter\n";
}

class StatisticsEndToEndTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    MakeDemo();
    work_ = install_ / "DATA" / "SALEWORK";
  }

  // Lines copied from the first line of SALEWORK with another signer, date
  // and amount, appended.
  struct AddedLine {
    const char8_t* signer;
    int year, month, day;
    double amount;
  };
  void AddLines(const std::vector<AddedLine>& lines) {
    ASSERT_EQ(EngineInit(), 0);
    TableHandle table = 0;
    RecordHandle buffer = 0;
    ASSERT_EQ(TableOpen(work_.c_str(), &table), 0);
    ASSERT_EQ(RecordBufferOpen(table, &buffer), 0);
    ASSERT_EQ(RecordFirst(table), 0);
    ASSERT_EQ(RecordGet(table, buffer), 0);
    for (const AddedLine& line : lines) {
      EngineDate date = 0;
      ASSERT_EQ(DateEncode(static_cast<int16_t>(line.month), static_cast<int16_t>(line.day),
                           static_cast<int16_t>(line.year), &date),
                0);
      ASSERT_EQ(FieldPutText(buffer, kSigner, Utf8ToGb2312(U8(line.signer)).c_str()), 0);
      ASSERT_EQ(FieldPutDate(buffer, kSignDate, date), 0);
      ASSERT_EQ(FieldPutNumber(buffer, kAmount, line.amount), 0);
      ASSERT_EQ(RecordInsert(table, buffer), 0);
    }
    RecordBufferClose(buffer);
    ASSERT_EQ(TableClose(table), 0);
    EngineExit();
  }

  // The result rows of a grouping by signer for [from, to) against
  // [compareFrom, from): groups in order of first occurrence, those with
  // any amount, then the total row.
  std::vector<Cells> ExpectedBySigner(int from, int to, int compareFrom) const {
    std::vector<std::string> order;
    std::map<std::string, double> now, before;
    for (const Row& row : ReadTable(work_)) {
      const std::string& signer = FieldOf(row, kSigner);
      if (!now.count(signer)) order.push_back(signer);
      const int date = DateKey(FieldOf(row, kSignDate));
      const double amount = NumberOf(row, kAmount);
      now[signer] += date >= from && date < to ? amount : 0;
      before[signer] += date >= compareFrom && date < from ? amount : 0;
    }
    double total = 0, compareTotal = 0;
    std::vector<std::string> kept;
    for (const std::string& s : order) {
      if (now[s] == 0 && before[s] == 0) continue;
      kept.push_back(s);
      total += now[s];
      compareTotal += before[s];
    }
    std::vector<Cells> rows;
    auto add = [&](const std::string& name, double a, double b, double shareA, double shareB) {
      rows.push_back({name, FormatAmount(a), FormatPercent(shareA), FormatAmount(b),
                      FormatPercent(shareB), FormatAmount(a - b),
                      FormatPercent(ChangeRatio(a - b, b))});
    };
    for (const std::string& s : kept) {
      add(s, now[s], before[s], total != 0 ? now[s] / total : 0,
          compareTotal != 0 ? before[s] / compareTotal : 0);
    }
    add(U8(u8"总    计"), total, compareTotal, total != 0 ? 1 : 0, compareTotal != 0 ? 1 : 0);
    return rows;
  }

  fs::path work_;
};

// 签定人员 is the tenth grouping field of SALEWORK, 金额 the fourth amount;
// the first date field places the lines; the month is the fourth unit.
const std::string kBySignerMonthly =
    "4\n2\nDown x9\nEnter\nDown x3\nEnter\nEnter\nDown x3\nEnter\n";

TEST_F(StatisticsEndToEndTest, AMonthBySignerAgainstTheMonthBeforeSavedAndRunAgainByName) {
  AddLines({
      {u8"测试甲", 2026, 10, 15, 500},  // only in the comparison month
      {u8"测试乙", 2026, 11, 5, -800},  // a negative net
      {u8"测试乙", 2026, 11, 20, 300},  //
      {u8"测试丙", 2026, 11, 10, 100},  //
      {u8"测试丙", 2026, 12, 1, 1000},  // on the period's end: in neither
      {u8"测试丙", 2026, 11, 1, 50},    // on the comparison's end: this month
  });
  const std::vector<Cells> expected = ExpectedBySigner(20261101, 20261201, 20261001);
  const Outcome run = RunScript("printer 0x90\n" + kBySignerMonthly + TypedDate("20261101") +
                                "y\n" + TypedDate("20261001") +
                                // No further conditions; saved as 月度对比; browsed, then printed.
                                "n\ntext " + U8(u8"月度对比") +
                                "\nEnter\nEnter\ndump browsed\nEsc\nDown\nEnter\nSpace x3\nEsc\n"
                                // Run again by name, the last one saved: only the dates are asked.
                                "4\n1\nEnd\nEnter\n" +
                                TypedDate("20261101") + TypedDate("20261001") +
                                "dump saved\nDown\nEnter\nSpace x3\nEsc\n" + "Esc\nEsc\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;

  const std::vector<Cells> printed = PrintedRows(OutFile("printer.bin"));
  ASSERT_EQ(printed.size(), 2 * expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(printed[i], expected[i]) << "row " << i;
    EXPECT_EQ(printed[expected.size() + i], expected[i]) << "saved run, row " << i;
  }
  auto find = [&](const char8_t* signer) {
    for (const Cells& row : expected) {
      if (row[0] == U8(signer)) return row;
    }
    return Cells{};
  };
  const Cells onlyBefore = find(u8"测试甲");
  ASSERT_EQ(onlyBefore.size(), 7u);
  EXPECT_EQ(onlyBefore[1], "0");
  EXPECT_EQ(onlyBefore[3], "500");
  EXPECT_EQ(onlyBefore[5], "-500");
  EXPECT_EQ(onlyBefore[6], "-100%");
  EXPECT_EQ(find(u8"测试乙")[1], "-500");
  EXPECT_EQ(find(u8"测试丙")[1], "150");
  EXPECT_EQ(find(u8"测试丙")[3], "0");

  // The browse shows the three period heading lines above the captions.
  const auto browsed = Dump("browsed");
  EXPECT_TRUE(ShowsText(browsed, U8(u8"本月")));
  EXPECT_TRUE(ShowsText(browsed, U8(u8"上月")));
  EXPECT_TRUE(ShowsText(browsed, U8(u8"序号")));
  EXPECT_TRUE(ShowsText(browsed, U8(u8"月度对比")));
  // The saved run showed its request without asking the comparison.
  EXPECT_TRUE(ShowsText(Dump("saved"), U8(u8"浏览结果")));
  EXPECT_NE(OutFile("printer.bin").find(Utf8ToGb2312(U8(u8"月度对比"))), std::string::npos);
}

TEST_F(StatisticsEndToEndTest, YearPartsTakeTheMonthsOrQuartersOfTheYearAgainstTheYearBefore) {
  for (const bool quarters : {true, false}) {
    SCOPED_TRACE(quarters ? "quarters" : "months");
    // 签定时间 is the second grouping field; the year is typed over "1990".
    const Outcome run =
        RunScript("printer 0x90\n4\n2\nDown\nEnter\nDown x3\nEnter\n" +
                  std::string(quarters ? "Down\n" : "") +
                  "Enter\nDel x4\n2\n0\n2\n6\nEnter\ny\nDel x4\n2\n0\n2\n5\nEnter\nn\nEsc\n"
                  "Down\nEnter\nSpace x3\nEsc\nEsc\nEsc\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const int parts = quarters ? 4 : 12, step = 12 / parts;
    std::vector<double> now(static_cast<size_t>(parts)), before(static_cast<size_t>(parts));
    for (const Row& row : ReadTable(work_)) {
      const int date = DateKey(FieldOf(row, kSignDate));
      const int part = (date / 100 % 100 - 1) / step;
      if (date / 10000 == 2026) now[static_cast<size_t>(part)] += NumberOf(row, kAmount);
      if (date / 10000 == 2025) before[static_cast<size_t>(part)] += NumberOf(row, kAmount);
    }
    const std::vector<Cells> printed = PrintedRows(OutFile("printer.bin"));
    ASSERT_EQ(printed.size(), static_cast<size_t>(parts + 1));
    double total = 0, compareTotal = 0;
    for (int i = 0; i < parts; ++i) {
      const std::string label = (quarters ? U8(u8"第") + std::to_string(i + 1) + U8(u8"季度")
                                          : U8(u8"第") + std::to_string(i + 1) + U8(u8"月份"));
      EXPECT_EQ(printed[static_cast<size_t>(i)][0], label);
      EXPECT_EQ(printed[static_cast<size_t>(i)][1], FormatAmount(now[static_cast<size_t>(i)]));
      EXPECT_EQ(printed[static_cast<size_t>(i)][3], FormatAmount(before[static_cast<size_t>(i)]));
      total += now[static_cast<size_t>(i)];
      compareTotal += before[static_cast<size_t>(i)];
    }
    EXPECT_EQ(printed[static_cast<size_t>(parts)][1], FormatAmount(total));
    EXPECT_EQ(printed[static_cast<size_t>(parts)][3], FormatAmount(compareTotal));
    fs::remove(out_ / "printer.bin");
  }
}

TEST_F(StatisticsEndToEndTest, OnlyTheLinesTheFurtherConditionsSelectAreCounted) {
  AddLines({
      {u8"测试甲", 2026, 11, 15, 500},
      {u8"测试乙", 2026, 11, 16, 700},
  });
  // Further conditions: 签定人员 (the tenth condition field) containing 测试.
  const Outcome run = RunScript("printer 0x90\n" + kBySignerMonthly + TypedDate("20261101") +
                                "n\ny\nDown x9\nEnter\nEsc\n" + "text " + U8(u8"测试") +
                                "\nEnter\nF5\nEnter\nEsc\nDown\nEnter\nSpace x3\nEsc\nEsc\nEsc\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::vector<Cells> printed = PrintedRows(OutFile("printer.bin"));
  ASSERT_EQ(printed.size(), 3u);
  EXPECT_EQ(printed[0], (Cells{U8(u8"测试甲"), "500", "41.67%"}));
  EXPECT_EQ(printed[1], (Cells{U8(u8"测试乙"), "700", "58.33%"}));
  EXPECT_EQ(printed[2], (Cells{U8(u8"总    计"), "1200", "100%"}));
}

// Charts of three signers whose lines alone fall in January 2030 and
// December 2029: 测试甲 300 / 100, 测试乙 500 / 400, 测试丙 -200 / 250.
TEST_F(StatisticsEndToEndTest, ChartsShowTheSharesAndAmountsInsideTheChartWindow) {
  AddLines({
      {u8"测试甲", 2030, 1, 10, 300},
      {u8"测试乙", 2030, 1, 11, 500},
      {u8"测试丙", 2030, 1, 12, -200},
      {u8"测试甲", 2029, 12, 10, 100},
      {u8"测试乙", 2029, 12, 11, 400},
      {u8"测试丙", 2029, 12, 12, 250},
  });
  const Outcome run =
      RunScript(kBySignerMonthly + TypedDate("20300101") + "y\n" + TypedDate("20291201") +
                "n\nEsc\nDown x2\nEnter\nshot menu\nEnter\nshot pie\nSpace\n"
                "shot comparedPie\nDown\nEnter\nshot line\nDown\nEnter\n"
                "shot bar\nEsc\nEsc\nEsc\nEsc\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ReadImage menu, pie, comparedPie, line, bar;
  ASSERT_TRUE(ReadPng((out_ / "menu.png").string(), menu));
  ASSERT_TRUE(ReadPng((out_ / "pie.png").string(), pie));
  ASSERT_TRUE(ReadPng((out_ / "comparedPie.png").string(), comparedPie));
  ASSERT_TRUE(ReadPng((out_ / "line.png").string(), line));
  ASSERT_TRUE(ReadPng((out_ / "bar.png").string(), bar));

  // Pixel (x, y) of a pattern fill: the colour where the pattern is set.
  auto filled = [](int pattern, int colour, int x, int y) {
    return (kFillPatterns[pattern][y % 8] >> (7 - x % 8)) & 1 ? colour : 0;
  };
  auto onCircle = [](int cx, int cy, double degrees, double r) {
    const double rad = degrees * 3.14159265358979 / 180;
    return std::pair<int, int>{static_cast<int>(cx + r * std::cos(rad)),
                               static_cast<int>(cy - r * std::sin(rad))};
  };
  // This month over the positive amounts: 甲 135 degrees, exploded, solid
  // in 8; 乙 the rest of the circle in horizontal lines of 9; 丙 nothing.
  auto [ax, ay] = onCircle(330, 235, 67, 60);
  EXPECT_EQ(pie.rows[ay][ax], 8);
  for (double degrees : {150.0, 250.0, 350.0}) {
    auto [x, y] = onCircle(320, 240, degrees, 60);
    EXPECT_EQ(pie.rows[y][x], filled(2, 9, x, y)) << degrees;
  }
  // Last month: 甲 48 degrees, 乙 192, 丙 the last 120 in light slashes of 10.
  for (double degrees : {260.0, 300.0, 340.0}) {
    auto [x, y] = onCircle(320, 240, degrees, 60);
    EXPECT_EQ(comparedPie.rows[y][x], filled(3, 10, x, y)) << degrees;
  }
  // Lines: largest 500, ticks of 100 49 pixels apart, rows 133 apart.
  const int x0 = 144 + 64, y0 = 50 + 370 - 58, step = 49, dx = 133;
  EXPECT_EQ(line.rows[y0 - 147][x0], 9);
  EXPECT_EQ(line.rows[y0 - 245][x0 + dx], 9);
  EXPECT_EQ(line.rows[y0 - 4 * step][x0 + dx], 10);
  EXPECT_EQ(line.rows[y0][x0 + 2 * dx], 9);  // the negative amount on the base line
  EXPECT_EQ(line.rows[80][x0], 3);           // the value axis
  // Bars: 乙's pair rises to 245 and 196 pixels; 丙's negative bar stays on
  // the base line.
  const int barX = x0 + 1 + dx;
  EXPECT_EQ(bar.rows[y0 - 245 + 2][barX + 2], 9);
  // Its top face slants up to the right in dark-grey dither.
  EXPECT_EQ(bar.rows[y0 - 245 - 5][barX + 2], 7);
  const int face = bar.rows[y0 - 245 - 5][barX + 20];
  EXPECT_TRUE(face == 9 || face == 8) << face;
  EXPECT_EQ(bar.rows[y0 - 196 + 2][barX + dx / 2 + 2], 10);
  for (int y = y0 + 1; y < y0 + 30; ++y) {
    EXPECT_NE(bar.rows[y][x0 + 1 + 2 * dx + 2], 9) << y;
  }
  // Nothing outside the chart window changed but the chart menu's list.
  const ClipRect chartWindow{144, 50, 640, 420}, chartMenu{8, 180, 8 + 128 + 8, 180 + 216 + 16};
  for (const ReadImage* shot : {&pie, &comparedPie, &line, &bar}) {
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (chartWindow.Contains(x, y) || chartMenu.Contains(x, y)) continue;
        ASSERT_EQ(shot->rows[y][x], menu.rows[y][x]) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace qh::test
