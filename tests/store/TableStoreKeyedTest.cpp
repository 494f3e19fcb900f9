// Keyed tables: key order on insert and update, the refusal of duplicate
// keys, closest-record search, and files that other Paradox readers take
// for a valid keyed table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ParadoxFileTestSupport.h"
#include "TableStoreTestSupport.h"

namespace qh {
namespace {

using test::EngineTest;

// Checks that a table with key fields keeps its records in key order through inserts, updates,
// deletes and a restart, refuses a key it already holds, and reads as a valid indexed table in
// pxlib. The tests put values in the fixture's one buffer, call the engine, then look at the
// result code, the current record and the codes in table order. A record's number is its place in
// that order, counted from 1, so it changes as others come and go. The pxlib test closes the table
// first, because it reads the files themselves.
class KeyedTableTest : public EngineTest {
 protected:
  // Code (key) and name, filled with the given codes in the given order.
  void CreateCodes(const std::vector<std::string>& codes) {
    Create("CODES", {"Code", "Name"}, {"A8", "A20"}, 1);
    Open("CODES", &table_, &buffer_);
    InsertTexts(table_, buffer_, codes);
  }
  // Stopping the engine makes the next reads come from the files. Both members hold new handles
  // afterwards.
  void Reopen() {
    ASSERT_EQ(TableClose(table_), 0);
    ASSERT_EQ(EngineExit(), 0);
    ASSERT_EQ(EngineInit(), 0);
    Open("CODES", &table_, &buffer_);
  }
  std::vector<std::string> Codes() { return Column(table_, buffer_, 1); }

  TableHandle table_ = 0;
  RecordHandle buffer_ = 0;
};

TEST_F(KeyedTableTest, InsertsInRandomOrderKeepKeyOrder) {
  std::vector<std::string> codes;
  for (int i = 0; i < 500; ++i) {
    char code[9];
    // 7 and 1000 have no common factor, so the 500 codes are all different. They wrap around: i =
    // 143 gives K0001.
    std::snprintf(code, sizeof code, "K%04d", i * 7 % 1000);
    codes.emplace_back(code);
  }
  std::vector<std::string> shuffled = codes;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
  Create("CODES", {"Code", "Name"}, {"A8", "A20"}, 1);
  Open("CODES", &table_, &buffer_);
  // One insert at a time, so the current record can be checked after each, wherever in the order
  // the code landed.
  for (const std::string& code : shuffled) {
    InsertTexts(table_, buffer_, {code});
    ASSERT_EQ(CurrentText(table_, buffer_), code) << "the new record is current";
  }
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(Codes(), codes);
  Reopen();
  EXPECT_EQ(Codes(), codes);
}

TEST_F(KeyedTableTest, DuplicateKeysAreRefused) {
  CreateCodes({"B", "A", "C"});
  // Standing on A, not on the B that clashes, makes any move by the refused insert visible.
  ASSERT_EQ(RecordGoto(table_, 1), 0);
  ASSERT_EQ(FieldPutText(buffer_, 1, "B"), 0);
  ASSERT_EQ(FieldPutText(buffer_, 2, "another B"), 0);
  EXPECT_EQ(RecordInsert(table_, buffer_), EngineError::KeyViolation);
  EXPECT_EQ(CurrentNumber(table_), 1);  // a refused insert moves nothing
  int32_t count = 0;
  ASSERT_EQ(TableRecordCount(table_, &count), 0);
  EXPECT_EQ(count, 3);
  // Keys compare exactly: a small letter makes another key.
  ASSERT_EQ(FieldPutText(buffer_, 1, "b"), 0);
  EXPECT_EQ(RecordInsert(table_, buffer_), 0);
  // The small b sorts after C because keys compare by character code, where capitals come first.
  EXPECT_EQ(Codes(), (std::vector<std::string>{"A", "B", "C", "b"}));
}

TEST_F(KeyedTableTest, EveryKeyFieldOrdersTheRecords) {
  Create("LINES", {"Contract", "Line", "Goods"}, {"A8", "S", "A10"}, 2);
  Open("LINES", &table_, &buffer_);
  // The line numbers show that the second key field is ordered as a signed number: as text, 10
  // would come before 2, and -3 has to come before 5.
  const std::pair<const char*, int16_t> keys[] = {
      {"B", 2}, {"A", 5}, {"B", 1}, {"A", -3}, {"B", 10}};
  for (const auto& [contract, line] : keys) {
    ASSERT_EQ(FieldPutText(buffer_, 1, contract), 0);
    ASSERT_EQ(FieldPutShort(buffer_, 2, line), 0);
    ASSERT_EQ(RecordInsert(table_, buffer_), 0);
  }
  // Only both fields together make a duplicate. A with -3 and A with 5 were both accepted, a
  // second A with 5 is not.
  ASSERT_EQ(FieldPutText(buffer_, 1, "A"), 0);
  ASSERT_EQ(FieldPutShort(buffer_, 2, 5), 0);
  EXPECT_EQ(RecordInsert(table_, buffer_), EngineError::KeyViolation);
  std::vector<std::string> order;
  for (ErrorCode e = RecordFirst(table_); e == 0; e = RecordNext(table_)) {
    char text[9];
    int16_t line = 0;
    ASSERT_EQ(RecordGet(table_, buffer_), 0);
    ASSERT_EQ(FieldGetText(buffer_, 1, sizeof text, text), 0);
    ASSERT_EQ(FieldGetShort(buffer_, 2, &line), 0);
    order.push_back(std::string(text) + std::to_string(line));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"A-3", "A5", "B1", "B2", "B10"}));

  // Field 1 alone: the first, then the next records of one contract.
  ASSERT_EQ(FieldPutText(buffer_, 1, "B"), 0);
  ASSERT_EQ(FieldSearch(table_, buffer_, 1, 0), 0);
  EXPECT_EQ(CurrentNumber(table_), 3);
  ASSERT_EQ(FieldSearch(table_, buffer_, 1, 1), 0);
  EXPECT_EQ(CurrentNumber(table_), 4);
  ASSERT_EQ(FieldSearch(table_, buffer_, 1, 1), 0);
  EXPECT_EQ(CurrentNumber(table_), 5);
  EXPECT_EQ(FieldSearch(table_, buffer_, 1, 1), EngineError::RecordNotFound);
  // A field that is not the first: a scan in record order.
  ASSERT_EQ(FieldPutShort(buffer_, 2, 1), 0);
  // Mode 0 goes back to the top, though the table stood at 5, and passes A-3 and A5 before B1
  // matches.
  ASSERT_EQ(FieldSearch(table_, buffer_, 2, 0), 0);
  EXPECT_EQ(CurrentNumber(table_), 3);
}

TEST_F(KeyedTableTest, UpdateMovesARecordWhoseKeyChanged) {
  CreateCodes({"10", "20", "30", "40"});
  ASSERT_EQ(RecordGoto(table_, 2), 0);
  ASSERT_EQ(RecordGet(table_, buffer_), 0);
  // The name is a mark on this record, looked for again at the end to show that the other fields
  // move with the key.
  ASSERT_EQ(FieldPutText(buffer_, 2, "second"), 0);
  ASSERT_EQ(RecordUpdate(table_, buffer_), 0);  // same key: in place
  EXPECT_EQ(CurrentNumber(table_), 2);
  // 20 becomes 35: 30 moves up to 2 and the changed record takes 3, where it stays current.
  ASSERT_EQ(FieldPutText(buffer_, 1, "35"), 0);
  ASSERT_EQ(RecordUpdate(table_, buffer_), 0);
  EXPECT_EQ(CurrentNumber(table_), 3);
  EXPECT_EQ(CurrentText(table_, buffer_), "35");
  EXPECT_EQ(Codes(), (std::vector<std::string>{"10", "30", "35", "40"}));
  ASSERT_EQ(RecordGoto(table_, 1), 0);
  ASSERT_EQ(RecordGet(table_, buffer_), 0);
  ASSERT_EQ(FieldPutText(buffer_, 1, "40"), 0);
  // 40 belongs to another record, so the update is refused. Record 1 must still be current and
  // unchanged, because the next update relies on it.
  EXPECT_EQ(RecordUpdate(table_, buffer_), EngineError::KeyViolation);
  ASSERT_EQ(FieldPutText(buffer_, 1, "05"), 0);
  ASSERT_EQ(RecordUpdate(table_, buffer_), 0);
  EXPECT_EQ(CurrentNumber(table_), 1);
  ASSERT_EQ(RecordGoto(table_, 1), 0);
  // The lowest key, 05, becomes the highest, so the record goes from 1 to 4 and the other three
  // move up.
  ASSERT_EQ(FieldPutText(buffer_, 1, "99"), 0);
  ASSERT_EQ(RecordUpdate(table_, buffer_), 0);
  EXPECT_EQ(CurrentNumber(table_), 4);
  Reopen();
  EXPECT_EQ(Codes(), (std::vector<std::string>{"30", "35", "40", "99"}));
  // Record 2 is now 35, the former 20 that was given the name.
  ASSERT_EQ(RecordGoto(table_, 2), 0);
  ASSERT_EQ(RecordGet(table_, buffer_), 0);
  char name[21];
  ASSERT_EQ(FieldGetText(buffer_, 2, sizeof name, name), 0);
  EXPECT_STREQ(name, "second");
}

// The pick list's incremental search: closest record in key order, 89 when
// it is not an exact match.
TEST_F(KeyedTableTest, ClosestSearchFollowsKeyOrder) {
  CreateCodes({"200", "115", "101", "102"});
  struct Case {
    const char* value;
    ErrorCode result;
    const char* current;
  };
  // The sorted codes are 101, 102, 115, 200. A value without an exact match moves to the first
  // code above it: 11 sorts before 115, so it lands there.
  const Case cases[] = {
      {"0", EngineError::RecordNotFound, "101"},  // before the first key
      {"1", EngineError::RecordNotFound, "101"},
      {"101", 0, "101"},
      {"11", EngineError::RecordNotFound, "115"},  // between keys
      {"103", EngineError::RecordNotFound, "115"},
      {"2", EngineError::RecordNotFound, "200"},
      {"200", 0, "200"},
      {"3", EngineError::RecordNotFound, "200"},  // after the last: nothing moves
      {"", EngineError::RecordNotFound, "101"},   // blank sorts first
  };
  for (const Case& c : cases) {
    // Starting from 200 makes a move to another code visible, and shows for 3 that the search left
    // the table where it was.
    ASSERT_EQ(RecordGoto(table_, 4), 0);
    ASSERT_EQ(FieldPutText(buffer_, 1, c.value), 0);
    EXPECT_EQ(FieldSearch(table_, buffer_, 1, 2), c.result) << c.value;
    EXPECT_EQ(CurrentText(table_, buffer_), c.current) << c.value;
  }
  // Mode 0 accepts an exact match only. 103 fails and the table stays at 102, where mode 2 would
  // have moved on to 115.
  ASSERT_EQ(FieldPutText(buffer_, 1, "102"), 0);
  EXPECT_EQ(FieldSearch(table_, buffer_, 1, 0), 0);
  EXPECT_EQ(CurrentNumber(table_), 2);
  ASSERT_EQ(FieldPutText(buffer_, 1, "103"), 0);
  EXPECT_EQ(FieldSearch(table_, buffer_, 1, 0), EngineError::RecordNotFound);
  EXPECT_EQ(CurrentNumber(table_), 2);
}

TEST_F(KeyedTableTest, DeleteInKeyOrder) {
  CreateCodes({"C", "A", "B"});
  ASSERT_EQ(FieldPutText(buffer_, 1, "B"), 0);
  ASSERT_EQ(FieldSearch(table_, buffer_, 1, 0), 0);
  ASSERT_EQ(RecordDelete(table_), 0);
  // The record after the deleted one becomes current: C takes number 2 from B.
  EXPECT_EQ(CurrentText(table_, buffer_), "C");
  InsertTexts(table_, buffer_, {"B2"});
  Reopen();
  EXPECT_EQ(Codes(), (std::vector<std::string>{"A", "B2", "C"}));
}

// What another reader sees: a keyed table with its primary index, the
// records in key order.
TEST_F(KeyedTableTest, OtherReadersSeeAValidKeyedTable) {
  std::vector<std::string> codes;
  // Inserted from highest to lowest, so each new record belongs in front of those before it. The
  // codes run from 100000 to 112987, all six digits long, so text order is number order.
  for (int i = 999; i >= 0; --i) codes.push_back(std::to_string(100000 + i * 13));
  CreateCodes(codes);
  ASSERT_EQ(TableClose(table_), 0);
  std::sort(codes.begin(), codes.end());

  // Both pxlib documents share this counter, which must still be 0 at the end.
  int errors = 0;
  pxdoc_t* doc = test::NewPxlibDocument(&errors);
  pxdoc_t* index = test::NewPxlibDocument(&errors);
  ASSERT_EQ(PX_open_file(doc, (directory_ / "CODES.DB").c_str()), 0);
  ASSERT_EQ(PX_open_file(index, (directory_ / "CODES.PX").c_str()), 0);
  EXPECT_EQ(doc->px_head->px_filetype, pxfFileTypIndexDB);
  EXPECT_EQ(doc->px_head->px_primarykeyfields, 1);
  EXPECT_EQ(index->px_head->px_filetype, pxfFileTypPrimIndex);
  ASSERT_EQ(PX_read_primary_index(index), 0);
  // Once the index is attached, pxlib finds the records through it, so the loop below checks the
  // index as well as the table.
  ASSERT_EQ(PX_add_primary_index(doc, index), 0);
  ASSERT_EQ(PX_get_num_records(doc), 1000);
  std::vector<char> record(PX_get_recordsize(doc));
  for (int i = 0; i < 1000; ++i) {
    ASSERT_NE(PX_get_record(doc, i, record.data()), nullptr);
    char* value = nullptr;
    // The code is the first field, so its 8 bytes start the record. A result above 0 means a value
    // that is not blank.
    ASSERT_GT(PX_get_data_alpha(doc, record.data(), 8, &value), 0);
    EXPECT_EQ(value, codes[static_cast<size_t>(i)]) << i;
    // pxlib allocated the string through the document, so it is released through the document's
    // own free function.
    doc->free(doc, value);
  }
  PX_close(doc);
  PX_delete(doc);
  PX_delete(index);
  EXPECT_EQ(errors, 0);
}

}  // namespace
}  // namespace qh
