// The statistics task's result menu and its end: the result table deleted
// when the menu is left, a table that cannot be deleted reported, and a
// table a failed run left behind removed with the task; saving a request
// under a name into both of its tables or neither.
#include "statistics/StatisticsTask.h"

#include <gtest/gtest.h>

#include <cstring>

#include "controls/DictionaryTestSupport.h"
#include "query/QueryTestSupport.h"
#include "store/TableCatalog.h"

namespace qh::test {
namespace {

class StatisticsTaskTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    std::strcpy(TableCatalog[CatalogSlot::StatisticsResult], "RLTTABLE");
  }
  static bool ResultExists() {
    bool exists = false;
    TableExists("RLTTABLE", &exists);
    return exists;
  }
  static void MakeResult() {
    CreateTable("RLTTABLE", TableSpec{{"Signer", "Amount0", "Radio0"}, {"A8", "A10", "A6"}, {}});
  }
};

TEST_F(StatisticsTaskTest, LeavingTheResultMenuDeletesTheResultTable) {
  MakeResult();
  StatisticsTask task(CatalogSlot::SalesWork);
  task.statisticsTableCreated = 1;
  Keys({Key::Esc});
  EXPECT_EQ(task.ShowResultMenu(), 0);
  EXPECT_EQ(task.resultState, 0);
  EXPECT_FALSE(ResultExists());
  EXPECT_EQ(task.statisticsTableCreated, 0);
}

TEST_F(StatisticsTaskTest, AResultTableThatCannotBeDeletedIsReported) {
  StatisticsTask task(CatalogSlot::SalesWork);
  Keys({Key::Esc, Key::Enter});
  EXPECT_EQ(task.ShowResultMenu(), 1);
  EXPECT_EQ(task.resultState, 2);
  ASSERT_FALSE(Screens().empty());
  EXPECT_TRUE(ShowsError(Screens().back(), EngineError::TableNotFound)) << Screens().back();
}

TEST_F(StatisticsTaskTest, ATableAFailedRunLeftGoesWithTheTask) {
  MakeResult();
  {
    StatisticsTask task(CatalogSlot::SalesWork);
    task.statisticsTableCreated = 1;
  }
  EXPECT_FALSE(ResultExists());
}

TEST_F(StatisticsTaskTest, ASavedRequestGoesIntoBothTablesOrNeither) {
  using Records = std::vector<std::vector<std::string>>;
  CreateQueryTables({});
  // A keyed STACOND that already holds 甲: a second 甲 is refused there.
  ASSERT_EQ(TableDelete("STACOND"), 0);
  CreateTable("STACOND",
              TableSpec{{"TableSlot", "StatName", "Settings1", "Settings2", "Settings3"},
                        {"S", "A36", "A3", "A4", "A3"},
                        {{int16_t{kWorkSlot}, std::string("甲"), std::string("ABC"),
                          std::string("ABCD"), std::string("ABC")}}},
              2);
  StatisticsTask task(kWorkSlot);
  ASSERT_EQ(task.FieldCaptionListOpen(kWorkSlot), 0);
  task.conditionFlags[0] = '1';
  task.request.byField = 1;
  task.request.contentFields[0] = 2;
  task.request.timeField = 3;
  task.request.dateFieldCount = 1;
  task.request.timeUnit = TimeUnit::Month;
  task.request.resultFieldCount = task.request.ResultFieldCount();

  machine_.queue->Type("乙");
  Keys({Key::Enter});
  EXPECT_EQ(task.NameAndSave(), 0);
  EXPECT_EQ(ReadAll("SSEACOND"), (Records{{"32", "乙", "10000", "00000"}}));
  const Records settings{{"32", "甲", "ABC", "ABCD", "ABC"}, {"32", "乙", "BDH", "AC@D", "DBA"}};
  EXPECT_EQ(ReadAll("STACOND"), settings);

  // SSEACOND has no 甲, so it is saved as new; its settings are refused
  // after its conditions were written, and the conditions go too.
  machine_.queue->Type("甲");
  Keys({Key::Enter, Key::Enter});
  EXPECT_EQ(task.NameAndSave(), 1);
  EXPECT_TRUE(ShowsError(Screens().back(), EngineError::KeyViolation)) << Screens().back();
  EXPECT_EQ(ReadAll("SSEACOND"), (Records{{"32", "乙", "10000", "00000"}}));
  EXPECT_EQ(ReadAll("STACOND"), settings);
}

}  // namespace
}  // namespace qh::test
