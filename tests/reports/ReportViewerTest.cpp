// The report viewer over files the screen layout writes: where the cursor
// goes on every key, the row counter, sideways steps and the title check.
#include <gtest/gtest.h>

#include <cstring>

#include "controls/DictionaryTestSupport.h"
#include "reports/ReportViewer.h"
#include "reports/ReportsTestSupport.h"
#include "reports/TableReport.h"
#include "store/ScratchDirectory.h"
#include "store/TableCatalog.h"

namespace qh {
namespace {

using test::HasOpaqueRun;

constexpr uint16_t kSlot = 41;

class ReportViewerTest : public test::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    std::strcpy(TableCatalog[34], "ENGCH");
    std::strcpy(TableCatalog[kSlot], "TMPTABLE");
    // The caption key is the field name without its last letter: "Nam" serves the field Name.
    test::CreateDictionary("ENGCH", {test::Dictionary("Nam", "", 0, "", "名称")});
  }
  // The viewer holds pointers to the reader and canvas, and the canvas to the window, so they go
  // in that order, before the base fixture takes down the screen.
  void TearDown() override {
    viewer_.reset();
    reader_.reset();
    canvas_.reset();
    WindowDestroy(window_);
    ReportTest::TearDown();
  }
  // Writes a report of `rows` rows in the screen layout and opens the viewer on it.
  void View(int rows, const std::string& name = "n") {
    test::TableSpec spec{{"Name"}, {"A40"}, {}};
    for (int i = 1; i <= rows; ++i) spec.records.push_back({name + std::to_string(i)});
    test::CreateTable("TMPTABLE", spec);
    ScreenTableReport report(kSlot, "T");
    ASSERT_EQ(report.CreateReportFiles(), 0);
    ASSERT_EQ(report.WriteReport(), 0);
    ASSERT_EQ(report.CloseReportFiles(), 0);
    // The report ends with this function while the viewer still needs its file, so it must no
    // longer count its files as open.
    report.filesOpen = 0;
    window_ = WindowCreate(144, 50, 496, 370, 7, 0x09);
    WindowShow(window_);
    canvas_ = std::make_unique<ViewerCanvas>(window_);
    reader_ = std::make_unique<ReportFileReader>(ScratchFilePath("REPORT_0.FIL").c_str());
    ASSERT_EQ(reader_->Open(), 0);
    viewer_ = std::make_unique<ReportViewer>(canvas_.get(), reader_.get());
    // Prepare must succeed before the first page is drawn; the tests rely on the cursor and row
    // total being set from here on.
    ASSERT_EQ(viewer_->Prepare(), 0);
    viewer_->DrawPage();
  }
  size_t Beeps() const { return machine_.tones->tones.size(); }
  // The literals here hold two-byte characters, so the screen text is converted to the same
  // encoding before it is searched.
  std::string Readout() const { return Utf8ToGb2312(ScreenTextReadout()); }

  ScreenWindow* window_ = nullptr;
  std::unique_ptr<ViewerCanvas> canvas_;
  std::unique_ptr<ReportFileReader> reader_;
  std::unique_ptr<ReportViewer> viewer_;
};

TEST_F(ReportViewerTest, OnePageStartsOnTheFirstRowAndUpSoundsTheAlert) {
  View(10);
  EXPECT_EQ(viewer_->cur, 3);
  EXPECT_EQ(viewer_->rowTotal, 10);
  EXPECT_EQ(viewer_->CurrentRow(), 1);
  EXPECT_TRUE(HasOpaqueRun(Readout(), 496, 58, 0, 7, "总计: 1／10  ")) << Readout();
  // The cursor line is highlighted behind the pointer (A6BC, read out as "??").
  EXPECT_TRUE(HasOpaqueRun(Readout(), 152, 122, 14, 2, "?? ┃1   ┃")) << Readout();
  viewer_->HandleKey(Key::Up);
  EXPECT_EQ(viewer_->cur, 3);
  EXPECT_GT(Beeps(), 0u);
}

TEST_F(ReportViewerTest, DownAndUpCrossThePageBoundary) {
  // 40 rows make pages of 15, 15 and 10 rows: 19 + 19 + 14 = 52 lines, numbered 0 to 51.
  View(40);
  EXPECT_EQ(viewer_->rowTotal, 40);
  for (int i = 0; i < 14; ++i) viewer_->HandleKey(Key::Down);
  EXPECT_EQ(viewer_->cur, 17);
  viewer_->HandleKey(Key::Down);
  EXPECT_EQ(viewer_->cur, 22);
  EXPECT_EQ(viewer_->top, 19);
  EXPECT_EQ(viewer_->CurrentRow(), 16);
  EXPECT_TRUE(HasOpaqueRun(Readout(), 152, 122, 14, 2, "?? ┃16  ┃")) << Readout();
  viewer_->HandleKey(Key::Up);
  EXPECT_EQ(viewer_->cur, 17);
  EXPECT_EQ(viewer_->top, 0);
  viewer_->HandleKey(Key::PgDn);
  EXPECT_EQ(viewer_->top, 19);
  // A page down moves the cursor by a full page as well: 17 + 19 = 36, which is row 30.
  EXPECT_EQ(viewer_->cur, 36);
  viewer_->HandleKey(Key::End);
  EXPECT_EQ(viewer_->cur, viewer_->lastLine);
  EXPECT_EQ(viewer_->CurrentRow(), 40);
  EXPECT_EQ(viewer_->top, 38);
  viewer_->HandleKey(Key::Home);
  EXPECT_EQ(viewer_->cur, 3);
  EXPECT_EQ(viewer_->top, 0);
}

TEST_F(ReportViewerTest, AFullPageAndAnEmptyReport) {
  View(15);
  EXPECT_EQ(viewer_->rowTotal, 15);
  viewer_->HandleKey(Key::End);
  EXPECT_EQ(viewer_->cur, 17);
  viewer_->HandleKey(Key::Down);
  EXPECT_EQ(viewer_->cur, 17) << "the closing line is never highlighted";
}

TEST_F(ReportViewerTest, AnEmptyReportCountsNoRows) {
  // Without rows the file has four lines: headings 0 to 2 and the closing border on 3.
  View(0);
  EXPECT_EQ(viewer_->rowTotal, 0);
  EXPECT_EQ(viewer_->cur, 3);
  viewer_->HandleKey(Key::Down);
  EXPECT_EQ(viewer_->cur, 2);
}

TEST_F(ReportViewerTest, SidewaysStepsStopAtTheLastDataRowsLength) {
  // Rows of 6 + 2 + 40 + 2 bytes and a line feed: steps 0 and 1.
  View(3);
  EXPECT_EQ(reader_->maxColumn, 1);
  viewer_->HandleKey(Key::Left);
  EXPECT_EQ(viewer_->column, 0);
  viewer_->HandleKey(Key::Right);
  EXPECT_EQ(viewer_->column, 1);
  // Counted afresh because earlier keys may already have sounded; only a new tone shows that this
  // Right was refused.
  const size_t beeps = Beeps();
  viewer_->HandleKey(Key::Right);
  EXPECT_EQ(viewer_->column, 1);
  EXPECT_GT(Beeps(), beeps);
}

TEST_F(ReportViewerTest, AStepInsideAChineseCharacterShowsFromTheNextOne) {
  // "┃1   ┃", 31 letters, then "合" at bytes 39 and 40: the step of 40
  // bytes starts inside it.
  View(1, std::string(31, 'x') + "合同" + std::string(4, 'x'));
  viewer_->HandleKey(Key::Right);
  const std::string readout = Readout();
  // One blank follows the pointer and the other stands for the cut half of 合, so 同 keeps its
  // column.
  EXPECT_TRUE(HasOpaqueRun(readout, 152, 122, 14, 2, "??  同xxxx1┃")) << readout;
}

TEST_F(ReportViewerTest, BrowsingShowsTheTitleAndEndsOnEsc) {
  test::CreateTable("TMPTABLE", test::TableSpec{{"Name"}, {"A40"}, {{std::string("a")}}});
  ScreenTableReport report(kSlot, "销售合同查询结果");
  // One screen is recorded per key wait, hence two; both keys must be queued before Browse, which
  // returns only after Esc.
  Keys({Key::Down, Key::Esc});
  EXPECT_EQ(report.Browse(), 0);
  ASSERT_EQ(Screens().size(), 2u);
  EXPECT_TRUE(HasOpaqueRun(Screens()[0], 152, 58, 0, 7, "    销售合同查询结果")) << Screens()[0];
  EXPECT_FALSE(std::filesystem::exists(ScratchFilePath("REPORT_0.FIL")));
}

TEST_F(ReportViewerTest, ATitleOverThirtySixBytesIsRefused) {
  test::CreateTable("TMPTABLE", test::TableSpec{{"Name"}, {"A40"}, {}});
  // One byte over the limit. The Enter answers the error box, the only screen shown.
  ScreenTableReport report(kSlot, std::string(37, 'x').c_str());
  Keys({Key::Enter});
  EXPECT_EQ(report.Browse(), 1);
  ASSERT_EQ(Screens().size(), 1u);
  EXPECT_NE(Screens()[0].find("145"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(ScratchFilePath("REPORT_0.FIL")));
}

}  // namespace
}  // namespace qh

namespace qh {
namespace {

TEST_F(ReportViewerTest, LinesAcrossBlockBoundariesReadWhole) {
  // Lines of 97 bytes and a CR LF: many of them cross an 8 KB block edge.
  std::string text;
  std::vector<std::string> lines;
  for (int n = 0; n < 400; ++n) {
    lines.push_back(std::to_string(n) + std::string(97 - std::to_string(n).size(), 'x'));
    text += lines.back() + "\r\n";
  }
  // The last line has no line end and must still be counted, making 401.
  text += "end";
  lines.push_back("end");
  test::WriteTextFile("LONG.FIL", text);
  ReportFileReader reader("LONG.FIL");
  ASSERT_EQ(reader.Open(), 0);
  ASSERT_EQ(reader.IndexFile(), 0);
  ASSERT_EQ(reader.LineCount(), lines.size());
  std::string line;
  // Backwards, so that every read loads a block other than the last one.
  for (size_t n = lines.size(); n-- > 0;) {
    reader.ReadLine(reader.lineStart[n], line);
    ASSERT_EQ(line, lines[n]) << n;
  }
  EXPECT_EQ(reader.Close(), 0);
}

}  // namespace
}  // namespace qh
