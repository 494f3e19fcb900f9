// The table engine's operations on real table files: engine state, handles,
// navigation, insert and delete, search, typed fields, whole-table
// operations, passwords, DOS paths and damaged files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ParadoxFileTestSupport.h"
#include "TableStoreTestSupport.h"
#include "store/internal/FieldCodec.h"
#include "store/internal/ParadoxFile.h"

namespace qh {
namespace {

namespace fs = std::filesystem;
using test::EngineTest;

// Drives the engine through its public calls and checks both the error codes and the state a call
// leaves behind: which record is current, what the buffer holds and what is on disk. A typical
// test creates a table, opens a table handle with a record buffer, puts fields into the buffer and
// inserts it, then moves the handle and gets records back. Table and buffer handles are separate
// and are closed separately. Closing a table or stopping the engine writes changes, so tests that
// check the file restart the engine first and open the table again.
TEST(EngineState, OperationsNeedTheEngine) {
  // The result is ignored because the engine may or may not be running here; the later call checks
  // the code given when it is stopped.
  EngineExit();
  char text[8];
  int16_t s = 0;
  bool flag = false;
  TableHandle table = 0;
  RecordHandle buffer = 0;
  int32_t count = 0;
  // The calls are wrapped so that they run one at a time in the loop. Several would fail for other
  // reasons in a running engine, such as a table with no fields, so the missing engine has to be
  // reported before the arguments are judged.
  const std::vector<std::function<ErrorCode()>> operations = {
      [&] { return PasswordAdd("x"); },
      [&] { return TableOpen("CONFIG", &table); },
      [&] { return TableClose(1); },
      [&] { return TableExists("CONFIG", &flag); },
      [&] { return TableCreate("X", 0, nullptr, nullptr); },
      [&] { return TableDelete("X"); },
      [&] { return TableEmpty("X"); },
      [&] { return TableCopy("X", "Y"); },
      [&] { return RecordBufferOpen(1, &buffer); },
      [&] { return RecordGet(1, 1); },
      [&] { return RecordFirst(1); },
      [&] { return RecordInsert(1, 1); },
      [&] { return FieldSearch(1, 1, 1, 0); },
      [&] { return TableRecordCount(1, &count); },
      [&] { return FieldGetText(1, 1, sizeof text, text); },
      [&] { return FieldGetShort(1, 1, &s); },
  };
  for (size_t i = 0; i < operations.size(); ++i) {
    EXPECT_EQ(operations[i](), EngineError::NotInitialized) << "operation " << i;
  }
  EXPECT_EQ(EngineExit(), EngineError::NotInitialized);
  EXPECT_EQ(EngineInit(), 0);
  // The refused second start leaves the engine running, so the exit after it still succeeds.
  EXPECT_EQ(EngineInit(), EngineError::AlreadyInitialized);
  EXPECT_EQ(EngineExit(), 0);
}

class TableStoreTest : public EngineTest {
 protected:
  // The contract-line shape: every field type the system uses.
  void CreateLines(const char* path = "LINES") {
    Create(path, {"Number", "Amount", "Price", "Signed", "Count"}, {"A20", "N", "$", "D", "S"});
  }
  // A table of field 1 texts, in the order given.
  void CreateTexts(const char* path, const std::vector<std::string>& texts) {
    Create(path, {"Code", "Seq"}, {"A10", "S"});
    TableHandle table;
    RecordHandle buffer;
    Open(path, &table, &buffer);
    InsertTexts(table, buffer, texts);
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(RecordBufferClose(buffer), 0);
  }
  // Starts the engine again, so that tables are read from their files.
  void Restart() {
    ASSERT_EQ(EngineExit(), 0);
    ASSERT_EQ(EngineInit(), 0);
  }
};

TEST_F(TableStoreTest, WritesEveryFieldTypeAndReadsItBack) {
  CreateLines();
  TableHandle table;
  RecordHandle buffer;
  Open("LINES", &table, &buffer);
  EngineDate date = 0;
  // 29 February needs a leap year, which 1996 is.
  ASSERT_EQ(DateEncode(2, 29, 1996, &date), 0);
  ASSERT_EQ(FieldPutText(buffer, 1, "HT-001销售"), 0);
  // This value and -0.25 are exact in binary, so the values read back can be compared with plain
  // equality.
  ASSERT_EQ(FieldPutNumber(buffer, 2, 1234.5), 0);
  ASSERT_EQ(FieldPutNumber(buffer, 3, -0.25), 0);
  ASSERT_EQ(FieldPutDate(buffer, 4, date), 0);
  ASSERT_EQ(FieldPutShort(buffer, 5, -7), 0);
  ASSERT_EQ(RecordInsert(table, buffer), 0);
  // Without the clear, the second record would carry the first one's number, money, date and
  // short, and the blank check at the end would fail.
  ASSERT_EQ(RecordBufferClear(buffer), 0);
  ASSERT_EQ(FieldPutText(buffer, 1, "HT-002"), 0);
  ASSERT_EQ(RecordInsert(table, buffer), 0);
  ASSERT_EQ(TableClose(table), 0);
  Restart();

  Open("LINES", &table, &buffer);
  int32_t count = 0;
  ASSERT_EQ(TableRecordCount(table, &count), 0);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(RecordGet(table, buffer), 0);  // the first record is current after the open
  char text[32];
  double number = 0;
  EngineDate readDate = 0;
  int16_t s = 0;
  ASSERT_EQ(FieldGetText(buffer, 1, sizeof text, text), 0);
  EXPECT_STREQ(text, "HT-001销售");
  ASSERT_EQ(FieldGetNumber(buffer, 2, &number), 0);
  EXPECT_EQ(number, 1234.5);
  ASSERT_EQ(FieldGetNumber(buffer, 3, &number), 0);
  EXPECT_EQ(number, -0.25);
  ASSERT_EQ(FieldGetDate(buffer, 4, &readDate), 0);
  EXPECT_EQ(readDate, date);
  ASSERT_EQ(FieldGetShort(buffer, 5, &s), 0);
  EXPECT_EQ(s, -7);
  // Non-alpha fields also read as text.
  const std::pair<uint16_t, const char*> texts[] = {
      {2, "1234.5"}, {3, "-0.25"}, {4, "02/29/1996"}, {5, "-7"}};
  for (const auto& [field, expected] : texts) {
    ASSERT_EQ(FieldGetText(buffer, field, sizeof text, text), 0);
    EXPECT_STREQ(text, expected) << field;
  }
  ASSERT_EQ(RecordNext(table), 0);
  ASSERT_EQ(RecordGet(table, buffer), 0);
  bool blank = false;
  ASSERT_EQ(FieldIsBlank(buffer, 2, &blank), 0);
  EXPECT_TRUE(blank);
}

TEST_F(TableStoreTest, BlankValuesOfEveryType) {
  CreateLines();
  TableHandle table;
  RecordHandle buffer;
  Open("LINES", &table, &buffer);
  // Run on a new buffer, a cleared one and one read from disk, so that a blank looks the same
  // wherever it comes from.
  auto expectBlank = [&](const char* when) {
    for (uint16_t field = 1; field <= 5; ++field) {
      bool blank = false;
      ASSERT_EQ(FieldIsBlank(buffer, field, &blank), 0);
      EXPECT_TRUE(blank) << when << " field " << field;
    }
    // Starts as a non-empty string, so an empty result shows that the call really wrote the
    // terminator.
    char text[8] = "x";
    int16_t s = 0;
    EngineDate date = 0;
    double number = 0;
    ASSERT_EQ(FieldGetText(buffer, 1, sizeof text, text), 0);
    EXPECT_STREQ(text, "") << when;
    ASSERT_EQ(FieldGetShort(buffer, 5, &s), 0);
    // The lowest short stands for blank, so it cannot be stored as a value of its own.
    EXPECT_EQ(s, -32768) << when;
    ASSERT_EQ(FieldGetDate(buffer, 4, &date), 0);
    EXPECT_EQ(static_cast<uint32_t>(date), 0x80000000u) << when;
    ASSERT_EQ(FieldGetNumber(buffer, 2, &number), 0);
    // The blank number is eight 0xFF bytes, which is a NaN and unequal even to itself. It is
    // therefore compared byte by byte, or with IsBlankNumber.
    uint8_t bytes[8];
    std::memcpy(bytes, &number, 8);
    for (uint8_t b : bytes) EXPECT_EQ(b, 0xFF) << when;
    EXPECT_TRUE(IsBlankNumber(number));
    for (uint16_t field = 2; field <= 5; ++field) {
      ASSERT_EQ(FieldGetText(buffer, field, sizeof text, text), 0);
      EXPECT_STREQ(text, "") << when << " field " << field;
    }
  };
  expectBlank("fresh buffer");
  // Puts real values in first, so the check after the clear cannot pass merely because the buffer
  // was still new.
  ASSERT_EQ(FieldPutText(buffer, 1, "X"), 0);
  ASSERT_EQ(FieldPutShort(buffer, 5, 3), 0);
  ASSERT_EQ(FieldPutNumber(buffer, 2, 1), 0);
  ASSERT_EQ(RecordBufferClear(buffer), 0);
  expectBlank("cleared buffer");
  // Blank values put explicitly are blank in the table too.
  ASSERT_EQ(FieldPutShort(buffer, 5, kBlankShort), 0);
  ASSERT_EQ(FieldPutDate(buffer, 4, kBlankDate), 0);
  ASSERT_EQ(FieldPutNumber(buffer, 2, BlankNumber()), 0);
  ASSERT_EQ(FieldPutNumber(buffer, 3, BlankNumber()), 0);
  ASSERT_EQ(RecordInsert(table, buffer), 0);
  ASSERT_EQ(TableClose(table), 0);
  Restart();
  Open("LINES", &table, &buffer);
  ASSERT_EQ(RecordGet(table, buffer), 0);
  expectBlank("record read back");
}

TEST_F(TableStoreTest, BadHandlesAndFieldsAreRefused) {
  CreateLines();
  TableHandle table;
  RecordHandle buffer;
  Open("LINES", &table, &buffer);
  TableHandle closedTable;
  RecordHandle closedBuffer;
  // Opened while the first pair is still open, so these handles differ from the live ones; once
  // closed, they stand for stale handles.
  Open("LINES", &closedTable, &closedBuffer);
  ASSERT_EQ(TableClose(closedTable), 0);
  ASSERT_EQ(RecordBufferClose(closedBuffer), 0);
  int32_t count = 0;
  // 0 is never a handle, 65 is one past the 64 table handles, and closedTable was valid until it
  // was closed.
  for (TableHandle bad : {TableHandle{0}, TableHandle{65}, TableHandle{9999}, closedTable}) {
    EXPECT_EQ(TableClose(bad), EngineError::InvalidTableHandle) << bad;
    EXPECT_EQ(RecordFirst(bad), EngineError::InvalidTableHandle) << bad;
    EXPECT_EQ(TableRecordCount(bad, &count), EngineError::InvalidTableHandle) << bad;
    EXPECT_EQ(RecordGet(bad, buffer), EngineError::InvalidTableHandle) << bad;
  }
  char text[8];
  // 129 is one past the 128 record buffers.
  for (RecordHandle bad : {RecordHandle{0}, RecordHandle{129}, closedBuffer}) {
    EXPECT_EQ(RecordBufferClose(bad), EngineError::InvalidRecordHandle) << bad;
    EXPECT_EQ(FieldGetText(bad, 1, sizeof text, text), EngineError::InvalidRecordHandle);
    EXPECT_EQ(RecordInsert(table, bad), EngineError::InvalidRecordHandle);
  }
  // The table has five fields numbered from 1, so 0 and 6 lie just outside on either side.
  for (uint16_t field : {uint16_t{0}, uint16_t{6}}) {
    EXPECT_EQ(FieldGetText(buffer, field, sizeof text, text), EngineError::InvalidFieldHandle);
    EXPECT_EQ(FieldPutShort(buffer, field, 1), EngineError::InvalidFieldHandle);
    EXPECT_EQ(FieldName(table, field, sizeof text, text), EngineError::InvalidFieldHandle);
    EXPECT_EQ(FieldSearch(table, buffer, field, 0), EngineError::InvalidFieldHandle);
  }
  // Access by the wrong type.
  int16_t s;
  double number;
  EngineDate date;
  // Typed calls do not convert: a short is not written to a number field, nor a number to a short
  // field. Text put into a number field is parsed, and "x1" fails there with the same error.
  const std::vector<std::function<ErrorCode()>> wrongType = {
      [&] { return FieldGetShort(buffer, 1, &s); },
      [&] { return FieldPutShort(buffer, 2, 1); },
      [&] { return FieldGetDate(buffer, 5, &date); },
      [&] { return FieldPutDate(buffer, 2, 1); },
      [&] { return FieldGetNumber(buffer, 1, &number); },
      [&] { return FieldGetNumber(buffer, 4, &number); },
      [&] { return FieldPutNumber(buffer, 5, 1); },
      [&] { return FieldPutText(buffer, 2, "x1"); },
  };
  for (size_t i = 0; i < wrongType.size(); ++i) {
    EXPECT_EQ(wrongType[i](), EngineError::TypeMismatch) << "access " << i;
  }
  // Day 1 is 01/01/0001, so 0 is no date; it is not taken as blank either, for which kBlankDate
  // exists.
  EXPECT_EQ(FieldPutDate(buffer, 4, 0), EngineError::InvalidDate);
  // A size of 0 leaves no room even for the terminator.
  EXPECT_EQ(FieldGetText(buffer, 1, 0, text), EngineError::InvalidParameter);
  EXPECT_EQ(TableOpen("LINES", &table, 1), EngineError::InvalidParameter);
}

TEST_F(TableStoreTest, HandlesRunOutLikeTheOldEngine) {
  CreateLines();
  std::vector<TableHandle> tables(64);
  // The limit counts handles, not tables: one table opened 64 times uses them up.
  for (TableHandle& table : tables) ASSERT_EQ(TableOpen("LINES", &table), 0);
  TableHandle extra;
  EXPECT_EQ(TableOpen("LINES", &extra), EngineError::NoTableHandles);
  std::vector<RecordHandle> buffers(128);
  // All 128 buffers hang on one table handle, so that handle sets no lower limit of its own.
  for (RecordHandle& buffer : buffers) ASSERT_EQ(RecordBufferOpen(tables[0], &buffer), 0);
  RecordHandle extraBuffer;
  EXPECT_EQ(RecordBufferOpen(tables[0], &extraBuffer), EngineError::NoRecordHandles);
  // A freed handle is used again.
  ASSERT_EQ(TableClose(tables[5]), 0);
  EXPECT_EQ(TableOpen("LINES", &extra), 0);
  // The other 63 handles are still in use, so the one just closed is the only one that can be
  // given out.
  EXPECT_EQ(extra, tables[5]);
}

TEST_F(TableStoreTest, NavigationStopsAtBothEnds) {
  CreateTexts("CODES", {"A", "B", "C"});
  TableHandle table;
  RecordHandle buffer;
  Open("CODES", &table, &buffer);
  EXPECT_EQ(CurrentText(table, buffer), "A");
  EXPECT_EQ(RecordNext(table), 0);
  EXPECT_EQ(RecordNext(table), 0);
  // A step past the end fails and leaves the last record current, which the next check reads;
  // RecordPrev does the same at the start.
  EXPECT_EQ(RecordNext(table), EngineError::EndOfTable);
  EXPECT_EQ(CurrentText(table, buffer), "C");
  EXPECT_EQ(RecordPrev(table), 0);
  EXPECT_EQ(RecordPrev(table), 0);
  EXPECT_EQ(RecordPrev(table), EngineError::StartOfTable);
  EXPECT_EQ(CurrentNumber(table), 1);
  EXPECT_EQ(RecordGoto(table, 3), 0);
  EXPECT_EQ(CurrentText(table, buffer), "C");
  // Record numbers run from 1 to the record count. A refused move leaves the handle where it was,
  // here on record 3.
  EXPECT_EQ(RecordGoto(table, 0), EngineError::OutOfRange);
  EXPECT_EQ(RecordGoto(table, 4), EngineError::OutOfRange);
  EXPECT_EQ(CurrentNumber(table), 3);
  EXPECT_EQ(RecordFirst(table), 0);
  EXPECT_EQ(CurrentText(table, buffer), "A");
}

TEST_F(TableStoreTest, EmptyTableGivesItsErrors) {
  CreateTexts("CODES", {});
  TableHandle table;
  RecordHandle buffer;
  Open("CODES", &table, &buffer);
  int32_t number = 0;
  // The code depends on the call. Steps report the end or start of the table, so a loop that
  // begins with RecordFirst simply does not run, while calls that need a current record report an
  // empty table.
  EXPECT_EQ(RecordGet(table, buffer), EngineError::EmptyTable);
  EXPECT_EQ(RecordFirst(table), EngineError::EndOfTable);
  EXPECT_EQ(RecordNext(table), EngineError::EndOfTable);
  EXPECT_EQ(RecordPrev(table), EngineError::StartOfTable);
  EXPECT_EQ(RecordGoto(table, 1), EngineError::EmptyTable);
  EXPECT_EQ(RecordNumber(table, &number), EngineError::EmptyTable);
  EXPECT_EQ(RecordDelete(table), EngineError::EmptyTable);
  EXPECT_EQ(RecordUpdate(table, buffer), EngineError::EmptyTable);
  EXPECT_EQ(FieldSearch(table, buffer, 1, 0), EngineError::RecordNotFound);
  // Closest-match mode also finds nothing here, as there is no record to settle on.
  EXPECT_EQ(FieldSearch(table, buffer, 1, 2), EngineError::RecordNotFound);
}

TEST_F(TableStoreTest, InsertAppendsOnAnUnkeyedTableAndMakesTheRecordCurrent) {
  CreateTexts("LINES", {"C", "A"});
  TableHandle table;
  RecordHandle buffer;
  Open("LINES", &table, &buffer);
  // The handle is put on record 1 to show that the insert goes to the end and not to the current
  // place; the new record then becomes current as number 3.
  ASSERT_EQ(RecordFirst(table), 0);
  InsertTexts(table, buffer, {"B"});
  EXPECT_EQ(CurrentNumber(table), 3);
  InsertTexts(table, buffer, {"A"});  // no key: equal texts are fine
  EXPECT_EQ(CurrentNumber(table), 4);
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"C", "A", "B", "A"}));
}

// The record that follows moves into the deleted one's place. Only when the last record goes does
// the handle step back: deleting 4 of A, B, C, D leaves C current.
TEST_F(TableStoreTest, DeleteMakesTheFollowingRecordCurrent) {
  struct Case {
    std::vector<std::string> records;
    int32_t deleted;  // record number
    // Null when the delete leaves no record at all.
    const char* current;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {{"A", "B", "C", "D"}, 1, "B", {"B", "C", "D"}},
      {{"A", "B", "C", "D"}, 2, "C", {"A", "C", "D"}},
      {{"A", "B", "C", "D"}, 4, "C", {"A", "B", "C"}},
      {{"A"}, 1, nullptr, {}},
  };
  for (const Case& c : cases) {
    CreateTexts("LINES", c.records);
    TableHandle table;
    RecordHandle buffer;
    Open("LINES", &table, &buffer);
    ASSERT_EQ(RecordGoto(table, c.deleted), 0);
    ASSERT_EQ(RecordDelete(table), 0);
    if (c.current) {
      // Read before Column, which walks the table and would move the handle.
      EXPECT_EQ(CurrentText(table, buffer), c.current) << "deleting " << c.deleted;
    } else {
      EXPECT_EQ(RecordGet(table, buffer), EngineError::EmptyTable);
    }
    EXPECT_EQ(Column(table, buffer, 1), c.left);
    // Both handles are closed in each round, since the next one creates LINES again and that is
    // refused while the table is open.
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(RecordBufferClose(buffer), 0);
    Restart();
    Open("LINES", &table, &buffer);
    EXPECT_EQ(Column(table, buffer, 1), c.left) << "after reopening";
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(RecordBufferClose(buffer), 0);
  }
}

// The scans that remove every record of a value: a search and a delete
// while the search finds one, and a walk that deletes equal records and
// steps past others.
TEST_F(TableStoreTest, DeletingScansRemoveEveryMatch) {
  CreateTexts("LINES", {"x", "y", "x", "x", "z", "x"});
  TableHandle table;
  RecordHandle buffer;
  Open("LINES", &table, &buffer);
  // The search takes its value from the buffer, which the deletes leave alone, so one put serves
  // the whole loop.
  ASSERT_EQ(FieldPutText(buffer, 1, "x"), 0);
  ASSERT_EQ(RecordFirst(table), 0);
  int deleted = 0;
  // Mode 0 starts at the first record each time, so the place a delete leaves the handle in does
  // not matter. It finds four matches and then fails, which ends the loop.
  while (FieldSearch(table, buffer, 1, 0) == 0) {
    ASSERT_EQ(RecordDelete(table), 0);
    ++deleted;
  }
  EXPECT_EQ(deleted, 4);
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"y", "z"}));
  ASSERT_EQ(TableClose(table), 0);

  CreateTexts("LINES", {"x", "y", "x", "x", "z", "x"});
  Open("LINES", &table, &buffer);
  // Deleting the last record makes the new last one current, which the walk
  // has already passed; its step on then ends the walk.
  for (ErrorCode step = RecordFirst(table); step == 0;) {
    if (CurrentText(table, buffer) != "x") {
      step = RecordNext(table);
      continue;
    }
    ASSERT_EQ(RecordDelete(table), 0);
    int32_t count = 0;
    ASSERT_EQ(TableRecordCount(table, &count), 0);
    // With no records left there is no current text to read, so the walk has to stop here.
    if (count == 0) break;
  }
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"y", "z"}));
}

// The pattern that removes every match with a search for the next one:
// after a delete the record that followed is current and has not been
// looked at, so the next search starts with it. Keyed on Code and Seq, the
// search on Code goes by halving; unkeyed, it scans.
TEST_F(TableStoreTest, NextMatchAfterADeleteStartsWithTheFollowingRecord) {
  // With two key fields, records may share a Code as long as Seq differs, which lets the keyed
  // table hold three x records.
  for (uint16_t keyFields : {0, 2}) {
    Create("LINES", {"Code", "Seq"}, {"A10", "S"}, keyFields);
    TableHandle table;
    RecordHandle buffer;
    Open("LINES", &table, &buffer);
    const std::pair<const char*, int16_t> records[] = {{"x", 1}, {"x", 2}, {"x", 3}, {"y", 1}};
    for (const auto& [code, seq] : records) {
      ASSERT_EQ(FieldPutText(buffer, 1, code), 0);
      ASSERT_EQ(FieldPutShort(buffer, 2, seq), 0);
      ASSERT_EQ(RecordInsert(table, buffer), 0);
    }
    ASSERT_EQ(FieldPutText(buffer, 1, "x"), 0);
    int deleted = 0;
    // The first delete leaves x2 current. Were the next search to start after it, it would find x3
    // and leave x2 behind, and the count would be 2, not 3.
    for (ErrorCode e = FieldSearch(table, buffer, 1, 0); e == 0;
         e = FieldSearch(table, buffer, 1, 1)) {
      ASSERT_EQ(RecordDelete(table), 0);
      ++deleted;
    }
    EXPECT_EQ(deleted, 3) << keyFields << " key fields";
    EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"y"}));
    // Deleting the last record leaves the one before it current, which
    // counts as passed: the next search does not find it again.
    InsertTexts(table, buffer, {"z"});
    ASSERT_EQ(RecordDelete(table), 0);
    ASSERT_EQ(FieldPutText(buffer, 1, "y"), 0);
    // Here y is the current record and does match, yet it is not found: it came before the deleted
    // record, so it is not treated as unseen the way a following record is.
    EXPECT_EQ(FieldSearch(table, buffer, 1, 1), EngineError::RecordNotFound);
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(RecordBufferClose(buffer), 0);
  }
}

// A pass over every match (a first-match search, then next-match searches
// until none is found) learns where the matches end, and the next pass for
// the value stops there: a record made a match after that place, by an
// insert, an update through either handle or a key that moves it, is still
// found, and deletes after it move it no further than the matches.
TEST_F(TableStoreTest, APassFindsMatchesMadeAfterWhereTheLastPassEnded) {
  using Change = std::function<void(TableHandle, RecordHandle, TableHandle, RecordHandle)>;
  // Sets both fields, so nothing left in the buffer from an earlier search or read gets into the
  // new record.
  const auto put = [](TableHandle table, RecordHandle buffer, const char* code, const char* name) {
    ASSERT_EQ(FieldPutText(buffer, 1, code), 0);
    ASSERT_EQ(FieldPutText(buffer, 2, name), 0);
    ASSERT_EQ(RecordInsert(table, buffer), 0);
  };
  // Reads the record first, so a null code keeps the one it has. On a keyed table a new code moves
  // the record to its new place in key order.
  const auto rename = [](TableHandle table, RecordHandle buffer, int32_t number, const char* code,
                         const char* name) {
    ASSERT_EQ(RecordGoto(table, number), 0);
    ASSERT_EQ(RecordGet(table, buffer), 0);
    if (code) {
      ASSERT_EQ(FieldPutText(buffer, 1, code), 0);
    }
    ASSERT_EQ(FieldPutText(buffer, 2, name), 0);
    ASSERT_EQ(RecordUpdate(table, buffer), 0);
  };
  struct Case {
    const char* what;
    uint16_t keyFields;
    Change change;
    // The record numbers that the second pass has to find, in order.
    std::vector<int32_t> after;
  };
  // The table starts as C1 x, C2 y, C3 x, C4 y, C5 y, so the first pass finds 1 and 3 and no
  // matches lie beyond 3. The cases then add, remove or move records around that place.
  const Case cases[] = {
      {"a match put in at the end",
       0,
       [&](TableHandle t, RecordHandle b, TableHandle, RecordHandle) { put(t, b, "C6", "x"); },
       {1, 3, 6}},
      {"the last record made a match",
       0,
       [&](TableHandle t, RecordHandle b, TableHandle, RecordHandle) {
         rename(t, b, 5, nullptr, "x");
       },
       {1, 3, 5}},
      {"a record after the matches made one through the other handle",
       0,
       [&](TableHandle, RecordHandle, TableHandle t, RecordHandle b) {
         // These are the second handle and its buffer, so the searching handle has to learn of a
         // change it did not make itself.
         rename(t, b, 4, nullptr, "x");
       },
       {1, 3, 4}},
      {"a record before them deleted, then a match put in",
       0,
       [&](TableHandle t, RecordHandle b, TableHandle, RecordHandle) {
         // Deleting C2 moves C3 to number 2, and the new C6 becomes number 5, so the remembered
         // end has to move along with the records.
         ASSERT_EQ(RecordGoto(t, 2), 0);
         ASSERT_EQ(RecordDelete(t), 0);
         put(t, b, "C6", "x");
       },
       {1, 2, 5}},
      {"the records after the matches deleted",
       0,
       [&](TableHandle t, RecordHandle, TableHandle, RecordHandle) {
         ASSERT_EQ(RecordGoto(t, 4), 0);
         ASSERT_EQ(RecordDelete(t), 0);
         // The first delete makes C5 current as number 4, so the second needs no move of its own.
         ASSERT_EQ(RecordDelete(t), 0);
       },
       {1, 3}},
      {"a match whose new key moves it to the end",
       1,
       [&](TableHandle t, RecordHandle b, TableHandle, RecordHandle) {
         // C1 becomes C9 and sorts last: C2, C3, C4, C5, C9. The matches are then C3 as number 2
         // and C9 as number 5.
         rename(t, b, 1, "C9", "x");
       },
       {2, 5}},
  };
  for (const Case& c : cases) {
    // Creating the table anew gives each case the same records and no trace of the earlier passes
    // over the old table.
    Create("LINES", {"Code", "Name"}, {"A10", "A10"}, c.keyFields);
    TableHandle table, other;
    RecordHandle buffer, otherBuffer;
    Open("LINES", &table, &buffer);
    Open("LINES", &other, &otherBuffer);
    const std::pair<const char*, const char*> records[] = {
        {"C1", "x"}, {"C2", "y"}, {"C3", "x"}, {"C4", "y"}, {"C5", "y"}};
    for (const auto& [code, name] : records) put(table, buffer, code, name);
    const auto pass = [&] {
      std::vector<int32_t> found;
      // The change may have left another name in the buffer, so the search value is put again for
      // each pass. EXPECT is used because ASSERT cannot return from a lambda that gives a value.
      EXPECT_EQ(FieldPutText(buffer, 2, "x"), 0);
      ErrorCode e = FieldSearch(table, buffer, 2, 0);
      // The limit of ten keeps a search that finds the same record again and again from running
      // forever. The code would then still be 0, and the check after the loop would report it.
      for (; e == 0 && found.size() < 10; e = FieldSearch(table, buffer, 2, 1)) {
        found.push_back(CurrentNumber(table));
      }
      EXPECT_EQ(e, EngineError::RecordNotFound) << c.what;
      return found;
    };
    EXPECT_EQ(pass(), (std::vector<int32_t>{1, 3})) << c.what;
    c.change(table, buffer, other, otherBuffer);
    EXPECT_EQ(pass(), c.after) << c.what;
    for (TableHandle t : {table, other}) ASSERT_EQ(TableClose(t), 0);
    for (RecordHandle b : {buffer, otherBuffer}) ASSERT_EQ(RecordBufferClose(b), 0);
  }
}

TEST_F(TableStoreTest, FieldSearchOnAnUnkeyedTableScansInRecordOrder) {
  CreateTexts("CODES", {"B", "A", "C", "A"});
  TableHandle table;
  RecordHandle buffer;
  Open("CODES", &table, &buffer);
  struct Step {
    const char* value;
    uint16_t mode;
    ErrorCode result;
    int32_t current;
  };
  // The steps depend on each other, as each begins at the record the one before left current. Mode
  // 0 searches from the first record, 1 goes on after the current one, and 2 settles on the
  // closest value when there is no exact match. Mode 2 reports RecordNotFound even when it has
  // moved the handle: for "AB" the smallest value at or after it is B, so record 1 becomes
  // current.
  const Step steps[] = {
      {"A", 0, 0, 2},
      {"A", 1, 0, 4},
      {"A", 1, EngineError::RecordNotFound, 4},  // no further match: nothing moves
      {"C", 0, 0, 3},
      {"A", 1, 0, 4},
      {"AB", 2, EngineError::RecordNotFound, 1},  // closest value: B
      {"A", 2, 0, 2},                             // an exact match, first in record order
      {"0", 2, EngineError::RecordNotFound, 2},   // all values after it: the smallest, A
      {"D", 2, EngineError::RecordNotFound, 2},   // nothing at or after it
      {"Q", 0, EngineError::RecordNotFound, 2},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(FieldPutText(buffer, 1, s.value), 0);
    EXPECT_EQ(FieldSearch(table, buffer, 1, s.mode), s.result) << s.value << " mode " << s.mode;
    EXPECT_EQ(CurrentNumber(table), s.current) << s.value << " mode " << s.mode;
  }
  // The modes end at 2.
  EXPECT_EQ(FieldSearch(table, buffer, 1, 3), EngineError::InvalidParameter);
}

TEST_F(TableStoreTest, FieldSearchOnANumberField) {
  Create("FLAGS", {"Subsystem", "Flags"}, {"S", "A40"});
  TableHandle table;
  RecordHandle buffer;
  Open("FLAGS", &table, &buffer);
  for (int16_t subsystem : {3, 8, 5}) {
    ASSERT_EQ(FieldPutShort(buffer, 1, subsystem), 0);
    // The text is the number times 11, so "88" read back later shows that the search stopped at
    // the record holding 8.
    ASSERT_EQ(FieldPutText(buffer, 2, std::to_string(subsystem * 11).c_str()), 0);
    ASSERT_EQ(RecordInsert(table, buffer), 0);
  }
  // Only the searched field gets a value after this; the blank second field must not keep the
  // record from matching.
  ASSERT_EQ(RecordBufferClear(buffer), 0);
  ASSERT_EQ(FieldPutShort(buffer, 1, 8), 0);
  ASSERT_EQ(FieldSearch(table, buffer, 1, 0), 0);
  ASSERT_EQ(RecordGet(table, buffer), 0);
  char text[41];
  ASSERT_EQ(FieldGetText(buffer, 2, sizeof text, text), 0);
  EXPECT_STREQ(text, "88");
  ASSERT_EQ(FieldPutShort(buffer, 1, 4), 0);
  // Both 8 and 5 come after 4. The smaller value wins although 8 comes first in the table, so the
  // handle moves to record 3.
  EXPECT_EQ(FieldSearch(table, buffer, 1, 2), EngineError::RecordNotFound);
  EXPECT_EQ(CurrentNumber(table), 3);  // 5 is the closest at or after 4
}

TEST_F(TableStoreTest, TextIsCutOnCharacterBoundaries) {
  Create("NAMES", {"Name"}, {"A5"});
  TableHandle table;
  RecordHandle buffer;
  Open("NAMES", &table, &buffer);
  struct Case {
    const char* put;
    const char* stored;
  };
  const Case cases[] = {
      {"中文字", "中文"}, {"ABCDEFG", "ABCDE"}, {"AB中文", "AB中"}, {"中A", "中A"}};
  for (const Case& c : cases) {
    ASSERT_EQ(FieldPutText(buffer, 1, c.put), 0);
    char text[16];
    ASSERT_EQ(FieldGetText(buffer, 1, sizeof text, text), 0);
    EXPECT_STREQ(text, c.stored) << c.put;
  }
  ASSERT_EQ(FieldPutText(buffer, 1, "中文"), 0);
  struct Small {
    uint16_t size;
    const char* text;
  };
  // The size includes the terminator. Size 4 leaves three bytes, room for one whole character and
  // a spare byte; size 2 leaves a single byte, which would be half a character, so the text comes
  // back empty.
  const Small smalls[] = {{5, "中文"}, {4, "中"}, {3, "中"}, {2, ""}, {1, ""}};
  for (const Small& s : smalls) {
    char text[8];
    // Fills the array with a known byte, so that a write at or past the given size shows.
    std::memset(text, 'Z', sizeof text);
    ASSERT_EQ(FieldGetText(buffer, 1, s.size, text), 0);
    EXPECT_STREQ(text, s.text) << s.size;
    EXPECT_EQ(text[s.size], 'Z') << "wrote beyond " << s.size;
  }
  // GB2312 bytes are stored as they are.
  ASSERT_EQ(RecordInsert(table, buffer), 0);
  ASSERT_EQ(TableClose(table), 0);
  Restart();
  Open("NAMES", &table, &buffer);
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"中文"}));
}

TEST_F(TableStoreTest, TextPutIntoOtherFields) {
  CreateLines();
  TableHandle table;
  RecordHandle buffer;
  Open("LINES", &table, &buffer);
  // A leading space is skipped when the number is read.
  ASSERT_EQ(FieldPutText(buffer, 2, " 12.75"), 0);
  ASSERT_EQ(FieldPutText(buffer, 4, "01/01/0001"), 0);
  ASSERT_EQ(FieldPutText(buffer, 5, "300"), 0);
  double number = 0;
  EngineDate date = 0;
  int16_t s = 0;
  ASSERT_EQ(FieldGetNumber(buffer, 2, &number), 0);
  EXPECT_EQ(number, 12.75);
  ASSERT_EQ(FieldGetDate(buffer, 4, &date), 0);
  // Day numbers start at 1 for 01/01/0001.
  EXPECT_EQ(date, 1);
  ASSERT_EQ(FieldGetShort(buffer, 5, &s), 0);
  EXPECT_EQ(s, 300);
  ASSERT_EQ(FieldGetNumber(buffer, 5, &number), 0);  // a short also reads as a number
  EXPECT_EQ(number, 300);
  // April has 30 days, so the text has the right form but names no date.
  EXPECT_EQ(FieldPutText(buffer, 4, "04/31/2000"), EngineError::InvalidDate);
  EXPECT_EQ(FieldPutText(buffer, 5, "ten"), EngineError::TypeMismatch);
  // Empty text makes a short field blank and is not refused as a bad number.
  ASSERT_EQ(FieldPutText(buffer, 5, ""), 0);
  bool blank = false;
  ASSERT_EQ(FieldIsBlank(buffer, 5, &blank), 0);
  EXPECT_TRUE(blank);
}

TEST_F(TableStoreTest, FieldNamesAndTypes) {
  Create("LINES", {"ContractNumberOfTheLine", "Amount", "Price", "Signed", "Count"},
         {"A20", "N", "$", "D", "S"});
  TableHandle table;
  ASSERT_EQ(TableOpen("LINES", &table), 0);
  uint16_t count = 0;
  ASSERT_EQ(FieldCount(table, &count), 0);
  EXPECT_EQ(count, 5);
  const char* types[] = {"A20", "N", "$", "D", "S"};
  for (uint16_t field = 1; field <= 5; ++field) {
    // The longest type text is a letter and three digits, such as A255, plus the terminator.
    char type[5];
    ASSERT_EQ(FieldType(table, field, sizeof type, type), 0);
    EXPECT_STREQ(type, types[field - 1]);
  }
  char name[25];
  ASSERT_EQ(FieldName(table, 1, sizeof name, name), 0);
  EXPECT_STREQ(name, "ContractNumberOfTheLine");
  // A size of 9 leaves eight characters and the terminator: the name is cut, and the call still
  // succeeds.
  ASSERT_EQ(FieldName(table, 1, 9, name), 0);
  EXPECT_STREQ(name, "Contract");
}

TEST_F(TableStoreTest, TableCreateRefusesBadDefinitions) {
  struct Case {
    std::vector<const char*> names;
    std::vector<const char*> types;
    uint16_t keyFields;
    ErrorCode error;
  };
  // Text fields need a width from 1 to 255, and other types take no width. Names must be present,
  // not too long, and differ by more than case. The key cannot have more fields than the table.
  const Case cases[] = {
      {{"A", "B"}, {"A0", "N"}, 0, EngineError::OutOfRange},
      {{"A", "B"}, {"A256", "N"}, 0, EngineError::OutOfRange},
      {{"A", "B"}, {"A10", "X"}, 0, EngineError::InvalidParameter},
      {{"A", "B"}, {"A", "N"}, 0, EngineError::InvalidParameter},
      {{"A", "B"}, {"A10", "NN"}, 0, EngineError::InvalidParameter},
      {{"A", "B"}, {"A1x", "N"}, 0, EngineError::InvalidParameter},
      {{"A", "B"}, {"A10", ""}, 0, EngineError::InvalidParameter},
      {{"Name", "name"}, {"A10", "N"}, 0, EngineError::InvalidFieldName},
      {{"Name", ""}, {"A10", "N"}, 0, EngineError::InvalidFieldName},
      {{"Name", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, {"A10", "N"}, 0, EngineError::InvalidFieldName},
      {{"A", "B"}, {"A10", "N"}, 3, EngineError::InvalidParameter},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TableCreate("BAD", static_cast<uint16_t>(c.names.size()), c.names.data(),
                          c.types.data(), c.keyFields),
              c.error);
    // Starts as true, so the call has to write false itself. A refused definition must leave no
    // table behind.
    bool exists = true;
    ASSERT_EQ(TableExists("BAD", &exists), 0);
    EXPECT_FALSE(exists);
  }
  const char* names[] = {"A"};
  const char* types[] = {"A10"};
  EXPECT_EQ(TableCreate("BAD", 0, names, types), EngineError::InvalidParameter);
  // 200 fields of 255 bytes: no block holds such a record.
  std::vector<std::string> wideNames;
  for (int i = 0; i < 200; ++i) wideNames.push_back("F" + std::to_string(i));
  // The pointers are taken only once wideNames is complete: growing that vector moves its strings
  // and would leave earlier pointers dangling.
  std::vector<const char*> wide, wideTypes(200, "A255");
  for (const std::string& name : wideNames) wide.push_back(name.c_str());
  EXPECT_EQ(TableCreate("BAD", 200, wide.data(), wideTypes.data()), EngineError::InvalidParameter);
  // 120 fields of 255 bytes make a record of 30600 bytes, which is accepted, while 200 make 51000.
  EXPECT_EQ(TableCreate("WIDE", 120, wide.data(), wideTypes.data()), 0);
  EXPECT_EQ(TableCreate("TOOLONGNAME", 1, names, types), EngineError::InvalidTableName);
  // Creating in a directory that does not exist is an error; the directory is not made.
  EXPECT_EQ(TableCreate("NODIR\\BAD", 1, names, types), EngineError::InvalidDirectory);
  const char* lower[] = {"n"};
  EXPECT_EQ(TableCreate("LOWER", 1, names, lower), 0);  // type letters in either case
}

TEST_F(TableStoreTest, TableCreateOverwritesAClosedTable) {
  CreateTexts("CODES", {"A", "B"});
  Create("CODES", {"Number"}, {"N"});
  TableHandle table;
  ASSERT_EQ(TableOpen("CODES", &table), 0);
  // Starts at -1, so the 0 must come from the call and show that the old records are gone.
  int32_t count = -1;
  ASSERT_EQ(TableRecordCount(table, &count), 0);
  EXPECT_EQ(count, 0);
  char type[5];
  ASSERT_EQ(FieldType(table, 1, sizeof type, type), 0);
  EXPECT_STREQ(type, "N");
  const char* names[] = {"A"};
  const char* types[] = {"A10"};
  // The handle opened above still holds the table, so this time the name cannot be reused.
  EXPECT_EQ(TableCreate("CODES", 1, names, types), EngineError::TableIsOpen);
}

// A saved table is copied file by file; one with records removed in place
// is written whole. Either way the copy holds the records and key, and its
// files name the copy.
TEST_F(TableStoreTest, ACopyIsTheTableUnderItsOwnName) {
  Create("CODES", {"Code", "Name"}, {"A4", "A20"}, 1);
  TableHandle table;
  RecordHandle buffer;
  Open("CODES", &table, &buffer);
  std::vector<std::string> codes;
  // Codes run from 1000 to 3999, all four characters long, so text order and number order agree
  // and the list can be compared as it stands.
  for (int i = 0; i < 3000; ++i) codes.push_back(std::to_string(1000 + i));
  for (const std::string& code : codes) {
    ASSERT_EQ(FieldPutText(buffer, 1, code.c_str()), 0);
    ASSERT_EQ(RecordInsert(table, buffer), 0);
  }
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);
  ASSERT_EQ(TableCopy("CODES", "SAVED"), 0);
  Open("CODES", &table, &buffer);
  // The first record is current after an open, so this removes 1000. The close writes the table
  // with that gap in it before the second copy is made.
  ASSERT_EQ(RecordDelete(table), 0);
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);
  ASSERT_EQ(TableCopy("CODES", "DELETED"), 0);

  // The number tells how many leading codes the copy lacks: none for SAVED, one for DELETED.
  for (const auto& [copy, first] : {std::pair{"SAVED", 0}, std::pair{"DELETED", 1}}) {
    Open(copy, &table, &buffer);
    EXPECT_EQ(Column(table, buffer, 1),
              std::vector<std::string>(codes.begin() + first, codes.end()))
        << copy;
    // 2500 lies well inside both copies, so the refusal shows that the copied key still finds its
    // records.
    ASSERT_EQ(FieldPutText(buffer, 1, "2500"), 0);
    EXPECT_EQ(RecordInsert(table, buffer), EngineError::KeyViolation) << copy;
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(RecordBufferClose(buffer), 0);
    for (const char* extension : {".DB", ".PX"}) {
      const std::vector<uint8_t> bytes =
          test::ReadBytes((directory_ / (std::string(copy) + extension)).string());
      const std::string own = std::string(copy) + ".DB";
      // Both the data file and the key file name their table, so a plain copy of the bytes would
      // still name the source.
      EXPECT_NE(std::search(bytes.begin(), bytes.end(), own.begin(), own.end()), bytes.end())
          << copy << extension;
      // The field is called Code and the records hold digits only, so this text can come from
      // nowhere but the old table name.
      const std::string source = "CODES";
      EXPECT_EQ(std::search(bytes.begin(), bytes.end(), source.begin(), source.end()), bytes.end())
          << copy << extension;
    }
  }
}

TEST_F(TableStoreTest, WholeTableOperations) {
  Create("CODES", {"Code", "Name"}, {"A4", "A20"}, 1);
  TableHandle table;
  RecordHandle buffer;
  Open("CODES", &table, &buffer);
  // Put in as B, A; the key stores them as A, B, which the copy is checked against.
  InsertTexts(table, buffer, {"B", "A"});
  // Refused while the table is open.
  EXPECT_EQ(TableEmpty("CODES"), EngineError::TableIsOpen);
  EXPECT_EQ(TableDelete("CODES"), EngineError::TableIsOpen);
  // The missing source is reported, although the target is also open.
  EXPECT_EQ(TableCopy("LINES", "CODES"), EngineError::TableNotFound);
  ASSERT_EQ(TableCopy("CODES", "COPY"), 0);  // the source may be open: its changes are copied
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);

  EXPECT_EQ(TableCopy("CODES", "NODIR\\COPY"), EngineError::InvalidDirectory);
  EXPECT_EQ(TableCopy("NOTHERE", "COPY2"), EngineError::TableNotFound);
  // Copying a table onto itself succeeds and leaves it in place.
  EXPECT_EQ(TableCopy("CODES", "CODES"), 0);

  // The copy has structure, records and key.
  Open("COPY", &table, &buffer);
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(FieldPutText(buffer, 1, "A"), 0);
  EXPECT_EQ(RecordInsert(table, buffer), EngineError::KeyViolation);
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);

  // Emptying keeps fields and key.
  ASSERT_EQ(TableEmpty("COPY"), 0);
  Open("COPY", &table, &buffer);
  int32_t count = -1;
  ASSERT_EQ(TableRecordCount(table, &count), 0);
  EXPECT_EQ(count, 0);
  char type[5];
  ASSERT_EQ(FieldType(table, 2, sizeof type, type), 0);
  EXPECT_STREQ(type, "A20");
  // Put in backwards again, to show that the emptied table still sorts by its key.
  InsertTexts(table, buffer, {"Z", "Y"});
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"Y", "Z"}));
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);

  // Emptying reads the header alone: a table whose blocks are damaged
  // is emptied as well.
  {
    std::fstream file("COPY.DB", std::ios::in | std::ios::out | std::ios::binary);
    uint8_t size[2] = {};
    file.seekg(2);
    file.read(reinterpret_cast<char*>(size), 2);
    // The two bytes at offset 2 give the length of the header, low byte first: 00 08 would mean
    // 0x800, or 2048. The first block starts there, and its first six bytes are overwritten.
    file.seekp(size[0] | size[1] << 8);
    file.write("\xff\xff\xff\xff\xff\xff", 6);
  }
  // After the restart the engine must read the damaged file and cannot use what it kept of the
  // table.
  ASSERT_EQ(EngineExit(), 0);
  ASSERT_EQ(EngineInit(), 0);
  EXPECT_EQ(TableOpen("COPY", &table), EngineError::TableCorrupt);
  ASSERT_EQ(TableEmpty("COPY"), 0);
  Open("COPY", &table, &buffer);
  EXPECT_TRUE(Column(table, buffer, 1).empty());
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);

  // Deleting removes the files of the table.
  EXPECT_TRUE(fs::exists("COPY.DB"));
  EXPECT_TRUE(fs::exists("COPY.PX"));
  EXPECT_FALSE(fs::exists("COPY.LCK"));  // the lock goes with the write
  // Lower case reaches the same table, and the key file goes along with the data file.
  ASSERT_EQ(TableDelete("copy"), 0);
  for (const char* file : {"COPY.DB", "COPY.PX", "COPY.LCK"}) EXPECT_FALSE(fs::exists(file));
  bool exists = true;
  ASSERT_EQ(TableExists("COPY", &exists), 0);
  EXPECT_FALSE(exists);
  EXPECT_EQ(TableOpen("COPY", &table), EngineError::TableNotFound);
  EXPECT_EQ(TableDelete("COPY"), EngineError::TableNotFound);
  EXPECT_EQ(TableEmpty("COPY"), EngineError::TableNotFound);
  // None of the work on COPY touched the table it was copied from.
  ASSERT_EQ(TableExists("CODES", &exists), 0);
  EXPECT_TRUE(exists);
}

TEST_F(TableStoreTest, TableExistsJudgesTheName) {
  bool exists = true;
  EXPECT_EQ(TableExists("BAD NAME", &exists), EngineError::InvalidTableName);
  // A drive that leads nowhere is an error, while a missing directory just means that the table
  // does not exist.
  EXPECT_EQ(TableExists("A:\\BAK0101", &exists), EngineError::InvalidDirectory);
  EXPECT_EQ(TableExists("NODIR\\TABLE", &exists), 0);
  EXPECT_FALSE(exists);
  // The missing output pointer is reported first, although the table does not exist either.
  EXPECT_EQ(TableOpen("NODIR\\TABLE", nullptr), EngineError::InvalidParameter);
  TableHandle table;
  EXPECT_EQ(TableOpen("NODIR\\TABLE", &table), EngineError::TableNotFound);
}

TEST_F(TableStoreTest, TwoHandlesOnOneTableSeeEachOthersChanges) {
  CreateTexts("CODES", {"A", "B", "C", "D"});
  TableHandle first, second;
  RecordHandle firstBuffer, secondBuffer;
  Open("CODES", &first, &firstBuffer);
  Open("CODES", &second, &secondBuffer);
  // The second handle stands on C. Deleting record 1 through the first handle moves C to number 2,
  // and the second handle has to follow its record, not its number.
  ASSERT_EQ(RecordGoto(second, 3), 0);
  ASSERT_EQ(RecordGoto(first, 1), 0);
  ASSERT_EQ(RecordDelete(first), 0);
  EXPECT_EQ(CurrentText(second, secondBuffer), "C");  // still on its record
  EXPECT_EQ(CurrentNumber(second), 2);
  InsertTexts(first, firstBuffer, {"E"});
  int32_t count = 0;
  ASSERT_EQ(TableRecordCount(second, &count), 0);
  EXPECT_EQ(count, 4);
  // Record 2 is now C, where the second handle stands; it must read the new text without being
  // moved.
  ASSERT_EQ(RecordGoto(first, 2), 0);
  ASSERT_EQ(FieldPutText(firstBuffer, 1, "c"), 0);
  ASSERT_EQ(RecordUpdate(first, firstBuffer), 0);
  EXPECT_EQ(CurrentText(second, secondBuffer), "c");
  // Closing one handle writes the changes; the other goes on.
  ASSERT_EQ(TableClose(first), 0);
  EXPECT_EQ(Column(second, secondBuffer, 1), (std::vector<std::string>{"B", "c", "D", "E"}));
  ASSERT_EQ(TableClose(second), 0);
  Restart();
  Open("CODES", &first, &firstBuffer);
  EXPECT_EQ(Column(first, firstBuffer, 1), (std::vector<std::string>{"B", "c", "D", "E"}));
}

// A handle whose record another handle deleted stands on the record that
// followed; it must not overwrite or delete that one in the belief that it
// is its own, until it is moved.
TEST_F(TableStoreTest, AHandleWhoseRecordWasDeletedChangesNothing) {
  // Covers both places a handle can be left in: after 2 there is a record that follows, after 4
  // there is none.
  for (int32_t deleted : {2, 4}) {
    CreateTexts("CODES", {"A", "B", "C", "D"});
    TableHandle first, second;
    RecordHandle firstBuffer, secondBuffer;
    Open("CODES", &first, &firstBuffer);
    Open("CODES", &second, &secondBuffer);
    ASSERT_EQ(RecordGoto(second, deleted), 0);
    ASSERT_EQ(RecordGet(second, secondBuffer), 0);
    ASSERT_EQ(RecordGoto(first, deleted), 0);
    ASSERT_EQ(RecordDelete(first), 0);
    ASSERT_EQ(FieldPutText(secondBuffer, 1, "b"), 0);
    EXPECT_EQ(RecordUpdate(second, secondBuffer), EngineError::RecordNotFound) << deleted;
    EXPECT_EQ(RecordDelete(second), EngineError::RecordNotFound) << deleted;
    const std::vector<std::string> left = deleted == 2 ? std::vector<std::string>{"A", "C", "D"}
                                                       : std::vector<std::string>{"A", "B", "C"};
    // Neither refused call changed the table: the only record missing is the one the first handle
    // deleted.
    EXPECT_EQ(Column(first, firstBuffer, 1), left);
    // Moved onto a record, the handle changes it again.
    ASSERT_EQ(RecordGoto(second, 1), 0);
    ASSERT_EQ(RecordUpdate(second, secondBuffer), 0);
    ASSERT_EQ(RecordGoto(first, 1), 0);
    EXPECT_EQ(CurrentText(first, firstBuffer), "b");
    ASSERT_EQ(TableClose(first), 0);
    ASSERT_EQ(TableClose(second), 0);
    ASSERT_EQ(RecordBufferClose(firstBuffer), 0);
    ASSERT_EQ(RecordBufferClose(secondBuffer), 0);
  }
}

TEST_F(TableStoreTest, ReadingATableDoesNotRewriteIt) {
  CreateTexts("CODES", {"A", "B"});
  struct stat before, after;
  ASSERT_EQ(stat("CODES.DB", &before), 0);
  TableHandle table;
  RecordHandle buffer;
  Open("CODES", &table, &buffer);
  Column(table, buffer, 1);
  // Changes the buffer only; a search value is not a change to the table.
  ASSERT_EQ(FieldPutText(buffer, 1, "A"), 0);
  ASSERT_EQ(FieldSearch(table, buffer, 1, 0), 0);
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(stat("CODES.DB", &after), 0);
  // A new inode would mean the file was replaced by another, and a new time that it was written in
  // place; the test rules out both.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST_F(TableStoreTest, EngineExitWritesTablesStillOpen) {
  CreateTexts("CODES", {"A"});
  TableHandle table;
  RecordHandle buffer;
  Open("CODES", &table, &buffer);
  InsertTexts(table, buffer, {"B"});
  // The table is left open on purpose, so the exit inside the restart has to write B.
  Restart();
  Open("CODES", &table, &buffer);
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"A", "B"}));
}

TEST_F(TableStoreTest, RecordBuffersNeedTheTablesStructure) {
  // ONE and TWO differ in field names only, THREE in the width of the text field. Types and widths
  // decide whether a buffer fits; names do not.
  Create("ONE", {"Code", "Count"}, {"A10", "S"});
  Create("TWO", {"Other", "Names"}, {"A10", "S"});
  Create("THREE", {"Code", "Count"}, {"A12", "S"});
  TableHandle one, two, three;
  RecordHandle oneBuffer, twoBuffer, threeBuffer;
  Open("ONE", &one, &oneBuffer);
  Open("TWO", &two, &twoBuffer);
  Open("THREE", &three, &threeBuffer);
  ASSERT_EQ(FieldPutText(oneBuffer, 1, "K1"), 0);
  ASSERT_EQ(RecordBufferCopy(oneBuffer, twoBuffer), 0);
  ASSERT_EQ(RecordInsert(two, twoBuffer), 0);
  ASSERT_EQ(RecordInsert(two, oneBuffer), 0);  // same structure, other table
  EXPECT_EQ(Column(two, twoBuffer, 1), (std::vector<std::string>{"K1", "K1"}));
  EXPECT_EQ(RecordBufferCopy(oneBuffer, threeBuffer), EngineError::StructureDiffers);
  EXPECT_EQ(RecordInsert(three, oneBuffer), EngineError::StructureDiffers);
  // The check works in both directions: a buffer of another width can neither be inserted nor
  // filled.
  EXPECT_EQ(RecordGet(two, threeBuffer), EngineError::StructureDiffers);
  // A buffer outlives its table's handle.
  ASSERT_EQ(TableClose(one), 0);
  char text[11];
  ASSERT_EQ(FieldGetText(oneBuffer, 1, sizeof text, text), 0);
  EXPECT_STREQ(text, "K1");
  EXPECT_EQ(RecordBufferClose(oneBuffer), 0);
}

TEST_F(TableStoreTest, ProtectedTablesOpenWithTheirPassword) {
  TableImage image = test::MakeImage({{"Code", 'A', 8, 0}, {"Count", 'S', 2, 0}});
  image.password = "Secret12";
  // One zero-filled record of 8 + 2 = 10 bytes. The encoders then write the text at offset 0 and
  // the short at offset 8.
  image.records.assign(image.recordSize, 0);
  EncodeAlpha(image.records.data(), 8, "GB01");
  EncodeShort(image.records.data() + 8, 5);
  // Written with the file layer, since TableCreate takes no password.
  ASSERT_EQ(WriteTableFile((directory_ / "STAFF.DB").string(), image), 0);

  TableHandle table;
  RecordHandle buffer;
  EXPECT_EQ(TableOpen("STAFF", &table), kTablePasswordError);
  EXPECT_EQ(PasswordAdd(""), EngineError::InvalidParameter);
  // Adding a password that fits no table succeeds; whether one fits is found out by the open.
  ASSERT_EQ(PasswordAdd("Other"), 0);
  EXPECT_EQ(TableOpen("STAFF", &table), kTablePasswordError);
  ASSERT_EQ(PasswordAdd("Secret12"), 0);
  Open("STAFF", &table, &buffer);
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"GB01"}));
  InsertTexts(table, buffer, {"GB02"});
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(TableCopy("STAFF", "STAFF2"), 0);
  // Written back and copied, the table stays protected.
  Restart();
  for (const char* name : {"STAFF", "STAFF2"}) {
    EXPECT_EQ(TableOpen(name, &table), kTablePasswordError) << name;
  }
  ASSERT_EQ(PasswordAdd("Secret12"), 0);
  Open("STAFF2", &table, &buffer);
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"GB01", "GB02"}));
}

TEST_F(TableStoreTest, DosPathsReachTheirTables) {
  fs::create_directories("dbf");
  fs::create_directories("drive-c/Data");
  // Leads drive C to a directory below the test's own. DATA in a path finds the directory Data, as
  // names match without regard to case.
  SetDriveMap({{'C', (directory_ / "drive-c").string()}});
  Create("DBF\\MONYRATE", {"Currency"}, {"A10"});
  EXPECT_TRUE(fs::exists("dbf/MONYRATE.DB"));
  Create("C:\\DATA\\SALECNTC", {"Number"}, {"A16"});
  EXPECT_TRUE(fs::exists("drive-c/Data/SALECNTC.DB"));

  TableHandle table;
  RecordHandle buffer;
  Open("Dbf\\monyrate", &table, &buffer);
  InsertTexts(table, buffer, {"USD"});
  ASSERT_EQ(TableClose(table), 0);
  // The extension may be given and does not become part of the table name.
  Open("c:\\data\\salecntc.db", &table, &buffer);
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(TableCopy("DBF\\MONYRATE", "C:\\DATA\\BAK0101"), 0);
  EXPECT_TRUE(fs::exists("drive-c/Data/BAK0101.DB"));

  // A lower-case file of an existing installation keeps its name.
  fs::rename("dbf/MONYRATE.DB", "dbf/monyrate.db");
  Open("DBF\\MONYRATE", &table, &buffer);
  // The write after the rename has to go to the lower-case file. A second file in upper case would
  // split the table in two.
  InsertTexts(table, buffer, {"HKD"});
  ASSERT_EQ(TableClose(table), 0);
  EXPECT_TRUE(fs::exists("dbf/monyrate.db"));
  EXPECT_FALSE(fs::exists("dbf/MONYRATE.DB"));
  // A forward slash separates directories as well as a backslash does.
  Open("dbf/MONYRATE", &table, &buffer);
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"USD", "HKD"}));
}

// Every truncation and many damaged bytes of a real table: the engine
// reports an error or reads whole records, and never crashes.
TEST_F(TableStoreTest, DamagedFilesGiveAnErrorNeverACrash) {
  Create("GOOD", {"Code", "Name", "Amount"}, {"A8", "A30", "N"}, 1);
  TableHandle table;
  RecordHandle buffer;
  Open("GOOD", &table, &buffer);
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(FieldPutText(buffer, 1, std::to_string(100000 + i).c_str()), 0);
    ASSERT_EQ(FieldPutText(buffer, 2, "销售合同"), 0);
    ASSERT_EQ(RecordInsert(table, buffer), 0);
  }
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);
  const std::vector<uint8_t> good = test::ReadBytes("GOOD.DB");

  // Opens the bytes as a table and, if that works, reads through all of it, as damage in a block
  // may only show there. Returns the code of the open, so the caller decides which results are
  // allowed.
  auto tryOpen = [&](const std::vector<uint8_t>& bytes) {
    // Starts the engine again before the file is replaced, so nothing kept from the previous BAD
    // table is used for the new bytes.
    Restart();
    test::WriteBytes("BAD.DB", bytes);
    ErrorCode e = TableOpen("BAD", &table);
    if (e == 0) {
      RecordHandle b;
      EXPECT_EQ(RecordBufferOpen(table, &b), 0);
      char text[256];
      for (ErrorCode step = RecordFirst(table); step == 0; step = RecordNext(table)) {
        EXPECT_EQ(RecordGet(table, b), 0);
        FieldGetText(b, 1, sizeof text, text);
      }
      EXPECT_EQ(TableClose(table), 0);
    }
    return e;
  };
  // Runs from an empty file to one that lacks just its last byte. Each cut has to be noticed by
  // the open itself, before a record is read.
  for (size_t length : {size_t{0}, size_t{1}, size_t{0x57}, size_t{0x58}, size_t{0x800},
                        size_t{0x801}, good.size() / 2, good.size() - 1}) {
    EXPECT_EQ(tryOpen(std::vector<uint8_t>(good.begin(), good.begin() + length)),
              EngineError::TableCorrupt)
        << "cut at " << length;
  }
  // The fixed seed gives the same bytes in each run, so a round that fails can be repeated.
  std::mt19937 random(7);
  std::vector<uint8_t> noise(5000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  EXPECT_EQ(tryOpen(noise), EngineError::TableCorrupt);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes = good;
    for (int flips = 0; flips < 4; ++flips) {
      // Odd rounds aim at the first 0x800 bytes, which random places in the whole file would
      // seldom hit; even rounds may hit anything. Places can repeat, so a round changes at most
      // four bytes.
      const size_t at = round % 2 ? random() % 0x800 : random() % bytes.size();
      bytes[at] = static_cast<uint8_t>(random());
    }
    const ErrorCode e = tryOpen(bytes);
    // Success is allowed, as a changed byte inside a field can leave a readable table with another
    // value. The password error is allowed too, since a damaged file can look like a protected
    // one.
    EXPECT_TRUE(e == 0 || e == EngineError::TableCorrupt || e == kTablePasswordError)
        << "round " << round << ": " << e;
  }
}

}  // namespace
}  // namespace qh
