// Contract printing through the built program on the demo installation: the
// bytes the simulated printer receives, and what each printer status shows
// and decides.
#include <gtest/gtest.h>

#include <sstream>

#include "EndToEndSupport.h"

namespace qh {
namespace {

using test::RunAt;
using test::U8;

// Opens "1.合同登录 → 4.销售合同打印", takes contracts not yet in force
// and picks the first of the list; the wide-paper notice then waits.
constexpr char kPickFirstContract[] = "1\n4\nEnter\nEnter\nEnter\n";

std::vector<std::string> SplitAtLineFeeds(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', from)) {
    lines.push_back(bytes.substr(from, at - from));
    from = at + 1;
  }
  lines.push_back(bytes.substr(from));
  return lines;
}

class ContractPrintEndToEndTest : public EndToEndTest {};

TEST_F(ContractPrintEndToEndTest, TheSimulatedPrinterGetsOnePageOfTheContract) {
  MakeDemo();
  const Outcome run = RunScript(std::string(kPickFirstContract) +
                                "dump notice\nSpace\ndump page\nSpace\ndump after\n");
  ASSERT_EQ(run.exitCode, 3) << run.errors;
  const auto notice = Dump("notice");
  ASSERT_TRUE(RunAt(notice, 184, 134).has_value());
  EXPECT_EQ(RunAt(notice, 184, 134)->text, U8(u8"请使用宽行打印纸"));
  const auto page = Dump("page");
  ASSERT_TRUE(RunAt(page, 184, 152).has_value());
  EXPECT_EQ(RunAt(page, 184, 152)->text, U8(u8"该报表共 1 页, "));

  const std::string bytes = OutFile("printer.bin");
  ASSERT_FALSE(bytes.empty());
  ASSERT_EQ(bytes.back(), '\f');
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\f'), 1);
  const std::vector<std::string> lines = SplitAtLineFeeds(bytes.substr(0, bytes.size() - 1));
  // Heading block, 43 body lines and one more, the footer's four lines.
  ASSERT_EQ(lines.size(), 3u + 44u + 4u);
  EXPECT_EQ(lines[0], std::string(46, ' ') + "\x60\x40\x44\x5F\x60" + "京华恒通商贸有限公司" +
                          "\x60\x40\x41");
  EXPECT_EQ(lines[1], "\x60\x3D\x60");
  EXPECT_EQ(lines[2], std::string(58, ' ') + "\x60\x40\x44\x3E\x60" + "销售合同" + "\x60\x40\x41");
  const std::vector<std::string> body(lines.begin() + 3, lines.begin() + 3 + 43);
  EXPECT_EQ(body[0], "");
  EXPECT_EQ(body[1].rfind("                  字第XS20261115-02  号", 0), 0u) << body[1];
  EXPECT_EQ(body[2], "  ┏━━━━━━━━━━━━┯━━━━━━━━┯━━━━┯━━━━┯━━━━━┯━━━━━┯━━━━━┯━━━━━┯━━━━━━┯━━━━━━━━┓");
  EXPECT_EQ(body[3],
            "  ┃   品              名   │  规 格 型 号   │ 单  位 │ 产  地 │ 单  价   │ 数    "
            "量 │ 金   额  │ 交 货 期 │付 款 时 间 │  备        注  ┃");
  const std::string separator =
      "  ┠────────────┼────────┼────┼────┼─────┼─────┼─────┼─────┼──────┼────────┨";
  // The demo contract has five goods lines: 15 + 2 x 5 lines of text.
  size_t n = 0;
  while (body[4 + 2 * n] == separator && body[5 + 2 * n].rfind("  ┃", 0) == 0 &&
         body[5 + 2 * n].find("合             计") == std::string::npos) {
    ++n;
  }
  EXPECT_EQ(n, 5u);
  const size_t end = 15 + 2 * n;
  EXPECT_EQ(body[4 + 2 * n], separator);
  EXPECT_EQ(body[5 + 2 * n].rfind("  ┃    合             计   │", 0), 0u);
  EXPECT_EQ(body[6 + 2 * n],
            "  ┗━━━━━━━━━━━━┷━━━━━━━━┷━━━━┷━━━━┷━━━━━┷━━━━━┷━━━━━┷━━━━━┷━━━━━━┷━━━━━━━━┛");
  EXPECT_EQ(body[end - 1].rfind("代表签字：", 0), 0u);
  for (size_t i = end; i < body.size(); ++i) EXPECT_EQ(body[i], "") << i;
  EXPECT_EQ(lines[46], "");
  EXPECT_EQ(lines[47], "");
  EXPECT_EQ(lines[48], std::string(44, ' ') + "制 表 时 间  2026年12月22日        制 表 人");
  EXPECT_EQ(lines[49], "");
  EXPECT_EQ(lines[50], std::string(60, ' ') + "第   1   页");

  // The laid-out text is gone.
  for (const auto& entry : fs::recursive_directory_iterator(install_)) {
    EXPECT_NE(entry.path().filename(), "CNTCTEXT.FIL") << entry.path();
  }
}

struct StatusCase {
  const char* statuses;
  // After the status: the keys up to the dump of the first key wait.
  const char* keys;
  const char* message;  // UTF-8; null when none is shown
  bool prints;          // whether the page goes out after the answer
};

class PrinterStatusEndToEndTest : public EndToEndTest,
                                  public ::testing::WithParamInterface<StatusCase> {};

// The status is set before the notice's key; its check comes at once. The
// dump shows the first key wait of the check (or the page prompt), Esc is
// the answer (the page prompt takes it as any key and the page prints).
TEST_P(PrinterStatusEndToEndTest, EachStatusGivesItsMessageKeyWaitAndResult) {
  const StatusCase& c = GetParam();
  MakeDemo();
  const Outcome run = RunScript(std::string(kPickFirstContract) + "printer " + c.statuses + "\n" +
                                c.keys + "dump status\nEsc\nprinter 0x90\nSpace\n");
  ASSERT_EQ(run.exitCode, 3) << run.errors;
  const auto status = Dump("status");
  const auto message = RunAt(status, 184, 206);
  if (c.message != nullptr) {
    ASSERT_TRUE(message.has_value()) << c.statuses;
    EXPECT_EQ(message->text, U8(reinterpret_cast<const char8_t*>(c.message)));
    ASSERT_TRUE(RunAt(status, 184, 224).has_value());
    EXPECT_EQ(RunAt(status, 184, 224)->text, U8(u8"键继续,  如想退出请按<ESC>键"));
  } else if (message.has_value()) {
    EXPECT_EQ(message->text.find(U8(u8"打印机")), std::string::npos) << c.statuses;
  }
  const std::string bytes = OutFile("printer.bin");
  if (c.prints) {
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\f'), 1) << c.statuses;
  } else {
    EXPECT_TRUE(bytes.empty()) << c.statuses;
  }
}

INSTANTIATE_TEST_SUITE_P(
    DecisionTable, PrinterStatusEndToEndTest,
    ::testing::Values(
        // Ready: the page prompt waits (Esc is its key) and the page prints.
        StatusCase{"0x90", "Space\n", nullptr, true},
        StatusCase{"0x10 0x90", "Space\n", nullptr, true},
        StatusCase{"0x18", "Space\n", nullptr, true},
        StatusCase{"0x30", "Space\n",
                   reinterpret_cast<const char*>(u8"打印机未接好, 请检查好后按任一"), false},
        StatusCase{"0xB0", "Space\n",
                   reinterpret_cast<const char*>(u8"打印机缺纸, 请检查好后按任一"), false},
        StatusCase{"0x80", "Space\n",
                   reinterpret_cast<const char*>(u8"打印机未接好, 请检查好后按任一"), false},
        StatusCase{"0x08", "Space\n",
                   reinterpret_cast<const char*>(u8"打印机未联机, 请检查好后按任一"), false},
        StatusCase{"0x01", "Space\n",
                   reinterpret_cast<const char*>(u8"打印机超时错误, 请检查后按任一"), false},
        // No message, a key wait all the same.
        StatusCase{"0x00", "Space\n", nullptr, false},
        // Busy until Esc: polled without a message or a key wait, Esc gives
        // up; the dump comes in a pull-down opened afterwards.
        StatusCase{"0x10", "Space\nEsc\n1\n", nullptr, false},
        // Busy until the printer takes the page: the status line reaches the
        // busy wait, which only polls for keys (and takes the Space).
        StatusCase{"0x10", "Space\nprinter 0x90\nSpace\n", nullptr, true}));

}  // namespace
}  // namespace qh
