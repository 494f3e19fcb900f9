// The field-caption list over real tables: the fields of a catalogued table
// with their dictionary data from ENGCH, by exact name and by prefix, and
// the failures it reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "controls/ChoiceList.h"
#include "controls/ControlTestSupport.h"
#include "controls/DictionaryTestSupport.h"
#include "controls/FieldCaptionList.h"
#include "store/TableCatalog.h"

namespace qh {
namespace {

using test::CreateDictionary;
using test::CreateTable;
using test::Dictionary;
using test::ShowsError;
using test::TableSpec;

// Builds small ENGCH and GOODS tables, opens a FieldCaptionList on the catalogue slot that names
// GOODS, and checks the entries it merges. Field names and types come from GOODS itself; caption,
// kind, code slot and lookup letters come from the ENGCH record found for the name. The two tests
// at the end hand the opened list to FieldChoice, which fills a list control and turns the
// selected position back into a field index. Where an error box is expected, an Enter is queued
// before the open, because the box waits for a key.
constexpr uint16_t kSlot = 38;

class FieldCaptionListTest : public test::StartupTest {
 protected:
  // Only the names are entered here, after the base set-up; the tables are left to the tests. A
  // test that creates no GOODS therefore has a catalogued name with no table behind it.
  void SetUp() override {
    StartupTest::SetUp();
    std::strcpy(TableCatalog[34], "ENGCH");
    std::strcpy(TableCatalog[kSlot], "GOODS");
  }
};

TEST_F(FieldCaptionListTest, ExactOpenReadsTypesAndDictionaryData) {
  // Amount has a dictionary record but is no field of GOODS, so it must not turn up among the
  // entries: fieldCount stays 2.
  CreateDictionary("ENGCH", {Dictionary("Amount", "A", 0, "DEC", "金额"),
                             Dictionary("GoodsCode", "G", 22, "ABC", "商品编号"),
                             Dictionary("SignDate", "", 0, "", "签定时间")});
  CreateTable("GOODS", TableSpec{{"GoodsCode", "SignDate"},
                                 {"A12", "D"},
                                 {{std::string("P-1"), std::string("03/05/1996")},
                                  {std::string("P-2"), std::string("")}}});

  FieldCaptionList list(kSlot);
  ASSERT_EQ(list.FieldCaptionListOpen(kSlot), 0);
  EXPECT_TRUE(Screens().empty()) << "no error shown";
  EXPECT_EQ(list.tableOpen, 1);
  EXPECT_EQ(list.fieldCount, 2);
  EXPECT_EQ(list.recordCount, 2);

  const FieldEntry& code = list.entries[0];
  EXPECT_STREQ(code.name, "GoodsCode");
  EXPECT_STREQ(code.type, "A12");
  // The width is the number after the type letter: A12 gives 12.
  EXPECT_EQ(FieldWidth(code.type), 12);
  EXPECT_EQ(code.kind, 'G');
  EXPECT_EQ(code.codeSlot, 22);
  EXPECT_STREQ(code.lookup, "ABC");
  EXPECT_STREQ(code.caption, "商品编号");

  const FieldEntry& date = list.entries[1];
  EXPECT_STREQ(date.type, "D");
  // SignDate has an empty kind in ENGCH, which the entry holds as a blank, not as a zero byte.
  EXPECT_EQ(date.kind, ' ');
  EXPECT_STREQ(date.caption, "签定时间");

  FieldEntry copy;
  FieldEntryCopy(list, &copy, 0);
  EXPECT_STREQ(copy.caption, "商品编号");
  EXPECT_STREQ(copy.type, "A12");
}

TEST_F(FieldCaptionListTest, PrefixTakesTheFirstDictionaryNameThatStartsTheShortenedName) {
  // "Pricez" less its last character is "Price": PriceA comes first in key
  // order, although ENGCH also holds Pricez itself.
  CreateDictionary(
      "ENGCH",
      {Dictionary("PriceB", "", 0, "", "乙价"), Dictionary("Pricez", "", 0, "", "丙价"),
       Dictionary("PriceA", "Y", 0, "", "甲价"), Dictionary("Quantity", "", 0, "", "数量")});
  // The shortened name is used for Quantity too: "Quantit" finds Quantity, the only dictionary
  // name that starts with it.
  CreateTable("GOODS", TableSpec{{"Pricez", "Quantity"}, {"$", "N"}, {}});

  FieldCaptionList list(kSlot);
  ASSERT_EQ(list.FieldCaptionListOpenByPrefix(kSlot), 0);
  EXPECT_TRUE(Screens().empty());
  EXPECT_STREQ(list.entries[0].caption, "甲价");
  // PriceA has kind Y in ENGCH, so a blank here shows that the kind was not taken along with the
  // caption.
  EXPECT_EQ(list.entries[0].kind, ' ') << "only the caption is read by prefix";
  EXPECT_STREQ(list.entries[1].caption, "数量");
  EXPECT_STREQ(list.entries[1].type, "N");
}

TEST_F(FieldCaptionListTest, MissingTableShowsTheEngineError) {
  CreateDictionary("ENGCH", {});
  Keys({Key::Enter});
  FieldCaptionList list(kSlot);
  // A failed open returns 1 and leaves tableOpen at 0.
  EXPECT_EQ(list.FieldCaptionListOpen(kSlot), 1);
  ASSERT_EQ(Screens().size(), 1u);
  EXPECT_TRUE(ShowsError(Screens()[0], EngineError::TableNotFound));
  EXPECT_EQ(list.tableOpen, 0);
}

TEST_F(FieldCaptionListTest, FieldMissingFromTheDictionaryShows89AndStops) {
  CreateDictionary(
      "ENGCH", {Dictionary("First", "", 0, "", "第一"), Dictionary("Third", "", 0, "", "第三")});
  // Second has no ENGCH record, and its shortened form "Secon" starts no dictionary name either,
  // so both ways of opening fail at the same field.
  CreateTable("GOODS", TableSpec{{"First", "Second", "Third"}, {"A4", "A4", "A4"}, {}});

  for (bool byPrefix : {false, true}) {
    SCOPED_TRACE(byPrefix ? "by prefix" : "exact");
    Keys({Key::Enter});
    FieldCaptionList list(kSlot);
    uint8_t result =
        byPrefix ? list.FieldCaptionListOpenByPrefix(kSlot) : list.FieldCaptionListOpen(kSlot);
    EXPECT_EQ(result, 1);
    // Screens pile up over the two passes, so the newest one is looked at; the count of 2 after
    // the loop means one error box for each pass.
    ASSERT_FALSE(Screens().empty());
    EXPECT_TRUE(ShowsError(Screens().back(), EngineError::RecordNotFound));
    EXPECT_STREQ(list.entries[0].caption, "第一");
    // Third does have a caption in ENGCH. It stays empty here because reading ends at the first
    // field that is not found.
    EXPECT_STREQ(list.entries[2].caption, "") << "the entries after it keep no caption";
  }
  EXPECT_EQ(Screens().size(), 2u);
}

TEST_F(FieldCaptionListTest, ClosingTwiceDoesNothingTheSecondTime) {
  CreateDictionary("ENGCH", {Dictionary("Only", "", 0, "", "唯一")});
  CreateTable("GOODS", TableSpec{{"Only"}, {"A4"}, {}});

  FieldCaptionList list(kSlot);
  ASSERT_EQ(list.FieldCaptionListOpen(kSlot), 0);
  // The engine refuses to delete an open table, which shows that the list still holds GOODS. The
  // same call succeeding after the close proves that the table was let go.
  EXPECT_EQ(TableDelete("GOODS"), EngineError::TableIsOpen);
  EXPECT_EQ(list.FieldCaptionListClose(), 0);
  EXPECT_EQ(list.tableOpen, 0);
  EXPECT_EQ(list.FieldCaptionListClose(), 0);
  EXPECT_EQ(TableDelete("GOODS"), 0);
  EXPECT_TRUE(Screens().empty());
  EXPECT_STREQ(list.entries[0].caption, "唯一") << "entries outlive the close";
}

// A check list of captions where one caption begins another and two are
// equal: choosing an entry gives back the field it was built from.
TEST_F(FieldCaptionListTest, ChoiceGivesTheFieldAnEntryWasBuiltFrom) {
  CreateDictionary(
      "ENGCH",
      {Dictionary("Client", "", 0, "", "客户"), Dictionary("ClientName", "", 0, "", "客户名称"),
       Dictionary("Remark", "E", 0, "", "备注"), Dictionary("Remark2", "", 0, "", "备注")});
  // The field order differs from the dictionary's key order: ClientName is field 0 and Client
  // field 1.
  CreateTable(
      "GOODS",
      TableSpec{{"ClientName", "Client", "Remark", "Remark2"}, {"A8", "A8", "A8", "A8"}, {}});
  FieldCaptionList captions(kSlot);
  ASSERT_EQ(captions.FieldCaptionListOpen(kSlot), 0);

  ScreenWindow owner{0, 0, 100, 50, 200, 200, 7, nullptr};
  auto list = CheckListCreate(&owner, 16, 18, 8, 10, 0, 7, 14, 2, 2);
  ASSERT_NE(list, nullptr);
  FieldChoice choice;
  EXPECT_EQ(choice.FieldAt(0), -1) << "an empty list gives no field";
  // Field 2 is left out on purpose, so list position and field index part: position 2 holds field
  // 3.
  for (uint16_t field : {0, 1, 3}) choice.Add(*list, captions, field);
  ASSERT_EQ(choice.Count(), 3);

  list->Activate();
  // The cases run on one list and build on each other, since the highlight stays where the last
  // case left it. One Down moves it from 0 to 1, the next from 1 to 2, which is field 3.
  // Reordering the cases changes their results.
  struct Case {
    std::vector<KeyCode> keys;
    int field;
  };
  // "客户" begins "客户名称", and both remarks read "备注".
  const Case cases[] = {
      {{Key::Enter}, 0}, {{Key::Down, Key::Enter}, 1}, {{Key::Down, Key::Enter}, 3}};
  for (const Case& c : cases) {
    for (KeyCode key : c.keys) list->HandleKey(key);
    EXPECT_EQ(choice.FieldAt(list->SelectedValue()), c.field) << list->GetText();
  }
  // Three entries take positions 0 to 2, so 3 is the first one past the end; a position outside
  // the range gives -1.
  EXPECT_EQ(choice.FieldAt(3), -1);
  EXPECT_EQ(choice.FieldAt(-1), -1);
}

TEST_F(FieldCaptionListTest, ChoiceSkipsAnEntryTheListCouldNotTake) {
  CreateDictionary("ENGCH", {Dictionary("Client", "", 0, "", "客户"),
                             Dictionary("ClientName", "", 0, "", "客户名称")});
  CreateTable("GOODS", TableSpec{{"Client", "ClientName"}, {"A8", "A8"}, {}});
  FieldCaptionList captions(kSlot);
  ASSERT_EQ(captions.FieldCaptionListOpen(kSlot), 0);
  ScreenWindow owner{0, 0, 100, 50, 200, 200, 7, nullptr};
  auto list = ChoiceListCreate(&owner, 16, 18, 8, 10, 0, 7, 14, 2, 2);
  ASSERT_NE(list, nullptr);
  FieldChoice choice;
  // The number is how many allocations still succeed, so 0 makes the very next one fail. It is set
  // after the list exists, so that the first Add is hit and not the creation of the list.
  test::FailNothrowAllocation(0);
  choice.Add(*list, captions, 0);
  choice.Add(*list, captions, 1);
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(choice.Count(), 1);
  list->Activate();
  // Position 0 gives field 1, because nothing was recorded for the entry that failed. Had field 0
  // been recorded anyway, each later position would point one field too low.
  EXPECT_EQ(choice.FieldAt(list->SelectedValue()), 1);
}

}  // namespace
}  // namespace qh
