// Boxed table reports over real tables: the cells of every field type and
// blanks, the page structure of the screen and print layouts, and the cuts
// of tables wider than the paper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "controls/DictionaryTestSupport.h"
#include "reports/ReportsTestSupport.h"
#include "reports/TableReport.h"
#include "store/ScratchDirectory.h"
#include "store/TableCatalog.h"

namespace qh {
namespace {

using test::FieldValue;
using test::TableSpec;

constexpr uint16_t kSlot = 41;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A screen report whose own handle and buffer the test moves over the table.
class CellReport : public ScreenTableReport {
 public:
  using ScreenTableReport::ScreenTableReport;
  uint8_t OpenRow() { return OpenRecord(); }
  TableHandle RowTable() const { return rows_.Table(); }
  RecordHandle Row() const { return rows_.Buffer(); }
};

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

class TableReportTest : public test::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    std::strcpy(TableCatalog[34], "ENGCH");
    std::strcpy(TableCatalog[kSlot], "TMPTABLE");
    test::CreateDictionary(
        "ENGCH",
        {test::Dictionary("Amoun", "", 0, "", "金额"), test::Dictionary("Coun", "", 0, "", "件数"),
         test::Dictionary("Dat", "", 0, "", "日期"), test::Dictionary("F1", "", 0, "", "一"),
         test::Dictionary("F2", "", 0, "", "二"), test::Dictionary("F3", "", 0, "", "三"),
         test::Dictionary("Nam", "", 0, "", "名称"), test::Dictionary("Shar", "A", 0, "", "比例")});
  }
  // A table of name A20, amount N, date D with `rows` records.
  void MakeRows(int rows) {
    TableSpec spec{{"Name", "Amount", "Date"}, {"A20", "N", "D"}, {}};
    for (int i = 1; i <= rows; ++i) {
      spec.records.push_back(
          {std::string("n") + std::to_string(i), std::to_string(i), std::string("03/07/1996")});
    }
    test::CreateTable("TMPTABLE", spec);
  }
};

TEST_F(TableReportTest, BorderAndCellsOfEveryTypeWithBlanks) {
  test::CreateTable("TMPTABLE",
                    TableSpec{{"Name", "Amount", "Date", "Count", "Share"},
                              {"A4", "N", "D", "S", "N"},
                              {{std::string("ab"), std::string("-1234567.891"),
                                std::string("03/07/1996"), int16_t{7}, std::string("0.25")},
                               {std::string(""), std::string(""), std::string(""), std::string(""),
                                std::string("1.5")}}});
  CellReport report(kSlot, "T");
  ASSERT_EQ(report.FieldCaptionListOpenByPrefix(kSlot), 0);
  // The prefix open reads captions only; the share's kind is the caller's.
  report.entries[4].kind = 'A';
  ASSERT_EQ(report.BuildLine(kTopBorder), 0);
  // A4 is widened to 8; the other columns are 10.
  EXPECT_EQ(report.lineBody, "┳" + Repeat("━", 4) + Repeat("┳" + Repeat("━", 5), 4) + "┓");
  ASSERT_EQ(report.BuildLine(kCaptionRow), 0);
  EXPECT_EQ(report.lineBody, "┃    名称┃      金额┃日期      ┃   件数   ┃      比例┃");

  ASSERT_EQ(report.OpenRow(), 0);
  const RecordHandle record = report.Row();
  ASSERT_EQ(RecordFirst(report.RowTable()), 0);
  ASSERT_EQ(RecordGet(report.RowTable(), record), 0);
  ASSERT_EQ(report.BuildLine(kDataRow), 0);
  // Ten digits would be eleven characters: one is dropped. A share below 1
  // of an "A" kind field is a percentage; a short is centred.
  EXPECT_EQ(report.lineBody, "┃      ab┃-1234567.9┃  1996.3.7┃     7    ┃     0.25%┃");
  ASSERT_EQ(RecordNext(report.RowTable()), 0);
  ASSERT_EQ(RecordGet(report.RowTable(), record), 0);
  ASSERT_EQ(report.BuildLine(kDataRow), 0);
  EXPECT_EQ(report.lineBody, "┃        ┃          ┃          ┃          ┃       1.5┃");
  EXPECT_TRUE(Screens().empty()) << "blank cells print without an error";
}

// A stored text cut in the middle of a character (its last byte a lone
// lead byte) would join the border after it into another character, in the
// viewer and on paper; it ends in a blank instead, as on the screen.
TEST_F(TableReportTest, HalfACharacterAtTheEndOfAValueLeavesTheBorderWhole) {
  test::CreateTable(
      "TMPTABLE",
      TableSpec{
          {"Name"}, {"A8"}, {{std::string("北京") + '\xB1'}, {std::string("A") + '\xB1' + "BC"}}});
  CellReport report(kSlot, "T");
  ASSERT_EQ(report.FieldCaptionListOpenByPrefix(kSlot), 0);
  ASSERT_EQ(report.OpenRow(), 0);
  ASSERT_EQ(RecordFirst(report.RowTable()), 0);
  for (const char* row : {"┃   北京 ┃", "┃    A BC┃"}) {
    ASSERT_EQ(RecordGet(report.RowTable(), report.Row()), 0);
    ASSERT_EQ(report.BuildLine(kDataRow), 0);
    EXPECT_EQ(report.lineBody, row);
    static_cast<void>(RecordNext(report.RowTable()));  // the end of the table after the last
  }
}

TEST_F(TableReportTest, ScreenLayoutPagesOfNineteenLines) {
  MakeRows(16);
  ScreenTableReport report(kSlot, "T");
  ASSERT_EQ(report.CreateReportFiles(), 0);
  ASSERT_EQ(report.WriteReport(), 0);
  ASSERT_EQ(report.CloseReportFiles(), 0);
  const std::string text = test::ReadTextFile(ScratchFilePath("REPORT_0.FIL"));
  EXPECT_NE(text.back(), '\n') << "the last line has no line feed";
  const std::vector<std::string> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0].substr(0, 6), "┏━━");
  EXPECT_EQ(lines[3].substr(0, 6), "┃1   ");
  EXPECT_EQ(lines[17].substr(0, 6), "┃15  ");
  EXPECT_EQ(lines[18].substr(0, 6), "┗━━");
  EXPECT_EQ(lines[19], lines[0]);
  EXPECT_EQ(lines[22].substr(0, 6), "┃16  ");
  EXPECT_EQ(lines[23], lines[18]);
  report.DeleteReportFiles();
  EXPECT_FALSE(std::filesystem::exists(ScratchFilePath("REPORT_0.FIL")));
}

TEST_F(TableReportTest, PrintLayoutPagesOfFortyThreeLines) {
  MakeRows(21);
  PrintTableReport report(kSlot, "T");
  ASSERT_EQ(report.ComputeSplit(nullptr), 0);
  EXPECT_EQ(report.headerLength, 48);
  EXPECT_EQ(report.split, 0);
  ASSERT_EQ(report.CreateReportFiles(), 0);
  ASSERT_EQ(report.WriteReport(), 0);
  ASSERT_EQ(report.CloseReportFiles(), 0);
  EXPECT_EQ(report.pageBreaks, 1);
  const std::vector<std::string> lines =
      SplitLines(test::ReadTextFile(ScratchFilePath("REPORT_0.FIL")));
  ASSERT_EQ(lines.size(), 43u + 5u);
  EXPECT_EQ(lines[2].substr(0, 6), "┣━━");
  EXPECT_EQ(lines[41].substr(0, 6), "┃20  ");
  EXPECT_EQ(lines[42].substr(0, 6), "┗━━");
  EXPECT_EQ(lines[43].substr(0, 6), "┏━━");
  EXPECT_EQ(lines[46].substr(0, 6), "┃21  ");
}

TEST_F(TableReportTest, AnEmptyTableHasHeadingsAndTheBottomBorderOnly) {
  MakeRows(0);
  ScreenTableReport screen(kSlot, "T");
  ASSERT_EQ(screen.CreateReportFiles(), 0);
  ASSERT_EQ(screen.WriteReport(), 0);
  ASSERT_EQ(screen.CloseReportFiles(), 0);
  EXPECT_EQ(SplitLines(test::ReadTextFile(ScratchFilePath("REPORT_0.FIL"))).size(), 4u);
}

TEST(ReportCutsTest, PiecesEndAtTheLastJointThatFitsTheirPaper) {
  struct Case {
    std::vector<size_t> widths;
    std::vector<size_t> cuts;
  };
  const Case cases[] = {
      // Four A46: the closing corner counts, so the last column moves on.
      {{46, 46, 46, 46}, {150}},
      {{120, 30, 120, 30}, {128, 282}},
      // A column wider than the paper is a piece of its own, never a repeat.
      {{200, 10}, {208}},
      {{10, 200, 10}, {18, 220}},
      // Joints every 22 bytes.
      {std::vector<size_t>(13, 20), {138}},
      // Narrow enough for one piece.
      {{20, 10, 10}, {}},
  };
  for (const Case& c : cases) {
    std::vector<size_t> joints;
    size_t offset = 6;
    for (size_t width : c.widths) {
      joints.push_back(offset);
      offset += width + 2;
    }
    const size_t closing = offset;
    EXPECT_EQ(CutsForJoints(joints, closing), c.cuts) << c.widths.size() << " " << c.widths[0];
  }
}

TEST_F(TableReportTest, AWideTableIsCutIntoPiecesThatFitThePaper) {
  TableSpec spec{{}, {}, {}};
  std::vector<std::string> names;
  const char* types[] = {"A12", "N", "D", "S", "A7", "A30"};
  for (int i = 0; i < 27; ++i) names.push_back("F" + std::to_string(i + 10));
  for (int i = 0; i < 27; ++i) {
    spec.names.push_back(names[static_cast<size_t>(i)].c_str());
    spec.types.push_back(types[i % 6]);
  }
  std::vector<FieldValue> row;
  for (int i = 0; i < 27; ++i) {
    const char* type = types[i % 6];
    row.push_back(type[0] == 'A' ? FieldValue(std::string("x")) : FieldValue(std::string("")));
  }
  for (int r = 0; r < 25; ++r) spec.records.push_back(row);
  test::CreateTable("TMPTABLE", spec);

  PrintTableReport report(kSlot, "T");
  ASSERT_EQ(report.ComputeSplit(nullptr), 0);
  ASSERT_EQ(report.split, 1);
  ASSERT_GE(report.cutCount, 1);
  ASSERT_LE(report.cutCount, 3);
  ASSERT_EQ(report.CreateReportFiles(), 0);
  ASSERT_EQ(report.WriteReport(), 0);
  ASSERT_EQ(report.CloseReportFiles(), 0);
  size_t columns = 0;
  for (int k = 0; k <= report.cutCount; ++k) {
    const std::vector<std::string> lines = SplitLines(
        test::ReadTextFile(ScratchFilePath(("REPORT_" + std::to_string(k) + ".FIL").c_str())));
    ASSERT_EQ(lines.size(), 43u + 13u) << k;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 158u + 8u) << k << ": " << line;
      EXPECT_EQ(line.size(), lines[0].size()) << "every line of a piece is as wide";
    }
    // Every piece repeats the serial column and closes its own box.
    EXPECT_EQ(lines[0].substr(0, 8), "┏━━┳");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "┓");
    EXPECT_EQ(lines[3].substr(0, 6), "┃1   ");
    EXPECT_EQ(lines[lines.size() - 1].substr(lines[0].size() - 2), "┛");
    for (size_t at = lines[0].find("┳"); at != std::string::npos; at = lines[0].find("┳", at + 2))
      ++columns;
  }
  EXPECT_EQ(columns, 27u) << "every column is in exactly one piece";
}

TEST_F(TableReportTest, TooManyPiecesAreRefused) {
  TableSpec spec{{"F1", "F2", "F3", "F4", "F5"}, {"A150", "A150", "A150", "A150", "A150"}, {}};
  test::CreateTable("TMPTABLE", spec);
  Keys({Key::Enter});
  PrintTableReport report(kSlot, "T");
  EXPECT_EQ(report.ComputeSplit(nullptr), 1);
  ASSERT_EQ(Screens().size(), 1u);
  EXPECT_NE(Screens()[0].find("146"), std::string::npos) << Screens()[0];
}

TEST_F(TableReportTest, PrintingSendsEveryPieceAndDeletesTheFiles) {
  TableSpec spec{{"F1", "F2", "F3"},
                 {"A80", "A80", "A8"},
                 {{std::string("a"), std::string("b"), std::string("c")}}};
  test::CreateTable("TMPTABLE", spec);
  test::CreateOrganisation("启衡");
  // The wide-paper notice, then one key per page of each of the two pieces.
  Keys({Key::Enter, 'a', 'b'});
  PrintTableReport report(kSlot, "T");
  EXPECT_EQ(report.Print(), 0);
  EXPECT_EQ(report.cutCount, 1);
  EXPECT_EQ(printer_->documentsEnded, 2);
  EXPECT_NE(printer_->bytes.find("`@D>`T`@A"), std::string::npos);
  EXPECT_EQ(std::count(printer_->bytes.begin(), printer_->bytes.end(), '\f'), 2);
  EXPECT_FALSE(std::filesystem::exists(ScratchFilePath("REPORT_0.FIL")));
  EXPECT_FALSE(std::filesystem::exists(ScratchFilePath("REPORT_1.FIL")));
  ASSERT_EQ(Screens().size(), 3u);
  EXPECT_NE(Screens()[1].find("表格较宽，系统已进行自动分割"), std::string::npos);
}

}  // namespace
}  // namespace qh
