// The statistics task's result menu and its end: the result table deleted
// when the menu is left, a table that cannot be deleted reported, and a
// table a failed run left behind removed with the task.
#include "statistics/StatisticsTask.h"

#include <gtest/gtest.h>

#include <cstring>

#include "controls/DictionaryTestSupport.h"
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

}  // namespace
}  // namespace qh::test
