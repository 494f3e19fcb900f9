// Saved queries in SEACOND, SSEACOND and STACOND: naming with the
// overwrite question, saving, loading flags written by older field counts,
// the picker with its Del, and deleting a statistics entry from both tables.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "query/Query.h"
#include "query/QueryTestSupport.h"
#include "query/SavedQueries.h"

namespace qh {
namespace {

using test::CreateQueryTables;
using test::CreateTable;
using test::kWorkSlot;
using test::ReadAll;
using test::ShowsError;
using test::TableSpec;
using Records = std::vector<std::vector<std::string>>;

// Runs naming, saving, loading, picking and deleting of saved queries with scripted keys, then
// compares the whole table with the records expected. SetUp lays fresh tables for each test, and
// Save plants entries without going through the code under test. Keys are queued before the call
// that reads them, because that call runs its dialog to the end before it returns. A query opens
// its field caption list before its flags are set, saved or loaded. Entries belong to a table
// slot: 32 is the work slot, and records of slot 33 are neighbours that must stay untouched.
class SavedQueriesTest : public test::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    CreateQueryTables({});
  }
  // Stores the flag texts exactly as given, so a test can plant duplicates, foreign slots and
  // flags shorter than the field count. A failed ASSERT leaves only this helper; the test that
  // called it runs on.
  void Save(const char* table, int16_t slot, const char* name, const char* conditions,
            const char* display) {
    TableHandle handle = 0;
    RecordHandle buffer = 0;
    ASSERT_EQ(TableOpen(table, &handle), 0);
    ASSERT_EQ(RecordBufferOpen(handle, &buffer), 0);
    FieldPutShort(buffer, 1, slot);
    FieldPutText(buffer, 2, name);
    FieldPutText(buffer, 3, conditions);
    FieldPutText(buffer, 4, display);
    ASSERT_EQ(RecordInsert(handle, buffer), 0);
    RecordBufferClose(buffer);
    TableClose(handle);
  }
  void Type(const std::string& text) { machine_.queue->Type(text); }
};

TEST_F(SavedQueriesTest, ANewNameIsInsertedWithOneFlagPerField) {
  Query query(kWorkSlot);
  ASSERT_EQ(query.FieldCaptionListOpen(kWorkSlot), 0);
  // The table has five fields, so one condition and two display marks must be stored as "10000"
  // and "11000", with unset fields written as '0'.
  query.conditionFlags[0] = '1';
  query.displayFlags[0] = query.displayFlags[1] = '1';
  Type("京沪客户");
  Keys({Key::Enter});
  // Starts at a value that is neither answer, so the 0 checked below must have been written by
  // AskQueryName.
  uint8_t overwrite = 9;
  ASSERT_EQ(AskQueryName(query, &overwrite, kSavedQuerySlot), 1);
  EXPECT_STREQ(query.name, "京沪客户");
  EXPECT_EQ(overwrite, 0);
  ASSERT_EQ(SaveQuery(query, overwrite, kSavedQuerySlot), 0);
  EXPECT_EQ(ReadAll("SEACOND"), (Records{{"32", "京沪客户", "10000", "11000"}}));
}

TEST_F(SavedQueriesTest, AnExistingNameIsReplacedOnYesAndAnotherAskedForOnNo) {
  // Same name under another slot: it must neither be replaced nor lost when the work slot's
  // entries change.
  Save("SEACOND", 33, "甲", "11111", "11111");
  Save("SEACOND", kWorkSlot, "甲", "01000", "01000");
  Save("SEACOND", kWorkSlot, "乙", "00100", "00100");
  Query query(kWorkSlot);
  ASSERT_EQ(query.FieldCaptionListOpen(kWorkSlot), 0);
  query.conditionFlags[4] = '1';
  // 甲 exists: no, then 乙 exists: yes (Enter takes the default).
  Type("甲");
  // The 'n' refuses the overwrite and returns to the name; the Backspace clears 甲 so that 乙 alone
  // is left to be typed.
  Keys({Key::Enter, 'n', Key::Backspace});
  Type("乙");
  Keys({Key::Enter, Key::Enter});
  uint8_t overwrite = 0;
  ASSERT_EQ(AskQueryName(query, &overwrite, kSavedQuerySlot), 1);
  EXPECT_STREQ(query.name, "乙");
  EXPECT_EQ(overwrite, 1);
  ASSERT_EQ(SaveQuery(query, overwrite, kSavedQuerySlot), 0);
  // 乙 keeps its place as third record but both flag texts are rewritten: only field 4 was marked,
  // giving "00001", and the old display mark "00100" becomes "00000".
  EXPECT_EQ(ReadAll("SEACOND"), (Records{{"33", "甲", "11111", "11111"},
                                         {"32", "甲", "01000", "01000"},
                                         {"32", "乙", "00001", "00000"}}));
}

TEST_F(SavedQueriesTest, OverwritingAnEntryThatIsGoneInsertsInsteadOfChangingAnother) {
  Save("SEACOND", kWorkSlot, "甲", "01000", "01000");
  Query query(kWorkSlot);
  ASSERT_EQ(query.FieldCaptionListOpen(kWorkSlot), 0);
  std::strcpy(query.name, "乙");
  // Overwrite is requested although no 乙 is stored. The save must find its record by name first;
  // writing to whatever record is current would destroy 甲.
  ASSERT_EQ(SaveQuery(query, 1, kSavedQuerySlot), 0);
  EXPECT_EQ(ReadAll("SEACOND"),
            (Records{{"32", "甲", "01000", "01000"}, {"32", "乙", "00000", "00000"}}));
}

TEST_F(SavedQueriesTest, EscOrAnEmptyNameSavesNothing) {
  // Two ways to give up: Esc with 甲 already typed, and Enter on a field left empty. Both must
  // return 0 and leave the name empty, so typed text may not leak into the query.
  for (KeyCode end : {Key::Esc, Key::Enter}) {
    Query query(kWorkSlot);
    ASSERT_EQ(query.FieldCaptionListOpen(kWorkSlot), 0);
    if (end == Key::Esc) Type("甲");
    Keys({end});
    uint8_t overwrite = 0;
    EXPECT_EQ(AskQueryName(query, &overwrite, kSavedQuerySlot), 0);
    EXPECT_STREQ(query.name, "");
  }
}

TEST_F(SavedQueriesTest, ShortOrOddFlagsLoadAsZerosAndOnlyOnesCount) {
  // "1" is shorter than five fields and loads as "10000", count 1. In "1 1" the blank is not a
  // '1', so it loads as "10100", count 2.
  Save("SEACOND", kWorkSlot, "旧", "1", "1 1");
  Save("SEACOND", kWorkSlot, "新", "01001", "11011");
  struct Case {
    const char* name;
    const char* conditions;
    int conditionCount;
    const char* display;
    int displayCount;
  };
  for (const Case& c : {Case{"旧", "10000", 1, "10100", 2}, Case{"新", "01001", 2, "11011", 4}}) {
    Query query(kWorkSlot);
    ASSERT_EQ(query.FieldCaptionListOpen(kWorkSlot), 0);
    ASSERT_EQ(LoadSavedQuery(query, c.name, kSavedQuerySlot), 0);
    // Takes exactly five characters, so the check does not depend on a terminator after the flags.
    EXPECT_EQ(std::string(query.conditionFlags, 5), c.conditions);
    EXPECT_EQ(query.conditionCount, c.conditionCount);
    EXPECT_EQ(std::string(query.displayFlags, 5), c.display);
    EXPECT_EQ(query.displayCount, c.displayCount);
  }
  // Answers the error box that the load of an unknown name opens; without a queued key that wait
  // would have nothing to read.
  Keys({Key::Enter});
  Query query(kWorkSlot);
  ASSERT_EQ(query.FieldCaptionListOpen(kWorkSlot), 0);
  EXPECT_EQ(LoadSavedQuery(query, "无", kSavedQuerySlot), 1);
  EXPECT_TRUE(ShowsError(Screens().back(), 150));
}

TEST_F(SavedQueriesTest, PickerListsTheTablesNamesOnceAndReturnsTheChosenOne) {
  Save("SEACOND", kWorkSlot, "甲", "1", "1");
  Save("SEACOND", kWorkSlot, "甲", "1", "1");
  Save("SEACOND", 33, "丙", "1", "1");
  Save("SEACOND", kWorkSlot, "乙", "1", "1");
  // One Down reaches 乙 only if the doubled 甲 takes a single line and 丙 of slot 33 is not listed;
  // otherwise the choice would be another name.
  Keys({Key::Down, Key::Enter});
  char name[kSavedNameBytes] = {};
  EXPECT_NE(PickSavedQuery(kWorkSlot, name, kSavedQuerySlot), 0);
  EXPECT_STREQ(name, "乙");
  Keys({Key::Esc});
  EXPECT_EQ(PickSavedQuery(kWorkSlot, name, kSavedQuerySlot), 0);
}

TEST_F(SavedQueriesTest, DelAndYesDeletesTheEntryAndRunsNothing) {
  Save("SEACOND", kWorkSlot, "甲", "1", "1");
  Save("SEACOND", kWorkSlot, "乙", "1", "1");
  // No keeps it, yes deletes it.
  Keys({Key::Down, Key::Del, 'n', Key::Del, 'y'});
  char name[kSavedNameBytes] = {};
  // The result is 0, as for Esc, so a caller is not handed the deleted name to run.
  EXPECT_EQ(PickSavedQuery(kWorkSlot, name, kSavedQuerySlot), 0);
  EXPECT_EQ(ReadAll("SEACOND"), (Records{{"32", "甲", "1", "1"}}));
  // Every key was used and none was missing: the confirmed deletion closes the picker by itself.
  EXPECT_TRUE(machine_.queue->keys.empty());
}

TEST_F(SavedQueriesTest, PickerShows105ForAnEmptyTableAnd158WithoutTheTablesNames) {
  Keys({Key::Enter});
  char name[kSavedNameBytes] = {};
  EXPECT_EQ(PickSavedQuery(kWorkSlot, name, kSavedQuerySlot), 0);
  EXPECT_TRUE(ShowsError(Screens().back(), EngineError::EmptyTable));
  // The table now has a record, but none for slot 32, which is a different error from a table with
  // no records at all.
  Save("SEACOND", 33, "丙", "1", "1");
  Keys({Key::Enter});
  EXPECT_EQ(PickSavedQuery(kWorkSlot, name, kSavedQuerySlot), 0);
  EXPECT_TRUE(ShowsError(Screens().back(), 158));
}

TEST_F(SavedQueriesTest, AStatisticsEntryGoesFromBothTablesOrFromNeither) {
  Save("SSEACOND", kWorkSlot, "甲", "1", "1");
  Save("SSEACOND", kWorkSlot, "乙", "1", "1");
  // Settings records have five fields, unlike the four Save writes, so this table is built
  // directly. Its entries pair with those of SSEACOND by slot and name.
  CreateTable("STACOND", TableSpec{{"TableSlot", "StatName", "Settings1", "Settings2", "Settings3"},
                                   {"S", "A36", "A3", "A4", "A3"},
                                   {{int16_t{32}, std::string("甲"), std::string("ABC"),
                                     std::string("ABCD"), std::string("ABC")},
                                    {int16_t{32}, std::string("乙"), std::string("BCD"),
                                     std::string("BCDE"), std::string("BCD")}}});
  EXPECT_EQ(DeleteSavedQuery(kWorkSlot, "甲", kSavedStatisticsSlot), 0);
  EXPECT_EQ(ReadAll("SSEACOND"), (Records{{"32", "乙", "1", "1"}}));
  EXPECT_EQ(ReadAll("STACOND"), (Records{{"32", "乙", "BCD", "BCDE", "BCD"}}));

  // The conditions table cannot be had: the settings stay as they were.
  std::filesystem::remove("SSEACOND.DB");
  Keys({Key::Enter});
  EXPECT_EQ(DeleteSavedQuery(kWorkSlot, "乙", kSavedStatisticsSlot), 1);
  EXPECT_TRUE(ShowsError(Screens().back(), EngineError::TableNotFound));
  EXPECT_EQ(ReadAll("STACOND"), (Records{{"32", "乙", "BCD", "BCDE", "BCD"}}));
}

}  // namespace
}  // namespace qh
