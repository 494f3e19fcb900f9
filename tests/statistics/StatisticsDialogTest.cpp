// The statistics dialog driven by keys over a table the tests build, and
// the settings of a request saved in STACOND and read back.
#include "statistics/StatisticsDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "controls/DictionaryTestSupport.h"
#include "statistics/StatisticsRequests.h"
#include "store/TableCatalog.h"
#include "store/TableWithBuffer.h"

namespace qh::test {
namespace {

constexpr uint16_t kWorkSlot = 32;

EngineDate Date(int year, int month, int day) {
  EngineDate date = 0;
  DateEncode(static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year),
             &date);
  return date;
}

// Fixture that queues keys first and then runs the dialog, which takes them in order; each test's
// key list therefore has to match the sequence of lists and questions exactly. MakeWork must come
// before the dialog or the settings functions, because it opens the field list they are given.
class StatisticsDialogTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    std::strcpy(TableCatalog[34], "ENGCH");
    std::strcpy(TableCatalog[kWorkSlot], "WORK");
    std::strcpy(TableCatalog[CatalogSlot::SavedStatistics], "STACOND");
    CreateDictionary(
        "ENGCH",
        {Dictionary("Signer", "", 0, "", "签定人员"), Dictionary("Note", "E", 0, "", "备注"),
         Dictionary("Quantity", "Y", 0, "", "数量"), Dictionary("Amount", "A", 0, "", "金额"),
         Dictionary("SignDate", "", 0, "", "签定时间"),
         Dictionary("DueDate", "", 0, "", "交货日期")});
    CreateTable("STACOND",
                TableSpec{{"TableSlot", "QueryName", "StatUnits", "StatContents", "StatTimes"},
                          {"S", "A36", "A3", "A4", "A3"},
                          {}});
  }

  // The field list is closed while the base fixture's setup still stands, then the base takes that
  // down.
  void TearDown() override {
    fields.FieldCaptionListClose();
    StartupTest::TearDown();
  }

  // The work table with its fields; dates: how many date fields it has.
  void MakeWork(int dates) {
    // The position here is the field number the tests check: Signer 1, Note 2, Quantity 3, Amount
    // 4, SignDate 5, DueDate 6.
    std::vector<const char*> names = {"Signer", "Note", "Quantity", "Amount"};
    std::vector<const char*> types = {"A8", "A20", "N", "$"};
    // The comma keeps both pushes under the if, so names and types stay the same length.
    if (dates > 0) names.push_back("SignDate"), types.push_back("D");
    if (dates > 1) names.push_back("DueDate"), types.push_back("D");
    CreateTable("WORK", TableSpec{names, types, {}});
    ASSERT_EQ(fields.FieldCaptionListOpen(kWorkSlot), 0);
  }

  // Stores the fixture's request under the work slot and the given name. With overwrite set, a
  // record already saved under that name is replaced.
  void SaveSettings(const char* name, bool overwrite) {
    TableWithBuffer settings;
    ASSERT_EQ(settings.Open("STACOND"), 0);
    ASSERT_EQ(WriteStatisticsSettings(settings, kWorkSlot, name, overwrite, request), 0);
    ASSERT_EQ(settings.Close(), 0);
  }

  // Only queues the digits, year first, and the closing Enter; nothing is typed until a dialog
  // runs.
  void TypeDate(const char* digits) {
    for (const char* c = digits; *c; ++c) Keys({static_cast<KeyCode>(*c)});
    Keys({Key::Enter});
  }

  // Searches every screen shown so far, so a false result means the text did not appear at any
  // point.
  bool Showed(const char* text) const {
    for (const std::string& screen : Screens()) {
      if (screen.find(text) != std::string::npos) return true;
    }
    return false;
  }

  bool ShowedError(ErrorCode code) const {
    for (const std::string& screen : Screens()) {
      if (ShowsError(screen, code)) return true;
    }
    return false;
  }

  FieldCaptionList fields;
  StatisticsRequest request;
  StatisticsResults results;
};

TEST_F(StatisticsDialogTest, AMonthlyRequestWithAComparisonIsBuiltStepByStep) {
  MakeWork(1);
  // Grouping list: 签定人员, 签定时间 (备注 is kind E). Content list: 数量,
  // 金额. One date field: no date-field list. Unit list: the fourth, month.
  Keys({Key::Enter, Key::Down, Key::Enter, Key::Down, Key::Down, Key::Down, Key::Enter});
  TypeDate("20260301");
  Keys({'y'});
  TypeDate("20260401");  // later than the start: 148, then asked again
  // This Enter answers the error message; without it the first key of the next date would be spent
  // there.
  Keys({Key::Enter});
  TypeDate("20260201");
  StatisticsDialog dialog(request, results, fields);
  ASSERT_EQ(dialog.Run(), 0);
  EXPECT_EQ(request.byField, 1);
  EXPECT_EQ(request.contentFields[0], 4);
  EXPECT_EQ(request.extraCount, 0);
  EXPECT_EQ(request.timeField, 5);
  EXPECT_EQ(request.timeUnit, TimeUnit::Month);
  EXPECT_EQ(request.compareUnit, TimeUnit::Month);
  EXPECT_EQ(request.periods[0].start, Date(2026, 3, 1));
  EXPECT_EQ(request.periods[0].end, Date(2026, 4, 1));
  EXPECT_EQ(request.comparePeriods[0].start, Date(2026, 2, 1));
  EXPECT_EQ(request.comparePeriods[0].end, Date(2026, 3, 1));
  // The row name, amount and share for each of the two periods, then the change and its ratio: 1 +
  // 2 + 2 + 2.
  EXPECT_EQ(request.resultFieldCount, 7);
  EXPECT_STREQ(request.unitCaption, "按每月  统计");
  // The last date accepted is remembered, here the comparison date and not the period's own.
  EXPECT_STREQ(LastStatisticsDate(), "2026.02.01");
  EXPECT_TRUE(Showed("统计器对话窗口"));
  EXPECT_TRUE(Showed("是否需要和某月  统计相比较"));
  EXPECT_TRUE(ShowedError(148));
}

TEST_F(StatisticsDialogTest, TheRelatedFieldJoinsOnEnterAndEscInTheDateListTakesTheFirst) {
  MakeWork(2);
  // 数量 is kind Y: Enter on its question takes 金额 too. Two date fields:
  // Esc in their list takes the first. Unit: day.
  Keys({Key::Enter, Key::Enter, Key::Enter, Key::Esc, Key::Enter});
  TypeDate("20261224");
  // Enter alone declines the comparison, whereas on the question about the related field it
  // accepts; the first test needs 'y' to compare.
  Keys({Key::Enter});  // no comparison
  StatisticsDialog dialog(request, results, fields);
  ASSERT_EQ(dialog.Run(), 0);
  EXPECT_EQ(request.contentFields[0], 3);
  EXPECT_EQ(request.extraCount, 1);
  EXPECT_EQ(request.contentFields[1], 4);
  EXPECT_EQ(request.timeField, 5);
  EXPECT_EQ(request.timeUnit, TimeUnit::Day);
  EXPECT_FALSE(request.Compares());
  EXPECT_EQ(request.periods[0].end, request.periods[0].start + 1);
  // The row name, quantity, amount and a single share, as the related amount gets no share of its
  // own.
  EXPECT_EQ(request.resultFieldCount, 4);
  EXPECT_TRUE(Showed("是否统计相关的金额"));
}

TEST_F(StatisticsDialogTest, AYearPartRequestSplitsTheYearAndLabelsItsRows) {
  MakeWork(1);
  // Picks 签定时间 as the grouping, 金额 as the content and then the second way to split the year, into
  // quarters. No date field is asked for, since the grouping is one already.
  Keys({Key::Down, Key::Enter, Key::Down, Key::Enter, Key::Down, Key::Enter});
  // The year field starts with "1990", its cursor on the first digit.
  Keys({Key::Del, Key::Del, Key::Del, Key::Del, '2', '0', '2', '5', Key::Enter, 'n'});
  StatisticsDialog dialog(request, results, fields);
  ASSERT_EQ(dialog.Run(), 0);
  EXPECT_EQ(request.byField, 5);
  EXPECT_EQ(request.yearParts, 4);
  EXPECT_EQ(request.timeUnit, TimeUnit::Quarter);
  EXPECT_EQ(request.periods[1].start, Date(2025, 4, 1));
  // The end is the first day after the quarter, so the last one ends in the next year.
  EXPECT_EQ(request.periods[3].end, Date(2026, 1, 1));
  EXPECT_STREQ(results.rowNames[3], "第4季度");
  EXPECT_STREQ(LastStatisticsYear(), "2025");
}

TEST_F(StatisticsDialogTest, EscInAListGivesTheRequestUp) {
  MakeWork(1);
  // Down moves within the grouping list, but the move alone chooses nothing: after Esc byField is
  // still -1.
  Keys({Key::Down, Key::Esc});
  StatisticsDialog dialog(request, results, fields);
  EXPECT_EQ(dialog.Run(), 1);
  EXPECT_EQ(request.byField, -1);
}

TEST_F(StatisticsDialogTest, SavedSettingsComeBackAndAskOnlyTheDates) {
  MakeWork(1);
  request.byField = 1;
  request.contentFields[0] = 3;
  request.contentFields[1] = 4;
  request.extraCount = 1;
  request.timeField = 5;
  request.dateFieldCount = 1;
  request.timeUnit = request.compareUnit = TimeUnit::Week;
  // Worked out last, because it depends on the fields set above, and loading refuses settings
  // whose stored count does not agree with them.
  request.resultFieldCount = request.ResultFieldCount();
  SaveSettings("每周对比", false);
  // The second save uses another unit under the same name, so the loaded unit tells which of the
  // two was kept, and the record count of 1 shows that none was added.
  request.timeUnit = request.compareUnit = TimeUnit::HalfMonth;
  SaveSettings("每周对比", true);

  StatisticsRequest loaded;
  ASSERT_EQ(LoadStatisticsSettings(kWorkSlot, "每周对比", fields, loaded), 0);
  EXPECT_EQ(loaded.byField, 1);
  EXPECT_EQ(loaded.extraCount, 1);
  EXPECT_EQ(loaded.contentFields[1], 4);
  EXPECT_EQ(loaded.timeUnit, TimeUnit::HalfMonth);
  // Two content fields with a comparison: 1 name, 2 * 3 period columns and 4 change columns.
  EXPECT_EQ(loaded.resultFieldCount, 11);
  EXPECT_STREQ(loaded.unitCaption, "按每半月统计");
  TableHandle table = 0;
  int32_t count = 0;
  TableOpen("STACOND", &table);
  TableRecordCount(table, &count);
  TableClose(table);
  EXPECT_EQ(count, 1);

  // The dates are not part of the saved settings, so both are asked for again, the period first
  // and the comparison second.
  TypeDate("20260216");
  TypeDate("20260201");
  StatisticsDialog dialog(loaded, results, fields);
  ASSERT_EQ(dialog.RunSaved(), 0);
  // Half months split at the 16th: a start on 16 February runs to the end of the month, and one on
  // 1 February ends at the 16th.
  EXPECT_EQ(loaded.periods[0].end, Date(2026, 3, 1));
  EXPECT_EQ(loaded.comparePeriods[0].end, Date(2026, 2, 16));
  EXPECT_FALSE(Showed("相比较"));
}

TEST_F(StatisticsDialogTest, SettingsThatDoNotFitTheTableAreRefusedWith151) {
  MakeWork(1);
  // The settings as stored, one letter per value, counted from A as 0: Z is field 25 and C is 2
  // year parts.
  struct Case {
    const char* units;
    const char* contents;
    const char* times;
  };
  // Each row departs from the sound settings BDD, AE@H, FBA, which are loaded after the loop to
  // show that the departure is what causes the refusal.
  const Case cases[] = {
      {"ZDD", "AE@H", "FBA"},  // grouping field 25 of a table of 5
      {"BDD", "AB@H", "FBA"},  // content 1 is text
      {"BDD", "AE@H", "BBA"},  // the time field is text
      {"BDZ", "AE@H", "FBA"},  // comparison unit out of range
      {"BDD", "AE@K", "FBA"},  // result field count wrong
      {"FDD", "AE@H", "FBC"},  // a date grouping with year parts 2
      {"BD", "AE@H", "FBA"},   // settings cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    // The table is made anew with a single record, so no settings of an earlier case can be found.
    CreateTable("STACOND",
                TableSpec{{"TableSlot", "QueryName", "StatUnits", "StatContents", "StatTimes"},
                          {"S", "A36", "A3", "A4", "A3"},
                          {{int16_t{kWorkSlot}, std::string("坏"), std::string(c.units),
                            std::string(c.contents), std::string(c.times)}}});
    Keys({Key::Enter});
    // A fresh request for each case, so the -1 checked below shows that refused settings leave no
    // grouping behind.
    StatisticsRequest loaded;
    EXPECT_EQ(LoadStatisticsSettings(kWorkSlot, "坏", fields, loaded), 1);
    EXPECT_TRUE(ShowsError(Screens().back(), 151));
    EXPECT_EQ(loaded.byField, -1);
  }
  // The sound form of the first case loads.
  CreateTable("STACOND",
              TableSpec{{"TableSlot", "QueryName", "StatUnits", "StatContents", "StatTimes"},
                        {"S", "A36", "A3", "A4", "A3"},
                        {{int16_t{kWorkSlot}, std::string("好"), std::string("BDD"),
                          std::string("AE@H"), std::string("FBA")}}});
  StatisticsRequest loaded;
  EXPECT_EQ(LoadStatisticsSettings(kWorkSlot, "好", fields, loaded), 0);
  Keys({Key::Enter});
  // The same name under another table slot is not found: saved settings belong to the slot as well
  // as the name.
  EXPECT_EQ(LoadStatisticsSettings(kWorkSlot + 1, "好", fields, loaded), 1);
  EXPECT_TRUE(ShowsError(Screens().back(), 151));
}

}  // namespace
}  // namespace qh::test
