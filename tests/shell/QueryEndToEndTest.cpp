// Queries through the built program in a demo installation: a free query
// browsed, printed and saved; a saved query run with a new condition and
// deleted; number and date ranges; the errors that stop a query. Every
// expectation is computed from the tables the demo wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "ShellTestSupport.h"
#include "demo/DemoLayout.h"
#include "platform/Charset.h"

namespace qh {
namespace {

namespace F = ContractField;
using test::RunAt;
using test::TextRun;
using test::U8;

// The engine's date text MM/DD/YYYY as YYYYMMDD, for comparing.
std::string SortableDate(const std::string& text) {
  return text.size() == 10 ? text.substr(6, 4) + text.substr(0, 2) + text.substr(3, 2) : "";
}

// Keys that move a list's highlight down to entry n and choose it.
std::string Choose(int n) {
  return (n > 0 ? "Down x" + std::to_string(n) + "\n" : std::string()) + "Enter\n";
}

// The position of a field in the condition choice (every field of kind
// other than E) and in the display choice (every field that is not a
// condition field).
int ConditionPosition(uint16_t field) {
  const DemoTable& work = *FindDemoTable("SALEWORK");
  int position = 0;
  for (uint16_t f = 1; f < field; ++f) position += work.fields[f - 1u].kind != 'E';
  return position;
}
int DisplayPosition(uint16_t field, const std::vector<uint16_t>& conditions) {
  int position = 0;
  for (uint16_t f = 1; f < field; ++f) {
    position += std::find(conditions.begin(), conditions.end(), f) == conditions.end();
  }
  return position;
}

// A choice list's keys for several entries in ascending order, from the
// top: each Enter leaves the highlight where it was.
std::string ChooseAll(const std::vector<int>& positions) {
  std::string keys;
  int at = 0;
  for (int position : positions) {
    keys += Choose(position - at);
    at = position;
  }
  return keys;
}

// "总计: 1／N" at the viewer's top line: N.
std::string ViewerTotal(const std::vector<TextRun>& runs) {
  const auto counter = RunAt(runs, 496, 58);
  if (!counter) return "none";
  const std::string text = counter->Trimmed();
  const size_t slash = text.find(U8(u8"／"));
  return slash == std::string::npos ? text : text.substr(slash + U8(u8"／").size());
}

// The number the error box shows; "" when none is shown.
std::string ShownError(const std::vector<TextRun>& runs) {
  const auto run = RunAt(runs, 224, 350);
  return run && run->fg == 12 ? run->Trimmed() : "";
}

class QueryEndToEndTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    MakeDemo();
  }
  Rows Work() { return ReadTable(install_ / "DATA" / "SALEWORK"); }
  Rows SavedQueries() { return ReadTable(install_ / "SYSTEM" / "SEACOND"); }
  bool ResultTableLeft() {
    for (const auto& entry : fs::recursive_directory_iterator(install_)) {
      if (entry.path().filename() == "TMPTABLE.DB") return true;
    }
    return false;
  }
  // The data rows of the printed report: every cell after the serial
  // number, trimmed.
  Rows PrintedRows() {
    Rows rows;
    std::istringstream printed(Gb2312ToUtf8(OutFile("printer.bin")));
    const std::string bar = U8(u8"┃");
    for (std::string line; std::getline(printed, line);) {
      if (line.rfind(bar, 0) != 0 || line.size() <= bar.size() ||
          !std::isdigit(static_cast<unsigned char>(line[bar.size()]))) {
        continue;
      }
      Row cells;
      size_t at = line.find(bar, bar.size());
      while (at != std::string::npos) {
        const size_t next = line.find(bar, at + bar.size());
        if (next == std::string::npos) break;
        std::string cell = line.substr(at + bar.size(), next - at - bar.size());
        cell.erase(0, cell.find_first_not_of(' '));
        cells.push_back(cell);
        at = next;
      }
      rows.push_back(cells);
    }
    return rows;
  }
};

TEST_F(QueryEndToEndTest, FreeQueryIsBrowsedPrintedAndSavedUnderItsName) {
  std::string script = "3\n2\n" + Choose(ConditionPosition(F::ClientName)) + "Esc\n";
  script += U8(u8"text 北京|上海\n") + "F5\n";
  script += ChooseAll({DisplayPosition(F::Number, {F::ClientName}),
                       DisplayPosition(F::Amount, {F::ClientName})}) +
            "Esc\n";
  script += "Enter\n" + U8(u8"text 京沪客户\n") + "Enter\n";
  script += "Enter\ndump browse\nEsc\nDown\nEnter\ndump printed\nEsc\nEsc\n";
  const Outcome run = RunScript(script);
  ASSERT_EQ(run.exitCode, 3) << run.errors;

  Rows expected;
  for (const Row& line : Work()) {
    const std::string& client = FieldAt(line, F::ClientName);
    if (client.find(U8(u8"北京")) != std::string::npos ||
        client.find(U8(u8"上海")) != std::string::npos) {
      expected.push_back({FieldAt(line, F::Number), client, FieldAt(line, F::Amount)});
    }
  }
  ASSERT_GT(expected.size(), 1u);
  ASSERT_LT(expected.size(), Work().size());
  EXPECT_EQ(ViewerTotal(Dump("browse")), std::to_string(expected.size()));

  const Rows printed = PrintedRows();
  ASSERT_EQ(printed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(printed[i].size(), 3u);
    EXPECT_EQ(printed[i][0], expected[i][0]);
    EXPECT_EQ(printed[i][1], expected[i][1]);
    EXPECT_DOUBLE_EQ(std::stod(printed[i][2]), std::stod(expected[i][2]));
  }

  std::string conditions(F::LineTableFields, '0'), display(F::LineTableFields, '0');
  conditions[F::ClientName - 1] = '1';
  for (uint16_t field : {F::Number, F::ClientName, F::Amount}) display[field - 1u] = '1';
  const Rows saved = SavedQueries();
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.back(), (Row{"32", U8(u8"京沪客户"), conditions, display}));
  EXPECT_FALSE(ResultTableLeft());
}

TEST_F(QueryEndToEndTest, SavedQueryRunsWithANewConditionAndIsDeletedWithDel) {
  const Rows before = SavedQueries();
  std::vector<std::string> names;
  for (const Row& record : before) {
    if (FieldAt(record, 1) == "32") names.push_back(FieldAt(record, 2));
  }
  const auto large = std::find(names.begin(), names.end(), U8(u8"大额合同查询"));
  ASSERT_NE(large, names.end());
  const int position = static_cast<int>(large - names.begin());

  std::string script = "3\n1\n" + Choose(position) + "text >=100000\nF5\n";
  script += "Enter\ndump browse\nEsc\nEsc\n";
  script += "3\n1\n" + (position > 0 ? "Down x" + std::to_string(position) + "\n" : "") +
            "Del\ny\ndump deleted\n";
  const Outcome run = RunScript(script);
  ASSERT_EQ(run.exitCode, 3) << run.errors;

  size_t expected = 0;
  for (const Row& line : Work()) expected += NumberAt(line, F::Total) >= 100000;
  ASSERT_GT(expected, 0u);
  EXPECT_EQ(ViewerTotal(Dump("browse")), std::to_string(expected));
  EXPECT_EQ(ShownError(Dump("deleted")), "");

  Rows after = before;
  after.erase(std::find_if(after.begin(), after.end(), [](const Row& record) {
    return FieldAt(record, 1) == "32" && FieldAt(record, 2) == U8(u8"大额合同查询");
  }));
  EXPECT_EQ(SavedQueries(), after);
}

TEST_F(QueryEndToEndTest, NumberRangeWithADateRange) {
  const std::vector<uint16_t> conditions = {F::SignDate, F::Amount};
  std::string script = "3\n2\n" +
                       ChooseAll({ConditionPosition(F::SignDate), ConditionPosition(F::Amount)}) +
                       "Esc\n";
  // From 2026.01.01 to today (kept), then the amount.
  script += "text 20260101\nEnter\nEnter\ntext >=1000&<=5000\nEnter\nF5\n";
  script += Choose(DisplayPosition(F::Number, conditions)) + "Esc\n";
  script += "Esc\nEnter\ndump browse\nEsc\nEsc\n";
  const Outcome run = RunScript(script);
  ASSERT_EQ(run.exitCode, 3) << run.errors;

  size_t expected = 0;
  for (const Row& line : Work()) {
    const std::string signed_ = SortableDate(FieldAt(line, F::SignDate));
    const double amount = NumberAt(line, F::Amount);
    expected += signed_ >= "20260101" && signed_ <= "20261222" && amount >= 1000 && amount <= 5000;
  }
  ASSERT_GT(expected, 0u);
  EXPECT_EQ(ViewerTotal(Dump("browse")), std::to_string(expected));
}

TEST_F(QueryEndToEndTest, AReversedDateRangeShows148AndASixthTermShows147) {
  struct Case {
    uint16_t field;
    std::string keys;
    std::string error;
  };
  const Case cases[] = {
      {F::SignDate, "text 20261223\nEnter\nEnter\n", "148"},
      {F::ClientName, "text a|b|c|d|e|f\nEnter\n", "147"},
  };
  for (const Case& c : cases) {
    std::string script = "3\n2\n" + Choose(ConditionPosition(c.field)) + "Esc\n" + c.keys + "F5\n";
    script += Choose(DisplayPosition(F::Number, {c.field})) + "Esc\n";
    if (c.field == F::ClientName) script += "Enter\n";
    script += "dump error\nEnter\ndump after\n";
    const Outcome run = RunScript(script);
    ASSERT_EQ(run.exitCode, 3) << run.errors;
    EXPECT_EQ(ShownError(Dump("error")), c.error);
    // Back at the menu bar, no result made.
    const auto after = Dump("after");
    EXPECT_EQ(ShownError(after), "");
    EXPECT_FALSE(RunAt(after, 272, 90).has_value()) << "no scan window";
    EXPECT_FALSE(ResultTableLeft());
  }
}

// Every one of the 27 fields shown: the viewer pages down across a page
// boundary and steps sideways; the printed report is cut into pieces that
// each fit the paper and repeat the serial column.
TEST_F(QueryEndToEndTest, AllTwentySevenFieldsAreBrowsedSidewaysAndPrintedInPieces) {
  std::vector<int> everyField;
  for (uint16_t field = 1; field < F::LineTableFields; ++field) everyField.push_back(field - 1);
  std::string script = "3\n2\n" + Choose(ConditionPosition(F::Amount)) + "Esc\n";
  script += "text >=0\nF5\n" + ChooseAll(everyField) + "Esc\n";
  script += "Enter\n" + U8(u8"text 全部字段\n") + "Enter\n";
  script += "Enter\ndump first\nPgDn\ndump second\nRight\nRight\ndump sideways\nEsc\n";
  script += "Down\nEnter\nEnter\nSpace x12\nEsc\nEsc\n";
  const Outcome run = RunScript(script);
  ASSERT_EQ(run.exitCode, 3) << run.errors;
  const size_t rows = Work().size();
  ASSERT_GT(rows, 15u) << "the demo fills more than one viewer page";
  EXPECT_EQ(ViewerTotal(Dump("first")), std::to_string(rows));
  const auto second = RunAt(Dump("second"), 496, 58);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->Trimmed(), U8(u8"总计: 16／") + std::to_string(rows));
  // Two steps of 40 bytes: the caption row shows from byte 80 on.
  const auto first = Dump("first");
  const auto sideways = Dump("sideways");
  const auto captions = RunAt(first, 152, 90), shifted = RunAt(sideways, 152, 90);
  ASSERT_TRUE(captions.has_value() && shifted.has_value());
  EXPECT_NE(captions->text, shifted->text);

  const std::string printed = OutFile("printer.bin");
  std::vector<std::string> pages;
  for (size_t from = 0, at; (at = printed.find('\f', from)) != std::string::npos; from = at + 1) {
    pages.push_back(printed.substr(from, at - from));
  }
  ASSERT_GE(pages.size(), 2u) << "a table this wide is printed in pieces";
  ASSERT_LE(pages.size(), 4u * ((rows + 19) / 20));
  for (const std::string& page : pages) {
    std::istringstream lines(page);
    bool top = false;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("┏━━┳", 0) == 0) top = true;
      if (line.rfind("┃", 0) == 0 || line.rfind("┏", 0) == 0 || line.rfind("┗", 0) == 0) {
        EXPECT_LE(line.size(), 158u + 8u) << line;
      }
    }
    EXPECT_TRUE(top) << "every piece starts with its own top border";
  }
}

}  // namespace
}  // namespace qh
