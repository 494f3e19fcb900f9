// The three reference browsers of "6.附加功能" through the built program on
// the demo installation: captions and rows shown, paging to the end and
// back, and the tables left as they were whatever keys are pressed.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ContractTablesSupport.h"

namespace qh {
namespace {

using namespace test;

struct Browser {
  const char* name;
  const char* keys;  // from the menu bar to the browser
  fs::path table;    // relative to the installation
  const char8_t* captions[3];
  size_t leastRows;
};

const Browser kBrowsers[] = {
    {"BusinessCards", "6\n2\n", "DATA/NAMECARD", {u8"名片编号", u8"姓名", u8"职务"}, 40},
    {"ExchangeRates", "6\n3\n", "DBF/MONYRATE", {u8"货币代码", u8"货币名称", u8"买入价"}, 30},
    {"ManagerDiary", "6\n4\n", "DATA/MANDAILY", {u8"日期", u8"星期", u8"天气"}, 60},
};

void PrintTo(const Browser& browser, std::ostream* out) {
  *out << browser.name;
}

class BrowserTest : public ContractTablesTest, public ::testing::WithParamInterface<Browser> {};

// The first column's text of a record as the grid shows it (a date as
// YYYY.MM.DD).
std::string FirstColumn(const Row& row) {
  const std::string& text = row.at(0);
  if (text.size() == 10 && text[2] == '/') {
    return text.substr(6, 4) + "." + text.substr(0, 2) + "." + text.substr(3, 2);
  }
  return text;
}

TEST_P(BrowserTest, PagesToItsEndAndBackLeavingTheTableAsItWas) {
  MakeDemo();
  const Browser& browser = GetParam();
  const fs::path table = install_ / browser.table;
  const Rows rows = ReadTable(table);
  ASSERT_GE(rows.size(), browser.leastRows);
  const std::string bytes = ReadFile(table.string() + ".DB");

  // The cursor bar hides the text of its row: the rows next to it are read.
  const std::string pages = std::to_string(rows.size() / 16 + 1);
  ExpectRan(RunScript(std::string(browser.keys) + "dump first\n" + "PgDn x" + pages +
                      "\nUp\ndump last\n" + "Ins\nDel\nSpace\nTab\nPgUp x" + pages +
                      "\nDown\ndump back\nEsc\ndump menu\nEsc\n"));

  const auto first = Dump("first");
  for (const char8_t* caption : browser.captions) EXPECT_TRUE(ShowsText(first, U8(caption)));
  EXPECT_TRUE(ShowsText(first, FirstColumn(rows[1])));
  EXPECT_FALSE(ShowsText(first, FirstColumn(rows.back())));

  const auto last = Dump("last");
  EXPECT_TRUE(ShowsText(last, FirstColumn(rows.back())));
  EXPECT_FALSE(ShowsText(last, FirstColumn(rows[1])));

  const auto back = Dump("back");
  EXPECT_TRUE(ShowsText(back, FirstColumn(rows[0])));
  EXPECT_FALSE(ShowsText(back, FirstColumn(rows.back())));

  const auto menu = Dump("menu");
  EXPECT_FALSE(ShowsText(menu, U8(browser.captions[0])));
  EXPECT_EQ(ReadFile(table.string() + ".DB"), bytes);
}

INSTANTIATE_TEST_SUITE_P(ReferenceBrowser, BrowserTest, ::testing::ValuesIn(kBrowsers),
                         [](const auto& info) { return std::string(info.param.name); });

// The form cannot open the table: its error is shown and the browser ends.
TEST_F(ContractTablesTest, AMissingBrowsedTableEndsTheBrowserWithTheEnginesError) {
  MakeDemo();
  fs::remove(install_ / "DATA" / "NAMECARD.DB");
  ExpectRan(RunScript("6\n2\ndump error\nEnter\ndump menu\nEsc\n"));
  EXPECT_EQ(ErrorShown(Dump("error")), "120");
  EXPECT_EQ(ErrorShown(Dump("menu")), "");
}

}  // namespace
}  // namespace qh
