// Printing a laid-out file: the page layout byte for byte, and what every
// printer status makes the user see and decide.
#include <gtest/gtest.h>

#include <time.h>

#include "reports/ReportPrinter.h"
#include "reports/ReportsTestSupport.h"

namespace qh {
namespace {

using test::HasOpaqueRun;

std::string Lines(int from, int to) {
  std::string text;
  for (int n = from; n <= to; ++n) text += "line " + std::to_string(n) + "\n";
  return text;
}

class ReportPrinterTest : public test::ReportTest {
 protected:
  // Prints the file with a shown progress window; the result of PrintFile.
  uint8_t Print(uint16_t lastPage, uint8_t plain, int16_t width = 30) {
    ScreenWindow* window = WindowCreate(160, 90, 288, 108, 7, 0x81);
    WindowShow(window);
    ReportPrinter printer("REPORT.FIL", width);
    const uint8_t result = printer.PrintFile(lastPage, "合同", window, plain);
    WindowDestroy(window);
    return result;
  }
};

// The expected bytes of one page: heading block (or four blank lines), the
// body lines given, padding to 43 and one more, footer (or four blank
// lines), form feed.
std::string Page(const std::string& body, int bodyLines, int page, bool plain) {
  std::string bytes;
  if (plain) {
    bytes += "\n\n\n\n";
  } else {
    bytes += std::string(11, ' ') + "\x60\x40\x44\x5F\x60" + "启衡" + "\x60\x40\x41\n";
    bytes += "\x60\x3D\x60\n";
    bytes += std::string(11, ' ') + "\x60\x40\x44\x3E\x60" + "合同" + "\x60\x40\x41\n";
  }
  bytes += body + std::string(43 - bodyLines + 1, '\n');
  if (plain) {
    bytes += "\n\n\n\n";
  } else {
    bytes += "\n制 表 时 间  1996年05月17日        制 表 人\n\n";
    bytes += std::string(9, ' ') + "第   " + std::to_string(page) + "   页";
  }
  return bytes + "\f";
}

TEST_F(ReportPrinterTest, PagesCarryHeadingsFortyThreeBodyLinesAndFooter) {
  test::CreateOrganisation("启衡");
  test::WriteTextFile("REPORT.FIL", Lines(1, 50));
  Keys({'a', 'b'});
  EXPECT_EQ(Print(1, 0), 0);
  EXPECT_EQ(printer_->bytes, Page(Lines(1, 43), 43, 1, false) + Page(Lines(44, 50), 7, 2, false));
  EXPECT_EQ(printer_->documentsEnded, 1);
  EXPECT_EQ(printer_->documentsCancelled, 0);
  // Each page waits for its key under the page number.
  ASSERT_EQ(Screens().size(), 2u);
  EXPECT_TRUE(HasOpaqueRun(Screens()[1], 392, 152, 9, 7, "2"));
}

TEST_F(ReportPrinterTest, PagesAfterTheEndOfTheFileAndPlainPages) {
  test::CreateOrganisation("启衡");
  // A tab is 8 spaces wherever it stands; the last line has no line feed.
  test::WriteTextFile("REPORT.FIL", "a\tb\r\nlast");
  Keys({'a', 'b', 'c'});
  EXPECT_EQ(Print(2, 1), 0);
  const std::string body = "a        b\nlast\n";
  EXPECT_EQ(printer_->bytes, Page(body, 2, 1, true) + Page("", 0, 2, true) + Page("", 0, 3, true));
}

TEST_F(ReportPrinterTest, HeadingsAreCentredOnTheLineWidth) {
  ReportPrinter narrow("X", 30);
  EXPECT_EQ(narrow.CentreHeading("12345678901234567890", "<"), "<12345678901234567890");
  ReportPrinter wide("X", 200);
  EXPECT_EQ(wide.lineWidth, 132);
  EXPECT_EQ(wide.CentreHeading("ab", ""), std::string(64, ' ') + "ab");
}

TEST_F(ReportPrinterTest, AMissingFileIsErrorAndEndsTheDocument) {
  test::CreateOrganisation("启衡");
  Keys({Key::Enter});
  EXPECT_EQ(Print(0, 0), 1);
  EXPECT_EQ(printer_->bytes, "");
  EXPECT_EQ(printer_->documentsCancelled, 1);
  ASSERT_EQ(Screens().size(), 1u);
  EXPECT_NE(Screens()[0].find("142"), std::string::npos);
}

TEST_F(ReportPrinterTest, GivingUpMidPageCancelsTheDocument) {
  test::CreateOrganisation("启衡");
  test::WriteTextFile("REPORT.FIL", Lines(1, 50));
  printer_->statuses = {0x90, 0x90, 0x90, 0x90, 0x90, 0x20};
  Keys({'a', Key::Esc});
  EXPECT_EQ(Print(0, 0), 1);
  EXPECT_EQ(printer_->documentsCancelled, 1);
  EXPECT_EQ(printer_->documentsEnded, 0);
  EXPECT_EQ(printer_->bytes.find('\f'), std::string::npos);
}

TEST_F(ReportPrinterTest, AFaultAtTheEndIsCheckedBeforeTheRunCountsAsPrinted) {
  test::CreateOrganisation("启衡");
  test::WriteTextFile("REPORT.FIL", "x\n");
  // The port still holds bytes at the end and reports the fault until the
  // user gives up.
  printer_->statuses = {0x90};
  Keys({'a'});
  ReportPrinter printer("REPORT.FIL", 30);
  ScreenWindow* window = WindowCreate(160, 90, 288, 108, 7, 0x81);
  WindowShow(window);
  struct FailingEnd : test::ScriptedPrinter {
    uint8_t EndDocument() override {
      statuses = {0x08};
      return 0x08;
    }
  };
  auto failing = std::make_unique<FailingEnd>();
  FailingEnd* port = failing.get();
  machine_.printer = std::move(failing);
  Keys({Key::Esc});
  EXPECT_EQ(printer.PrintFile(0, "合同", window, 0), 1);
  WindowDestroy(window);
  EXPECT_EQ(port->documentsCancelled, 1);
  ASSERT_EQ(Screens().size(), 2u);
  EXPECT_TRUE(HasOpaqueRun(Screens()[1], 184, 206, 12, 7, "打印机未联机, 请检查好后按任一"));
}

struct StatusCase {
  std::vector<uint8_t> statuses;
  std::vector<KeyCode> keys;
  const char* message;  // shown at the first key wait; null: none shown
  uint8_t result;
  size_t keyWaits;
};

class PrinterStatusTest : public ReportPrinterTest,
                          public ::testing::WithParamInterface<StatusCase> {};

TEST_P(PrinterStatusTest, StatusGivesItsMessageKeyWaitAndResult) {
  const StatusCase& c = GetParam();
  printer_->statuses.assign(c.statuses.begin(), c.statuses.end());
  Keys(c.keys);
  ReportPrinter printer("X", 30);
  EXPECT_EQ(printer.PrinterReady(), c.result);
  ASSERT_EQ(Screens().size(), c.keyWaits);
  if (c.keyWaits > 0) {
    if (c.message != nullptr) {
      EXPECT_TRUE(HasOpaqueRun(Screens()[0], 184, 206, 12, 7, c.message)) << Screens()[0];
      EXPECT_TRUE(HasOpaqueRun(Screens()[0], 184, 224, 12, 7, "键继续,  如想退出请按<ESC>键"));
    } else {
      EXPECT_EQ(Screens()[0].find("请检查"), std::string::npos);
    }
    EXPECT_FALSE(machine_.tones->tones.empty());
  }
  // The status window is gone afterwards.
  EXPECT_EQ(Utf8ToGb2312(ScreenTextReadout()).find("请检查"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    DecisionTable, PrinterStatusTest,
    ::testing::Values(
        StatusCase{{0x90}, {}, nullptr, 0, 0}, StatusCase{{0x10, 0x90}, {}, nullptr, 0, 0},
        StatusCase{{0x30}, {Key::Esc}, "打印机未接好, 请检查好后按任一", 1, 1},
        StatusCase{{0xB0}, {Key::Esc}, "打印机缺纸, 请检查好后按任一", 1, 1},
        StatusCase{{0x80}, {Key::Esc}, "打印机未接好, 请检查好后按任一", 1, 1},
        StatusCase{{0x08}, {Key::Esc}, "打印机未联机, 请检查好后按任一", 1, 1},
        StatusCase{{0x01}, {Key::Esc}, "打印机超时错误, 请检查后按任一", 1, 1},
        StatusCase{{0x18}, {}, nullptr, 0, 0}, StatusCase{{0x00}, {Key::Esc}, nullptr, 1, 1},
        StatusCase{{0x20, 0x90}, {Key::Enter}, "打印机缺纸, 请检查好后按任一", 0, 1}));

TEST_F(ReportPrinterTest, ABusyPrinterIsPolledWithoutSpinningAndEscGivesUp) {
  printer_->statuses = {0x10};
  Keys({Key::Esc});
  ReportPrinter printer("X", 30);
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  EXPECT_EQ(printer.PrinterReady(), 1);
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double elapsedMs = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  // Polled about every 20 ms: a couple of reads, not thousands.
  EXPECT_LE(printer_->statusReads, 3);
  EXPECT_GE(elapsedMs, 15.0);
  ASSERT_EQ(Screens().size(), 1u) << "only the Esc is read";
  EXPECT_EQ(Screens()[0].find("请检查"), std::string::npos) << "a busy printer shows no message";
}

}  // namespace
}  // namespace qh
