// The contract header form in-process: moving between the six controls,
// Ins on the plain controls, the date of the header, the signing method
// checked against its code table, the customer picked and looked up, and
// the header's place in the records of the contract tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "contracts/ContractHeader.h"
#include "controls/DictionaryTestSupport.h"
#include "platform/Charset.h"
#include "store/TableCatalog.h"
#include "store/TableWithBuffer.h"

namespace qh {
namespace {

using test::FieldValue;

// Drives a ContractHeader with queued keys and reads back its members, the captured screens and
// the engine's tables. The fixture creates the dictionary and the client, staff and method tables
// and enters their names in TableCatalog; Header() then builds and shows the controls. A test
// either sets a control's text and calls HeaderCommit, which carries it into the header's members,
// or queues keys for HeaderEdit and checks its result and the current control. The last test needs
// no controls and passes the members through a record with HeaderPut and HeaderGet.
constexpr int kStaffSlot = 2, kMethodSlot = 22, kClientSlot = 1, kCaptionSlot = 34;

// Chinese text in the header's members and the captured screens is GB2312, so expected values are
// converted here first. The cast is needed because a u8 literal is char8_t in C++20 and does not
// convert to const char*.
std::string Gb(const char8_t* text) {
  return Utf8ToGb2312(reinterpret_cast<const char*>(text));
}

// A field of a record buffer as the engine's text.
std::string TextOf(RecordHandle buffer, uint16_t field) {
  // Zeroed so that a read that fails without writing still returns a terminated string. The check
  // is EXPECT because ASSERT macros can only stand in functions returning void.
  char text[256] = {};
  EXPECT_EQ(FieldGetText(buffer, field, sizeof text, text), 0) << "field " << field;
  return text;
}

// Field 1 of every record of a table.
std::vector<std::string> StoredKeys(const char* path) {
  std::vector<std::string> keys;
  TableHandle table = 0;
  RecordHandle buffer = 0;
  EXPECT_EQ(TableOpen(path, &table), 0);
  EXPECT_EQ(RecordBufferOpen(table, &buffer), 0);
  // RecordFirst and RecordNext only move the table's position; RecordGet brings the record into
  // the buffer. A non-zero code ends the walk, the end of the table included.
  for (ErrorCode at = RecordFirst(table); at == 0; at = RecordNext(table)) {
    EXPECT_EQ(RecordGet(table, buffer), 0);
    keys.push_back(TextOf(buffer, 1));
  }
  // The buffer was opened on the table, so it is closed first.
  RecordBufferClose(buffer);
  TableClose(table);
  return keys;
}

// A client record: the fields the header reads (1-4, 15) and the pick
// list's columns (1, 2, 5, 9, 13); the others empty.
std::vector<FieldValue> Client(const char8_t* code, const char8_t* name, const char8_t* zone,
                               const char8_t* clientClass, const char* grade) {
  // Engine fields count from 1 and the vector from 0, so field 15 is record[14].
  std::vector<FieldValue> record(15, std::string());
  record[0] = Gb(code);
  record[1] = Gb(name);
  record[2] = Gb(zone);
  record[3] = Gb(clientClass);
  record[14] = std::string(grade);
  return record;
}

// header_ is constructed before SetUp runs, when neither the tables nor the catalogue entries of
// this fixture exist, so only work done from Header() onwards can rely on them.
class ContractHeaderTest : public test::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    std::vector<const char*> clientNames, clientTypes;
    for (int i = 1; i <= 15; ++i) {
      clientFieldNames_.push_back("ClientField" + std::to_string(i));
    }
    // A second loop on purpose: clientNames keeps bare pointers into these strings, and a
    // push_back after the first c_str() could move the strings and leave the pointers dangling.
    for (const std::string& name : clientFieldNames_) {
      clientNames.push_back(name.c_str());
      clientTypes.push_back(name == "ClientField2" ? "A32" : "A8");
    }
    std::vector<std::vector<FieldValue>> captions;
    for (const std::string& name : clientFieldNames_) {
      captions.push_back(test::Dictionary(name.c_str(), "", 0, "", "客户资料"));
    }
    // The StyleCode caption is also text that the question about a new signing method must show.
    captions.push_back(test::Dictionary("StaffCode", "", 0, "", "职员编号"));
    captions.push_back(test::Dictionary("StaffName", "", 0, "", "姓名"));
    captions.push_back(test::Dictionary("StyleCode", "", 0, "", "签定方式"));
    test::CreateDictionary("ENGCH", captions);
    // The two clients share their zone but differ in name, class and grade, so a wrong record
    // shows in those three.
    test::CreateKeyedTable(
        "CLIENT",
        test::TableSpec{clientNames,
                        clientTypes,
                        {Client(u8"KH001", u8"北京燕华商贸有限公司", u8"华北", u8"批发商", "A"),
                         Client(u8"KH002", u8"天津津海百货批发站", u8"华北", u8"零售商", "B")}});
    test::CreateKeyedTable("CNTCSTYL", test::TableSpec{{"StyleCode", "StyleNote"},
                                                       {"A10", "A30"},
                                                       {{Gb(u8"当面签订"), std::string("")}}});
    test::CreateKeyedTable("STAFF", test::TableSpec{{"StaffCode", "StaffName"},
                                                    {"A8", "A8"},
                                                    {{std::string("0101"), Gb(u8"王建国")}}});
    std::strcpy(TableCatalog[kClientSlot], "CLIENT");
    std::strcpy(TableCatalog[kStaffSlot], "STAFF");
    std::strcpy(TableCatalog[kMethodSlot], "CNTCSTYL");
    std::strcpy(TableCatalog[kCaptionSlot], "ENGCH");
  }

  // The header with its controls on the screen, the values shown.
  ContractHeader& Header() {
    // The controls must exist before HeaderShow can put values into them.
    header_.HeaderBuildControls();
    EXPECT_EQ(header_.controlsBuilt, 1);
    header_.HeaderShow();
    return header_;
  }

  std::vector<std::string> clientFieldNames_;
  ContractHeader header_;
};

struct MoveCase {
  uint16_t from;
  KeyCode key;
  uint16_t to;
};

// Up and Down step by two and wrap within the column 0, 2, 4 or 1, 3, 5, so Up from 0 gives 4 and
// Down from 5 gives 1. Enter and CtrlRight go to the next index and CtrlLeft to the previous one,
// wrapping between 5 and 0.
TEST_F(ContractHeaderTest, MovingKeysGoRoundTheTwoColumns) {
  const MoveCase cases[] = {
      {0, Key::Up, 4},       {1, Key::Up, 5},    {2, Key::Up, 0},        {5, Key::Up, 3},
      {5, Key::Down, 1},     {4, Key::Down, 0},  {0, Key::Down, 2},      {3, Key::Down, 5},
      {5, Key::Enter, 0},    {3, Key::Enter, 4}, {5, Key::CtrlRight, 0}, {0, Key::CtrlLeft, 5},
      {4, Key::CtrlLeft, 3},
  };
  ContractHeader& header = Header();
  for (const MoveCase& c : cases) {
    header.current = c.from;
    // Tab ends HeaderEdit without moving, so current still shows where the first key led.
    Keys({c.key, Key::Tab});
    EXPECT_EQ(header.HeaderEdit(), 1) << c.from << " key " << c.key;
    EXPECT_EQ(header.current, c.to) << "from " << c.from << " key " << c.key;
  }
}

// HeaderEdit returns 0 for Esc and 1 for Tab, which lets a caller tell them apart. Control 3 is
// used because a reset to the initial 0 would then be noticed.
TEST_F(ContractHeaderTest, EscEndsTheHeaderWithTheCurrentControlKept) {
  ContractHeader& header = Header();
  header.current = 3;
  Keys({Key::Esc});
  EXPECT_EQ(header.HeaderEdit(), 0);
  EXPECT_EQ(header.current, 3);
}

TEST_F(ContractHeaderTest, InsOnTheNumberDateAndSignerDoesNothing) {
  ContractHeader& header = Header();
  for (uint16_t index : {0, 1, 5}) {
    header.current = index;
    // One screen is captured for each key waited for, so Ins and Tab add two: one from before Ins
    // is handled and one from after it. Equal screens mean that Ins drew nothing.
    const size_t before = Screens().size();
    Keys({Key::Ins, Key::Tab});
    EXPECT_EQ(header.HeaderEdit(), 1) << index;
    ASSERT_EQ(Screens().size(), before + 2);
    EXPECT_EQ(Screens()[before], Screens()[before + 1]) << "Ins changed the screen on " << index;
  }
  EXPECT_TRUE(machine_.tones->tones.empty());
}

TEST_F(ContractHeaderTest, PickingACustomerFillsItAndShowsItsNameAtOnce) {
  ContractHeader& header = Header();
  header.current = 4;
  // The queue is filled in the order it is read: Ins opens the pick list, the typed code finds the
  // record, Enter picks it and Tab leaves the header.
  Keys({Key::Ins});
  machine_.queue->Type("KH002");
  Keys({Key::Enter, Key::Tab});
  EXPECT_EQ(header.HeaderEdit(), 1);
  // HeaderCommit is not called here, so these members must be filled by the pick itself.
  EXPECT_STREQ(header.clientNumber, "KH002");
  EXPECT_EQ(header.clientName, Gb(u8"天津津海百货批发站"));
  EXPECT_EQ(header.clientField3, Gb(u8"华北"));
  EXPECT_EQ(header.clientField4, Gb(u8"零售商"));
  EXPECT_STREQ(header.clientField15, "B");
  EXPECT_STREQ(header.controls[4]->GetText(), "KH002");
  // At the Tab, before the header was left, the name stood under the controls.
  const std::string& atTab = Screens().back();
  // The run is x 216, y 108, colour 14 on 7. The caption below starts at x 144 and takes nine
  // bytes of 8 pixels, 72 in all, so the name follows it directly.
  EXPECT_NE(atTab.find("216 108 14 7 " + Gb(u8"天津津海百货批发站")), std::string::npos) << atTab;
  EXPECT_TRUE(test::HasRun(atTab, 144, 108, 14, Gb(u8"客户名称:")));
}

TEST_F(ContractHeaderTest, PickingAStaffMemberGivesTheStaffNumber) {
  ContractHeader& header = Header();
  header.current = 2;
  // Enter on the empty input line goes to the list, the second Enter picks.
  Keys({Key::Ins, Key::Enter, Key::Enter, Key::Tab});
  EXPECT_EQ(header.HeaderEdit(), 1);
  EXPECT_STREQ(header.controls[2]->GetText(), "0101");
  // Despite its name, staffName holds the staff number, field 1 of the STAFF record, and it is
  // read only after the commit.
  header.HeaderCommit();
  EXPECT_STREQ(header.staffName, "0101");
}

struct DateCase {
  const char* text;
  int year, month, day;
};

// Years below 100 get 1900 added, so 0096 becomes 1996 and 0000 becomes 1900, while 2026 is taken
// as written.
TEST_F(ContractHeaderTest, TheDateIsEncodedAndAYearBelow100IsOfThe1900s) {
  const DateCase cases[] = {
      {"0096.03.05", 1996, 3, 5},
      {"0099.12.31", 1999, 12, 31},
      {"0000.01.01", 1900, 1, 1},
      {"2026.12.22", 2026, 12, 22},
  };
  ContractHeader& header = Header();
  for (const DateCase& c : cases) {
    header.controls[1]->SetText(c.text);
    header.HeaderCommit();
    ASSERT_EQ(header.failed, 0) << c.text;
    EngineDate expected = 0;
    // DateEncode takes month, day, year, unlike the year-first text of the control.
    ASSERT_EQ(DateEncode(static_cast<int16_t>(c.month), static_cast<int16_t>(c.day),
                         static_cast<int16_t>(c.year), &expected),
              0);
    EXPECT_EQ(header.date, expected) << c.text;
  }
}

// 1900 divides by 4 but, as a century year not divisible by 400, had no 29 February. The field
// lets the text through, and the error appears only when the commit encodes it.
TEST_F(ContractHeaderTest, AnImpossibleDateFailsTheForm) {
  ContractHeader& header = Header();
  // The date field keeps 29 February of every fourth year, 1900 among them.
  header.controls[1]->SetText("1900.02.29");
  // Queued before the commit, which waits for a key once its message is shown.
  Keys({Key::Enter});
  header.HeaderCommit();
  EXPECT_EQ(header.failed, 1);
  ASSERT_FALSE(Screens().empty());
  EXPECT_TRUE(test::ShowsError(Screens().back(), EngineError::InvalidDate));
}

TEST_F(ContractHeaderTest, TodayIsTheDateOfANewHeader) {
  // The test machine's clock stands on 17 May 1996.
  ContractHeader header;
  EXPECT_STREQ(header.dateText, "1996.05.17");
  EXPECT_EQ(header.current, 0);
}

struct MethodCase {
  KeyCode answer;
  bool added;
};

// Enter, y and Y accept, n and Esc decline. The answer decides only whether the code table gains a
// record: the header takes the method and failed stays 0 either way.
TEST_F(ContractHeaderTest, ANewSigningMethodIsOfferedForTheCodeTable) {
  const MethodCase cases[] = {
      {Key::Enter, true}, {'y', true}, {'Y', true}, {'n', false}, {Key::Esc, false}};
  const std::string method = Gb(u8"网上签订");
  for (const MethodCase& c : cases) {
    ContractHeader header;
    header.HeaderBuildControls();
    header.controls[3]->SetText(method.c_str());
    const size_t before = Screens().size();
    Keys({c.answer});
    header.HeaderCommit();
    EXPECT_EQ(header.failed, 0);
    EXPECT_EQ(header.method, method);
    ASSERT_EQ(Screens().size(), before + 1) << "one question";
    const std::string& asked = Screens()[before];
    EXPECT_NE(asked.find(Gb(u8"签定方式")), std::string::npos) << asked;
    EXPECT_NE(asked.find(Gb(u8"是否添加到库里[Y/N] Y")), std::string::npos) << asked;
    const auto codes = StoredKeys("CNTCSTYL");
    // Counting, rather than finding, also catches a method stored twice.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), method), c.added ? 1 : 0) << c.answer;
    if (c.added) {
      // Leave the table as it was for the next answer.
      TableWithBuffer methods;
      ASSERT_EQ(methods.Open("CNTCSTYL"), 0);
      // The search looks for the value in the buffer's field 1 and leaves the table on the match,
      // and RecordDelete removes the record the table stands on, so the order of these calls
      // matters.
      EXPECT_EQ(FieldPutText(methods.Buffer(), 1, method.c_str()), 0);
      EXPECT_EQ(FieldSearch(methods.Table(), methods.Buffer(), 1, 0), 0);
      EXPECT_EQ(RecordDelete(methods.Table()), 0);
      ASSERT_EQ(methods.Close(), 0);
    }
  }
}

TEST_F(ContractHeaderTest, AKnownMethodAndCustomerAskNothing) {
  ContractHeader& header = Header();
  header.controls[3]->SetText(Gb(u8"当面签订").c_str());
  header.controls[4]->SetText("KH001");
  header.HeaderCommit();
  EXPECT_EQ(header.failed, 0);
  EXPECT_TRUE(Screens().empty()) << "no key was awaited";
  EXPECT_EQ(header.clientName, Gb(u8"北京燕华商贸有限公司"));
  // The whole list is compared, so a known method must not be stored a second time.
  EXPECT_EQ(StoredKeys("CNTCSTYL"), std::vector<std::string>{Gb(u8"当面签订")});
}

TEST_F(ContractHeaderTest, AnUnknownCustomerIsReportedAndChangesNothing) {
  ContractHeader& header = Header();
  // Committed first so that the client members hold values that a failed lookup could disturb.
  header.controls[4]->SetText("KH001");
  header.HeaderCommit();
  ASSERT_EQ(header.clientName, Gb(u8"北京燕华商贸有限公司"));
  header.controls[4]->SetText("KH999");
  Keys({Key::Space});
  header.HeaderCommit();
  EXPECT_EQ(header.failed, 0);
  ASSERT_EQ(Screens().size(), 1u);
  EXPECT_NE(Screens()[0].find(Gb(u8"请加入他所在的库中!")), std::string::npos) << Screens()[0];
  // The number follows the control even when the lookup fails, while name and grade stay those of
  // KH001.
  EXPECT_STREQ(header.clientNumber, "KH999");
  EXPECT_EQ(header.clientName, Gb(u8"北京燕华商贸有限公司"));
  EXPECT_STREQ(header.clientField15, "A");
}

TEST_F(ContractHeaderTest, TheHeaderIsFieldsOneToElevenOfAContractRecord) {
  const char* names[] = {"No", "Date", "Method", "Staff",  "Client", "Name",
                         "F3", "F4",   "F15",    "Signer", "Total",  "Goods"};
  const char* types[] = {"A16", "D", "A10", "A8", "A8", "A32", "A8", "A8", "A1", "A8", "N", "A8"};
  // The twelfth column lies outside the header; its blank at the end shows that HeaderPut stops at
  // field 11.
  ASSERT_EQ(TableCreate("CONTRACT", 12, names, types), 0);
  TableWithBuffer contract;
  ASSERT_EQ(contract.Open("CONTRACT"), 0);
  const RecordHandle buffer = contract.Buffer();

  ContractHeader written;
  std::strcpy(written.number, "XS20261222-01");
  // Only the encoded date is set and dateText is left alone, so field 2 has to come from date.
  ASSERT_EQ(DateEncode(3, 5, 1996, &written.date), 0);
  std::strcpy(written.method, Gb(u8"传真签订").c_str());
  std::strcpy(written.staffName, "0102");
  std::strcpy(written.clientNumber, "KH002");
  std::strcpy(written.clientName, Gb(u8"天津津海百货批发站").c_str());
  std::strcpy(written.clientField3, Gb(u8"华北").c_str());
  std::strcpy(written.clientField4, Gb(u8"零售商").c_str());
  std::strcpy(written.clientField15, "B");
  std::strcpy(written.signer, Gb(u8"李四").c_str());
  written.total = 12345.5;
  // Without clearing, the blank expected in field 12 would depend on what the buffer held before.
  ASSERT_EQ(RecordBufferClear(buffer), 0);
  ASSERT_EQ(written.HeaderPut(buffer), 0);
  // The engine gives dates as month/day/year, so the day that reads 03/05/1996 here is 1996.03.05
  // in dateText.
  const std::vector<std::string> expected = {
      "XS20261222-01", "03/05/1996",   Gb(u8"传真签订"),
      "0102",          "KH002",        Gb(u8"天津津海百货批发站"),
      Gb(u8"华北"),    Gb(u8"零售商"), "B",
      Gb(u8"李四"),    "12345.5",      ""};
  for (uint16_t field = 1; field <= 12; ++field) {
    EXPECT_EQ(TextOf(buffer, field), expected[field - 1]) << "field " << field;
  }

  ContractHeader read;
  std::strcpy(read.number, "kept");
  ASSERT_EQ(read.HeaderGet(buffer), 0);
  // HeaderGet leaves number alone although the record holds XS20261222-01, so a caller has to set
  // it separately.
  EXPECT_STREQ(read.number, "kept");
  EXPECT_STREQ(read.dateText, "1996.03.05");
  EXPECT_EQ(read.date, written.date);
  EXPECT_STREQ(read.method, written.method);
  EXPECT_STREQ(read.staffName, "0102");
  EXPECT_STREQ(read.clientNumber, "KH002");
  EXPECT_STREQ(read.clientName, written.clientName);
  EXPECT_STREQ(read.clientField3, written.clientField3);
  EXPECT_STREQ(read.clientField4, written.clientField4);
  EXPECT_STREQ(read.clientField15, "B");
  EXPECT_STREQ(read.signer, written.signer);
  // 12345.5 has an exact binary form, so comparing without a tolerance holds.
  EXPECT_EQ(read.total, 12345.5);
  EXPECT_EQ(contract.Close(), 0);
}

}  // namespace
}  // namespace qh
