// The query object over real tables: the scan into TMPTABLE with its
// conditions and copies, the errors that stop it before any record is
// read, and the whole free query driven by keys.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "controls/ControlTestSupport.h"
#include "platform/Charset.h"
#include "query/Query.h"
#include "query/QueryTestSupport.h"
#include "screen/ScreenText.h"

namespace qh {
namespace {

using test::CreateQueryTables;
using test::FieldValue;
using test::kWorkSlot;
using test::ReadAll;
using test::ShowsError;
using test::TableThere;

using Lines = std::vector<std::vector<FieldValue>>;

// Client, amount, signing date, pieces, note.
const Lines kLines = {
    {std::string("北京五金公司"), std::string("1000"), std::string("03/01/1996"), int16_t{3},
     std::string("甲")},
    {std::string("上海电器行"), std::string("5000"), std::string("05/17/1996"), int16_t{-2},
     std::string("")},
    {std::string("天津化工厂"), std::string("3000"), std::string("04/01/1996"), int16_t{7},
     std::string("乙")},
    {std::string("北京电器分公司"), std::string("999.99"), std::string("05/17/1995"), int16_t{1},
     std::string("")},
    {std::string("日本商社"), std::string(""), std::string(""), int16_t{-32768}, std::string("")},
    {std::string("上海建材"), std::string("5000.01"), std::string("01/01/1996"), int16_t{0},
     std::string("丙")},
};

// Keeps, at every key wait, what TMPTABLE holds then (the query deletes it
// at its end).
class ResultWatchingKeyWait : public test::SnapshotKeyWait {
 public:
  std::vector<std::vector<std::string>> lastResult;
  bool sawResult = false;
  KeyCode ReadKey() override {
    if (test::TableThere("TMPTABLE")) {
      lastResult = test::ReadAll("TMPTABLE");
      sawResult = true;
    }
    return SnapshotKeyWait::ReadKey();
  }
  KeyCode ReadKeyWithHelp(uint16_t) override { return ReadKey(); }
};

class QueryTest : public test::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    InstallKeyWaitService(&watch_);
  }

  // A query on the work table with the given condition fields (entry
  // indexes) and row texts (as FromText reads them), shown fields, then
  // the result made; TMPTABLE's records.
  std::vector<std::vector<std::string>> Run(Query& query, const std::vector<int>& conditions,
                                            const std::vector<std::string>& rowTexts,
                                            const std::vector<int>& shown, uint8_t* result) {
    EXPECT_EQ(query.FieldCaptionListOpen(kWorkSlot), 0);
    for (int field : conditions) query.conditionFlags[field] = '1';
    query.conditionCount = static_cast<uint8_t>(conditions.size());
    EXPECT_EQ(query.OpenConditionWindow(), 0);
    EXPECT_EQ(query.BuildConditionRows(), 0);
    for (size_t k = 0; k < rowTexts.size(); ++k) {
      query.conditionRows[k]->FromText(rowTexts[k].c_str());
    }
    if (shown.empty()) {
      query.SelectAllFields();
    } else {
      for (int field : shown) query.displayFlags[field] = '1';
      query.displayCount = static_cast<uint8_t>(shown.size());
    }
    query.CloseConditionWindow();
    EXPECT_EQ(query.CreateResultTable(), 0);
    *result = query.ScanTable();
    return ReadAll("TMPTABLE");
  }

  ResultWatchingKeyWait watch_;
};

TEST_F(QueryTest, ThreeConditionsSelectTheLinesThatMeetAllOfThem) {
  CreateQueryTables(kLines);
  Query query(kWorkSlot);
  uint8_t result = 9;
  // Fuzzy 北京|上海, amount 1000 to 5000, signed in 1996 up to 17 May.
  const auto rows =
      Run(query, {0, 1, 2}, {"1北京|上海0", "1>=1000&<=5000", "11996.01.011996.05.17"}, {0, 1},
          &result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(watch_.screens.empty()) << "no error box";
  const std::vector<std::vector<std::string>> expected = {{"北京五金公司", "1000"},
                                                          {"上海电器行", "5000"}};
  EXPECT_EQ(rows, expected);
}

TEST_F(QueryTest, WithoutConditionsEveryRecordIsCopiedWhole) {
  CreateQueryTables(kLines);
  Query query(kWorkSlot);
  uint8_t result = 9;
  const auto rows = Run(query, {}, {}, {}, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(rows, ReadAll("WORK")) << "blanks stay blank, every field kept";
  EXPECT_EQ(query.resultState, 1);
  EXPECT_EQ(query.DeleteResultTable(), 0);
  EXPECT_EQ(query.resultState, 0);
  EXPECT_FALSE(TableThere("TMPTABLE"));
}

TEST_F(QueryTest, AnEmptyTableGivesAnEmptyResultWithoutAnError) {
  CreateQueryTables({});
  Query query(kWorkSlot);
  uint8_t result = 9;
  const auto rows = Run(query, {0}, {"1北京0"}, {0}, &result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(rows.empty());
  EXPECT_TRUE(TableThere("TMPTABLE"));
  EXPECT_TRUE(watch_.screens.empty());
}

TEST_F(QueryTest, BlankValuesMeetOnlyNotEqualAndNoRange) {
  CreateQueryTables(kLines);
  struct Case {
    std::vector<int> conditions;
    std::vector<std::string> rows;
    std::vector<std::string> clients;
  };
  const Case cases[] = {
      {{1}, {"1#1000"}, {"上海电器行", "天津化工厂", "北京电器分公司", "日本商社", "上海建材"}},
      {{1}, {"1<1000"}, {"北京电器分公司"}},
      {{2},
       {"11995.01.011996.12.31"},
       {"北京五金公司", "上海电器行", "天津化工厂", "北京电器分公司", "上海建材"}},
      // A short field is tested as a number; its blank too.
      {{3}, {"1<=1"}, {"上海电器行", "北京电器分公司", "上海建材"}},
      {{3}, {"1#0&#1&#3&#7"}, {"上海电器行", "日本商社"}},
      // Exact text; the mark off leaves a row out of the test.
      {{0}, {"1日本商社1"}, {"日本商社"}},
      {{0, 1}, {"0北京0", "1>=5000"}, {"上海电器行", "上海建材"}},
  };
  for (const Case& c : cases) {
    Query query(kWorkSlot);
    uint8_t result = 9;
    const auto rows = Run(query, c.conditions, c.rows, {0}, &result);
    EXPECT_EQ(result, 0);
    std::vector<std::string> clients;
    for (const auto& row : rows) clients.push_back(row[0]);
    EXPECT_EQ(clients, c.clients) << c.rows[0];
  }
}

// The scan tests first what turns most records down, whatever the order
// the conditions were named in, and takes the same records in table order.
TEST_F(QueryTest, TheMostSelectiveTestGoesFirstAndTheResultStaysTheSame) {
  CreateQueryTables(kLines);
  struct Case {
    std::vector<std::string> rows;
    std::vector<uint16_t> tested;
    std::vector<std::string> clients;
  };
  const Case cases[] = {
      // The client and the amount let every line through: the date first.
      {{"10", "1#12345", "11996.01.011996.12.31"},
       {3, 2, 1},
       {"北京五金公司", "上海电器行", "天津化工厂", "上海建材"}},
      // After the date the client still turns a line down, the amount
      // none: the text before the number.
      {{"1北京|上海0", "1#12345", "11996.01.011996.12.31"},
       {3, 1, 2},
       {"北京五金公司", "上海电器行", "上海建材"}},
      // The amount turns down more than the date for what it costs.
      {{"10", "1>=3000", "11996.01.011996.12.31"},
       {2, 3, 1},
       {"上海电器行", "天津化工厂", "上海建材"}},
  };
  for (const Case& c : cases) {
    Query query(kWorkSlot);
    uint8_t result = 9;
    const auto rows = Run(query, {0, 1, 2}, c.rows, {0}, &result);
    EXPECT_EQ(result, 0);
    std::vector<std::string> clients;
    for (const auto& row : rows) clients.push_back(row[0]);
    EXPECT_EQ(clients, c.clients) << c.rows[0] << " " << c.rows[1];
    EXPECT_EQ(query.TestedFields(), c.tested) << c.rows[0] << " " << c.rows[1];
  }
}

TEST_F(QueryTest, ConditionErrorsStopTheScanBeforeAnyRecordIsCopied) {
  CreateQueryTables(kLines);
  struct Case {
    std::vector<int> conditions;
    std::vector<std::string> rows;
    ErrorCode error;
  };
  const Case cases[] = {
      {{0}, {"1a|b|c|d|e|f0"}, 147},
      {{1}, {"11&2&3&4&5&6"}, 147},
      {{2}, {"11996.05.171996.05.16"}, 148},
      {{2}, {"11995.02.291996.05.16"}, EngineError::InvalidDate},
  };
  for (const Case& c : cases) {
    Keys({Key::Enter});
    Query query(kWorkSlot);
    uint8_t result = 9;
    const auto rows = Run(query, c.conditions, c.rows, {0}, &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(rows.empty());
    ASSERT_FALSE(watch_.screens.empty());
    EXPECT_TRUE(ShowsError(watch_.screens.back(), c.error)) << c.rows[0];
  }
}

TEST_F(QueryTest, FreeQueryByKeysTakesTheTypedTextAtF5AndSavesTheChoice) {
  CreateQueryTables(kLines);
  // Tick 客户名称; type 北京|上海 and press F5 without Enter; show 金额;
  // fuzzy yes; name the query; leave the result menu.
  Keys({Key::Enter, Key::Esc});
  machine_.queue->Type("北京|上海");
  Keys({Key::F5, Key::Enter, Key::Esc, Key::Enter});
  machine_.queue->Type("京沪客户");
  Keys({Key::Enter, Key::Esc});

  Query query(kWorkSlot);
  EXPECT_EQ(query.RunFreeQuery(), 0);
  ASSERT_TRUE(watch_.sawResult) << watch_.screens.size() << "\n"
                                << (watch_.screens.empty() ? ""
                                                           : Gb2312ToUtf8(watch_.screens.back()));
  std::vector<std::vector<std::string>> expected;
  for (const auto& line : ReadAll("WORK")) {
    if (line[0].find("北京") != std::string::npos || line[0].find("上海") != std::string::npos) {
      expected.push_back({line[0], line[1]});
    }
  }
  EXPECT_EQ(watch_.lastResult, expected);
  EXPECT_FALSE(TableThere("TMPTABLE")) << "deleted at the end";
  const std::vector<std::vector<std::string>> saved = {{"32", "京沪客户", "10000", "11000"}};
  EXPECT_EQ(ReadAll("SEACOND"), saved);
  EXPECT_TRUE(machine_.queue->keys.empty());
}

TEST_F(QueryTest, EscInTheConditionWindowEndsWithoutAResult) {
  CreateQueryTables(kLines);
  Keys({Key::Enter, Key::Esc});
  machine_.queue->Type("北京");
  Keys({Key::Esc});
  Query query(kWorkSlot);
  EXPECT_EQ(query.RunFreeQuery(), 1);
  EXPECT_FALSE(watch_.sawResult);
  EXPECT_FALSE(TableThere("TMPTABLE"));
}

}  // namespace
}  // namespace qh
