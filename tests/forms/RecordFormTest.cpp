// The record form over small real tables: the rows it opens from ENGCH, the
// edit keys, CODETRAN replacement, code checks with their questions,
// lookups, computed fields, dates, and the change flags.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "controls/DictionaryTestSupport.h"
#include "forms/RecordForm.h"
#include "store/TableCatalog.h"

namespace qh {
namespace {

using test::CreateDictionary;
using test::CreateKeyedTable;
using test::CreateTable;
using test::Dictionary;
using test::HasRun;
using test::ShowsError;
using test::TableSpec;

// SetUp puts LINES in this catalog slot and OpenForm hands the same number to FormOpen. It must
// differ from the slots given to the other tables: 0, 16, 22, 34 and 40.
constexpr uint16_t kFormSlot = 38;
// Window origin in pixels and its row count. The expected text positions follow from it: shown row
// r has its text at y = kTop + 8 + 18 * r, so 234, 252 and 270 for the first three rows.
constexpr uint16_t kLeft = 144, kTop = 226, kRows = 4;

// Form fields (the Explain field is left out): 0 GoodsCode G, 1 GoodsName X,
// 2 Price, 3 Quantity, 4 Amount A (price x quantity), 5 Place, 6 Way Z,
// 7 Delivery. Shown rows: GoodsCode, Price, Quantity, Place, Way, Delivery.
enum Field { kGoodsCode, kGoodsName, kPrice, kQuantity, kAmount, kPlace, kWay, kDelivery };
// Table fields count from 1 and include ExplainNo, while form fields count from 0 without it.
// Amount is therefore form field 4 but table field 6.
constexpr int kTableFieldOfAmount = 6;
constexpr int kTones = 12;  // one Beep

// A readout line of opaque text at (x, y) that begins with text (GB2312).
bool HasOpaqueRun(const std::string& screen, int x, int y, int fg, int bg,
                  const std::string& text) {
  // The fields are joined in the readout's own order: x, y, foreground, background, text. Since
  // text is matched as a prefix, the rest of the run may be anything.
  const std::string head = std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(fg) +
                           " " + std::to_string(bg) + " " + text;
  // The match is tied to a line start, so that x = 88 is not found inside 188. The first line has
  // no newline before it and needs the separate test at position 0.
  return screen.find("\n" + head) != std::string::npos || screen.rfind(head, 0) == 0;
}

// For messages whose place in the sequence of screens is of no interest to the test.
bool AnyScreenHasRun(const std::vector<std::string>& screens, int x, int y, int fg,
                     const std::string& text) {
  for (const std::string& screen : screens) {
    if (HasRun(screen, x, y, fg, text)) return true;
  }
  return false;
}

// Every record of a table, each field as FieldGetText reads it.
std::vector<std::vector<std::string>> TableTexts(const char* path) {
  std::vector<std::vector<std::string>> records;
  TableHandle table = 0;
  RecordHandle buffer = 0;
  // The checks here are EXPECT and not ASSERT because a fatal assertion needs a function that
  // returns void. Tests that have a form open destroy it before they call this.
  EXPECT_EQ(TableOpen(path, &table), 0);
  EXPECT_EQ(RecordBufferOpen(table, &buffer), 0);
  uint16_t count = 0;
  EXPECT_EQ(FieldCount(table, &count), 0);
  for (ErrorCode rc = RecordFirst(table); rc == 0; rc = RecordNext(table)) {
    EXPECT_EQ(RecordGet(table, buffer), 0);
    std::vector<std::string> fields;
    // Field numbers start at 1, so the last one equals count.
    for (uint16_t f = 1; f <= count; ++f) {
      // The widest text field in these tables holds 40 bytes, which leaves room for the
      // terminator.
      char text[64] = {};
      EXPECT_EQ(FieldGetText(buffer, f, sizeof text, text), 0);
      fields.emplace_back(text);
    }
    records.push_back(fields);
  }
  EXPECT_EQ(RecordBufferClose(buffer), 0);
  EXPECT_EQ(TableClose(table), 0);
  return records;
}

using Records = std::vector<std::vector<std::string>>;

// Keys are scripted: a test queues them before FormEdit, which uses them up as it runs. In these
// tests Esc leads to the save question, and the answer decides the result: 'y' gives 1, 'n' gives
// 0 and a second Esc gives 2. An error that fails the form also gives 0.
class RecordFormTest : public test::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    std::strcpy(TableCatalog[0], "GOODS");
    std::strcpy(TableCatalog[16], "CODETRAN");
    std::strcpy(TableCatalog[22], "WAYS");
    std::strcpy(TableCatalog[34], "ENGCH");
    // The name is registered but the table is not created here. One test creates it, and another
    // relies on its absence to get TableNotFound.
    std::strcpy(TableCatalog[40], "CHANFLAG");
    std::strcpy(TableCatalog[kFormSlot], "LINES");
    CreateDictionary("ENGCH", DictionaryRecords(""));
    // DLVRHOME fills all eight characters of the key field, the longest text that can still be a
    // code.
    CreateKeyedTable("CODETRAN", TableSpec{{"CodeShort", "CodeText"},
                                           {"A8", "A40"},
                                           {{std::string("BJ"), std::string("北京市")},
                                            {std::string("DLVRHOME"), std::string("送货上门")},
                                            {std::string("SH"), std::string("上海市")}}});
    CreateKeyedTable("GOODS",
                     TableSpec{{"GoodsNo", "GoodsTitle", "GoodsSpec"},
                               {"A8", "A24", "A16"},
                               {{std::string("P1"), std::string("螺丝刀"), std::string("十字")},
                                {std::string("P2"), std::string("扳手"), std::string("活口")}}});
    CreateKeyedTable("WAYS", TableSpec{{"WayCode", "WayNote"},
                                       {"A8", "A20"},
                                       {{std::string("AIR"), std::string("空运")}}});
    // Amount agrees with the other columns (2.5 x 4 = 10). The date goes in as month/day/year and
    // the form shows it as 1996.03.05. KEEP marks the explain field so that a write to it would
    // show.
    CreateTable("LINES", TableSpec{{"ExplainNo", "GoodsCode", "GoodsName", "Price", "Quantity",
                                    "Amount", "Place", "Way", "Delivery"},
                                   {"A8", "A8", "A24", "$", "N", "$", "A20", "A8", "D"},
                                   {{std::string("KEEP"), std::string("P1"), std::string("螺丝刀"),
                                     std::string("2.5"), std::string("4"), std::string("10"),
                                     std::string("北京市"), std::string("AIR"),
                                     std::string("03/05/1996")}}});
  }

  // The dictionary of the form's fields (all but the one named left out)
  // and of the goods table's fields, which its pick list captions.
  static std::vector<std::vector<test::FieldValue>> DictionaryRecords(const std::string& leftOut) {
    // ExplainNo has no record here and the form still opens without error, so explain fields have
    // to be skipped before the dictionary is searched.
    std::vector<std::vector<test::FieldValue>> all = {
        Dictionary("GoodsCode", "G", 0, "ABC", "商品编号"),
        Dictionary("GoodsName", "X", 0, "BA", "商品名称"),
        Dictionary("Price", "", 0, "", "单价"),
        Dictionary("Quantity", "", 0, "", "数量"),
        Dictionary("Amount", "A", 0, "CDC", "金额"),
        Dictionary("Place", "", 0, "", "交货地点"),
        Dictionary("Way", "Z", 22, "A", "提货方式"),
        Dictionary("Delivery", "", 0, "", "交货日期"),
        Dictionary("GoodsNo", "", 0, "", "编号"),
        Dictionary("GoodsTitle", "", 0, "", "名称"),
        Dictionary("GoodsSpec", "", 0, "", "规格")};
    std::vector<std::vector<test::FieldValue>> kept;
    for (auto& record : all) {
      if (std::get<std::string>(record[0]) != leftOut) kept.push_back(record);
    }
    return kept;
  }

  // A form on LINES in a window of four rows below the grid's place.
  std::unique_ptr<RecordForm> OpenForm() {
    // Position and size are set before FormOpen because opening already draws the frame from them.
    // With four rows the height is 18 * 4 + 16 = 88. FormOpen reports trouble through failed,
    // which the tests check themselves.
    auto form = std::make_unique<RecordForm>();
    form->left = kLeft;
    form->top = kTop;
    form->width = 488;
    form->height = 18 * kRows + 16;
    form->windowRows = kRows;
    form->FormOpen(kFormSlot, false);
    return form;
  }

  // Opens the form on an empty record and edits it with these keys.
  uint8_t EditEmpty(RecordForm& form, const std::vector<KeyCode>& keys) {
    // Keys queued before this call are still ahead in the queue, so a caller may queue its own and
    // pass an empty list.
    form.FormClear(false);
    Keys(keys);
    return form.FormEdit();
  }

  void Type(const char* text) { machine_.queue->Type(text); }
  // Counts single tones and not beeps; divide by kTones to get beeps.
  size_t Tones() const { return machine_.tones->tones.size(); }
};

TEST_F(RecordFormTest, OpensWithDictionaryKindsAndLeavesExplainFieldsOut) {
  auto form = OpenForm();
  ASSERT_EQ(form->failed, 0);
  EXPECT_TRUE(Screens().empty()) << "no error shown";
  ASSERT_EQ(form->fieldCount, 8);
  EXPECT_STREQ(form->fields[kGoodsCode].name, "GoodsCode");
  // 2 and not 1, since ExplainNo is the table's first field.
  EXPECT_EQ(form->fields[kGoodsCode].fieldNumber, 2);
  EXPECT_EQ(form->fields[kGoodsCode].kind, 'G');
  EXPECT_EQ(form->fields[kGoodsCode].width, 8);
  EXPECT_EQ(form->fields[kPlace].displayWidth, 20);
  EXPECT_EQ(form->fields[kPrice].type, '$');
  EXPECT_EQ(form->fields[kPrice].width, 10);
  EXPECT_EQ(form->fields[kPrice].kind, ' ');
  EXPECT_STREQ(form->fields[kDelivery].caption, "交货日期");

  // The dictionary's letters become numbers, A = 1, B = 2 and so on, ended by 0. "CDC" gives 3, 4,
  // 3: the third form field (Price), the fourth (Quantity), then the operator, where 3 multiplies.
  // Operands count from 1, unlike the Field enum.
  const uint8_t amount[] = {3, 4, 3, 0};
  EXPECT_EQ(std::memcmp(form->fields[kAmount].lookup, amount, sizeof amount), 0);
  // "BA" gives 2, 1: take field 2 of the code table, GoodsTitle, for the code held in form field
  // 1, GoodsCode.
  const uint8_t name[] = {2, 1, 0};
  EXPECT_EQ(std::memcmp(form->fields[kGoodsName].lookup, name, sizeof name), 0);
  EXPECT_EQ(form->fields[kWay].lookup[0], 1);
  EXPECT_EQ(form->fields[kWay].lookup[1], 0);

  // The X field and the A field are missing from the rows because the form fills them itself; the
  // user cannot move to them.
  const uint16_t shown[] = {kGoodsCode, kPrice, kQuantity, kPlace, kWay, kDelivery};
  ASSERT_EQ(form->visibleCount, 6);
  EXPECT_EQ(std::memcmp(form->visible, shown, sizeof shown), 0);
  EXPECT_EQ(form->visibleRows, kRows);
  // The sunken frame at (left + 4, top + 4), width - 8 by height - 8: black
  // along its top, white along its bottom (every other pixel, dithered with
  // cyan), cyan inside.
  EXPECT_EQ(machine_.screen.At(kLeft + 21, kTop + 7), 0);
  EXPECT_EQ(machine_.screen.At(kLeft + 20, kTop + 4 + 18 * kRows + 8 - 4), 15);
  EXPECT_EQ(machine_.screen.At(kLeft + 20, kTop + 40), 3);
}

TEST_F(RecordFormTest, ExplainFieldIsNeverWritten) {
  auto form = OpenForm();
  form->FormGoto(0);
  form->FormLoad();
  EXPECT_STREQ(form->fields[kGoodsCode].text.get(), "P1");
  EXPECT_STREQ(form->fields[kPrice].text.get(), "2.5");
  EXPECT_STREQ(form->fields[kDelivery].text.get(), "1996.03.05");
  // FormLoad has left the whole record in the buffer. Clearing empties the form's eight fields,
  // and FormStore then puts those into the buffer, so the explain text from the load goes back to
  // the table unchanged.
  form->FormClear(false);
  form->FormStore();
  ASSERT_EQ(RecordUpdate(form->formTable.Table(), form->formTable.Buffer()), 0);
  ASSERT_EQ(form->failed, 0);
  form.reset();
  const Records records = TableTexts("LINES");
  ASSERT_EQ(records.size(), 1u);
  // Amount comes out blank too: a product of blank operands is not stored as 0.
  EXPECT_EQ(records[0], (std::vector<std::string>{"KEEP", "", "", "", "", "", "", "", ""}));
}

TEST_F(RecordFormTest, EnterOnTheLastFieldAndUpOnTheFirstBeep) {
  auto form = OpenForm();
  // Up beeps on row 0. Four Downs reach Way (row 4), the first Enter moves to Delivery (row 5),
  // and the second has nowhere to go and beeps. Esc then asks about saving and 'n' declines.
  const uint8_t result = EditEmpty(*form, {Key::Up, Key::Down, Key::Down, Key::Down, Key::Down,
                                           Key::Enter, Key::Enter, Key::Esc, 'n'});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Tones(), 2u * kTones) << "one beep at the top, one at the bottom";
  // Six shown fields in four rows: the list scrolled by two.
  EXPECT_EQ(form->scrollTop, 2);
  // Top row 2 plus cursor row 3 is shown row 5, Delivery.
  EXPECT_EQ(form->cursorRow, 3);
  EXPECT_EQ(form->failed, 0);
}

TEST_F(RecordFormTest, TypedCodeIsReplacedFromCodeTranWhenLeavingTheField) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  // A text longer than the code field is no code, even where its start is.
  for (const Case& c : {Case{"BJ", "北京市"}, Case{"XY", "XY"}, Case{"DLVRHOME", "送货上门"},
                        Case{"DLVRHOME 5PM", "DLVRHOME 5PM"}}) {
    SCOPED_TRACE(c.typed);
    auto form = OpenForm();
    form->FormClear(false);
    // Three Downs go from GoodsCode past Price and Quantity to Place. The Down after the typing
    // leaves the field, which sets off the replacement; the two Escs then end the edit.
    Keys({Key::Down, Key::Down, Key::Down});
    Type(c.typed);
    Keys({Key::Down, Key::Esc, Key::Esc});
    EXPECT_EQ(form->FormEdit(), 2);
    EXPECT_STREQ(form->fields[kPlace].text.get(), c.shown);
  }
}

// One answer to the question about an unknown Z code, with the full contents WAYS should have
// afterwards.
struct ZCodeCase {
  const char* name;
  KeyCode answer;
  Records ways;
};

// Found by googletest through argument-dependent lookup, so it must stay in the namespace of
// ZCodeCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const ZCodeCase& c, std::ostream* os) {
  *os << c.name;
}

class NewZCodeTest : public RecordFormTest, public ::testing::WithParamInterface<ZCodeCase> {};

TEST_P(NewZCodeTest, YesAddsARecordWithOnlyTheCodeNoKeepsTheValueWithoutAdding) {
  auto form = OpenForm();
  form->FormClear(false);
  Keys({Key::Down, Key::Down, Key::Down, Key::Down});
  Type("SEA");
  // The first Esc leaves the field and brings up the code question, the answer settles it, and the
  // last Esc answers the save question that follows.
  Keys({Key::Esc, GetParam().answer, Key::Esc});
  EXPECT_EQ(form->FormEdit(), 2);
  EXPECT_STREQ(form->fields[kWay].text.get(), "SEA");
  // The question: the caption over the gap, the offer in yellow.
  ASSERT_GE(Screens().size(), 2u);
  // A screen is kept for each key read. The last one belongs to the save question, so the code
  // question is the one before it.
  const std::string& question = Screens()[Screens().size() - 2];
  EXPECT_TRUE(HasRun(question, 192, 228, 15, "在库中没找到这个"));
  EXPECT_TRUE(HasRun(question, 320, 228, 15, "提货方式"));
  EXPECT_TRUE(HasRun(question, 208, 256, 14, "是否添加到库里[Y/N] Y"));
  form.reset();
  EXPECT_EQ(TableTexts("WAYS"), GetParam().ways);
}

INSTANTIATE_TEST_SUITE_P(RecordForm, NewZCodeTest,
                         ::testing::Values(ZCodeCase{"Yes", 'y', {{"AIR", "空运"}, {"SEA", ""}}},
                                           ZCodeCase{"No", 'n', {{"AIR", "空运"}}}),
                         [](const ::testing::TestParamInfo<ZCodeCase>& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // made of letters and digits.
                           return info.param.name;
                         });

TEST_F(RecordFormTest, MissingGCodeAsksToAddItToItsTable) {
  auto form = OpenForm();
  form->FormClear(false);
  Type("NOPE");
  // A G code gets a message and no offer to add it. Space dismisses the message, then 'n' answers
  // the save question. GOODS keeps its two records.
  Keys({Key::Esc, Key::Space, 'n'});
  EXPECT_EQ(form->FormEdit(), 0);
  EXPECT_TRUE(AnyScreenHasRun(Screens(), 238, 256, 14, "请加入他所在的库中!"));
  EXPECT_STREQ(form->fields[kGoodsCode].text.get(), "NOPE");
  EXPECT_STREQ(form->fields[kGoodsName].text.get(), "") << "nothing to look up";
  EXPECT_EQ(form->failed, 0);
  form.reset();
  EXPECT_EQ(TableTexts("GOODS").size(), 2u);
}

TEST_F(RecordFormTest, LookupFillsTheXFieldFromTheCodeTable) {
  auto form = OpenForm();
  form->FormClear(false);
  Type("P2");
  Keys({Key::Esc, 'y'});
  EXPECT_EQ(form->FormEdit(), 1);
  EXPECT_EQ(Screens().size(), 4u) << "two letters, Esc and the save question: no code question";
  EXPECT_STREQ(form->fields[kGoodsName].text.get(), "扳手");
}

TEST_F(RecordFormTest, StoreComputesTheAmountFromPriceAndQuantity) {
  auto form = OpenForm();
  form->FormClear(false);
  Keys({Key::Down});
  Type("2.5");
  Keys({Key::Down});
  Type("4");
  Keys({Key::Esc, 'y'});
  ASSERT_EQ(form->FormEdit(), 1);
  // FormStore fills the record buffer and leaves writing the table to RecordUpdate. The result is
  // checked in both places: in the buffer by table field number and in the form's own text.
  form->FormStore();
  double amount = 0;
  ASSERT_EQ(FieldGetNumber(form->formTable.Buffer(), kTableFieldOfAmount, &amount), 0);
  EXPECT_DOUBLE_EQ(amount, 10);
  EXPECT_STREQ(form->fields[kAmount].text.get(), "10");
}

TEST_F(RecordFormTest, UnknownOperatorShowsError1AndKeepsTheOldValue) {
  auto form = OpenForm();
  form->FormGoto(0);
  form->FormLoad();
  // Replaces the multiply operator 3 with one the form does not know. The 7 differs from the 10
  // that was loaded and from the product, also 10, so finding 7 in the buffer shows that the
  // field's own number was stored.
  form->fields[kAmount].lookup[2] = 5;
  form->fields[kAmount].number = 7;
  // Queued ahead because FormStore shows the error itself and waits for a key.
  Keys({Key::Enter});
  form->FormStore();
  ASSERT_EQ(Screens().size(), 1u);
  EXPECT_TRUE(ShowsError(Screens()[0], 1));
  EXPECT_EQ(form->failed, 0);
  double amount = 0;
  ASSERT_EQ(FieldGetNumber(form->formTable.Buffer(), kTableFieldOfAmount, &amount), 0);
  EXPECT_DOUBLE_EQ(amount, 7);
}

TEST_F(RecordFormTest, ImpossibleDateFailsTheEdit) {
  auto form = OpenForm();
  form->FormClear(false);
  // The date field lets 1900.02.29 stand (every fourth year is a leap
  // year to it); the engine refuses it.
  Keys({Key::Down, Key::Down, Key::Down, Key::Down, Key::Down});
  Type("19000229");
  // Esc ends the input and the engine then rejects the date; Enter dismisses that error. No key is
  // left for the second FormEdit, which has to return at once.
  Keys({Key::Esc, Key::Enter});
  EXPECT_EQ(form->FormEdit(), 0);
  EXPECT_EQ(form->failed, 1);
  EXPECT_TRUE(ShowsError(Screens().back(), EngineError::InvalidDate));
  EXPECT_EQ(form->FormEdit(), 0) << "a failed form does not edit again";
}

TEST_F(RecordFormTest, BlankDatePassedThroughStaysBlankAndATypedOneIsKept) {
  auto form = OpenForm();
  // The date control shows a blank date clamped to 0000.12.31; leaving it
  // untouched must not store 1900.12.31.
  Keys({Key::Down, Key::Down, Key::Down, Key::Down, Key::Down, Key::Up});
  Keys({Key::Esc, 'y'});
  // The keys queued above run here. Five Downs enter the date field and Up leaves it again, so the
  // control has had its chance to write back a value.
  EXPECT_EQ(EditEmpty(*form, {}), 1);
  EXPECT_STREQ(form->fields[kDelivery].text.get(), "");
  EXPECT_EQ(form->fields[kDelivery].date, kBlankDate);

  Keys({Key::Down, Key::Down, Key::Down, Key::Down, Key::Down});
  Type("19960305");
  Keys({Key::Esc, 'y'});
  EXPECT_EQ(EditEmpty(*form, {}), 1);
  EngineDate typed = 0;
  ASSERT_EQ(DateEncode(3, 5, 1996, &typed), 0);
  EXPECT_EQ(form->fields[kDelivery].date, typed);
}

TEST_F(RecordFormTest, RowsShowCaptionColonValueAndRenminbiAfterMoney) {
  auto form = OpenForm();
  form->FormGoto(0);
  form->FormLoad();
  Keys({Key::Esc, Key::Esc});
  EXPECT_EQ(form->FormEdit(), 2);
  // The screen as it stood when the first Esc was read, before the save question covered anything.
  const std::string& screen = Screens()[0];
  // Row 1 is the price: y = top + 8 + 18.
  EXPECT_TRUE(HasOpaqueRun(screen, kLeft + 8, 252, 0, 3, "单价")) << screen;
  EXPECT_TRUE(HasOpaqueRun(screen, kLeft + 72, 252, 0, 3, ":"));
  EXPECT_TRUE(HasOpaqueRun(screen, kLeft + 88, 252, 14, 3, "2.5"));
  // Ten columns from left + 88, then 8 pixels.
  EXPECT_TRUE(HasOpaqueRun(screen, kLeft + 88 + 80 + 8, 252, 14, 3, "人民币"));
  // The current row's control: 12 on green for a G field.
  EXPECT_TRUE(HasOpaqueRun(screen, kLeft + 88, 234, 12, 2, "P1"));
  EXPECT_FALSE(HasOpaqueRun(screen, kLeft + 88 + 80 + 8, 270, 14, 3, "人民币"))
      << "not after the quantity";
}

TEST_F(RecordFormTest, ClearWithTodayPutsTodayIntoDateFields) {
  // Set before FormClear, which takes today from this clock.
  machine_.fixedClock->now = DateTime{1996, 3, 5, 10, 0, 0};
  auto form = OpenForm();
  // Loading first gives Price the text 2.5, so that its empty text afterwards proves the clearing.
  form->FormGoto(0);
  form->FormLoad();
  form->FormClear(true);
  EXPECT_STREQ(form->fields[kDelivery].text.get(), "1996.03.05");
  EXPECT_STREQ(form->fields[kPrice].text.get(), "");
  EngineDate today = 0;
  ASSERT_EQ(DateEncode(3, 5, 1996, &today), 0);
  EXPECT_EQ(form->fields[kDelivery].date, today);
}

TEST_F(RecordFormTest, InsPicksACodeFromTheCodeTable) {
  auto form = OpenForm();
  form->FormClear(false);
  // Enter on the empty input line goes to the list, Enter there takes the
  // highlighted first key.
  Keys({Key::Ins, Key::Enter, Key::Enter, Key::Esc, 'y'});
  EXPECT_EQ(form->FormEdit(), 1);
  EXPECT_STREQ(form->fields[kGoodsCode].text.get(), "P1");
  // A picked code goes through the same lookup as a typed one: P1 brings in its GoodsTitle.
  EXPECT_STREQ(form->fields[kGoodsName].text.get(), "螺丝刀");
}

TEST_F(RecordFormTest, MarkTableChangedSetsTheSlotFlagInEveryRecord) {
  // The flag texts differ in length, to cover one that ends before the slot's position and one
  // that reaches past it.
  CreateKeyedTable("CHANFLAG", TableSpec{{"Subsystem", "Flags"},
                                         {"S", "A40"},
                                         {{int16_t{1}, std::string("0000")},
                                          {int16_t{8}, std::string(34, '0')},
                                          {int16_t{9}, std::string("")}}});
  auto form = OpenForm();
  form->MarkTableChanged(5);
  EXPECT_EQ(form->failed, 0);
  EXPECT_TRUE(Screens().empty());
  form.reset();
  const Records flags = TableTexts("CHANFLAG");
  ASSERT_EQ(flags.size(), 3u);
  // Slot n is the character at offset n, counted from 0. For slot 5, "0000" is first padded to
  // five characters and then gets its 1 as the sixth.
  EXPECT_EQ(flags[0][1], "000001");
  // The length stays 34: five zeros, the 1, then the 28 zeros that were already there.
  EXPECT_EQ(flags[1][1], "000001" + std::string(28, '0'));
  EXPECT_EQ(flags[2][1], "000001") << "a shorter text is extended with 0";
}

TEST_F(RecordFormTest, MissingChangeFlagTableIsShownButDoesNotFailTheForm) {
  auto form = OpenForm();
  // Dismisses the error that MarkTableChanged shows, since CHANFLAG does not exist in this test.
  Keys({Key::Enter});
  form->MarkTableChanged(5);
  ASSERT_EQ(Screens().size(), 1u);
  EXPECT_TRUE(ShowsError(Screens()[0], EngineError::TableNotFound));
  EXPECT_EQ(form->failed, 0);
}

TEST_F(RecordFormTest, FieldMissingFromTheDictionaryShows89OnOpen) {
  // SetUp has already made the full dictionary, so it has to go before one without Place can take
  // its name.
  ASSERT_EQ(TableDelete("ENGCH"), 0);
  CreateDictionary("ENGCH", DictionaryRecords("Place"));
  // Queued before OpenForm, because the error appears while the form is opening.
  Keys({Key::Enter});
  auto form = OpenForm();
  EXPECT_EQ(form->failed, 1);
  ASSERT_EQ(Screens().size(), 1u);
  EXPECT_TRUE(ShowsError(Screens()[0], EngineError::RecordNotFound));
  EXPECT_EQ(form->FormEdit(), 0);
}

}  // namespace
}  // namespace qh
