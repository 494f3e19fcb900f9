// The scan over an open table: the fields it names read in place as the
// typed field functions read them (blanks included), the records taken put
// into a result whole or as chosen fields, a table changed since it was
// opened scanned as it is now, and the errors of bad handles, fields and
// results.
#include "store/TableScan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "store/TableStoreTestSupport.h"

namespace qh::test {
namespace {

// Name, a full-width alpha, amount, price, signing date, count, and a long
// alpha field after them.
const std::vector<const char*> kNames = {"Name",   "Code",  "Amount", "Price",
                                         "Signed", "Count", "Note"};
// Matched with kNames by position; field numbers start at 1, so Amount is field 3 and Note field
// 7.
const std::vector<const char*> kTypes = {"A12", "A4", "N", "$", "D", "S", "A200"};

// Texts for fields 1 to 6 of one record. Note is left out because Insert gives it the same text in
// every record.
struct Line {
  const char* name;  // "" puts a blank
  const char* code;
  const char* amount;
  const char* price;
  const char* signedOn;
  const char* count;
};

// The rows carry the edge cases: ABCD fills its A4 field completely while XY does not, the second
// row is blank in all six fields, price "0" stands beside a blank price, and two names begin with
// the same two characters.
const Line kLines[] = {
    {"北京机床厂", "ABCD", "1500", "12.5", "03/01/1997", "7"},
    {"", "", "", "", "", ""},
    {"上海", "XY", "-250.75", "0", "12/31/1996", "-3"},
    {"北京", "Z", "0", "", "06/15/1997", ""},
};

// Each test starts with an open WORK table of four records. Scanned and Typed turn the same fields
// into the same text form by two separate ways, so comparing their results checks the scan against
// the typed field functions.
class TableScanTest : public EngineTest {
 protected:
  void SetUp() override {
    // The base fixture has to be set up first, since creating and opening WORK already uses the
    // engine.
    EngineTest::SetUp();
    Create("WORK", kNames, kTypes);
    Open("WORK", &table_, &buffer_);
    for (const Line& line : kLines) Insert(line);
  }
  // Inserts through table_, the handle the scans use; changes by another user of the table are
  // made through a handle of their own.
  void Insert(const Line& line) {
    ASSERT_EQ(RecordBufferClear(buffer_), 0);
    const char* texts[] = {line.name,  line.code,     line.amount,
                           line.price, line.signedOn, line.count};
    for (uint16_t field = 1; field <= 6; ++field) {
      ASSERT_EQ(FieldPutText(buffer_, field, texts[field - 1]), 0) << field;
    }
    ASSERT_EQ(FieldPutText(buffer_, 7, "备注"), 0);
    ASSERT_EQ(RecordInsert(table_, buffer_), 0);
  }
  // Every record as a scan reading `read` of each field sees it, as text.
  std::vector<std::string> Scanned(const std::vector<std::pair<uint16_t, ScanRead>>& fields) {
    TableScan scan(table_);
    // Sized before the loop, because Read stores each slot number straight into its element;
    // slots[i] then belongs to fields[i] during the run.
    std::vector<uint16_t> slots(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(scan.Read(fields[i].first, fields[i].second, &slots[i]), 0);
    }
    std::vector<std::string> seen;
    EXPECT_EQ(scan.Run([&](const ScannedRecord& record) {
      std::string line;
      for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].second == ScanRead::Text) {
          line += std::string(record.Text(slots[i])) + "|";
        } else if (fields[i].second == ScanRead::Number) {
          const double value = record.Number(slots[i]);
          // A blank is spelled out so that it cannot pass for zero: 0 becomes "0.000000|", a blank
          // becomes "blank|".
          line += IsBlankNumber(value) ? std::string("blank|") : std::to_string(value) + "|";
        } else {
          const EngineDate date = record.Date(slots[i]);
          line += date == kBlankDate ? std::string("blank|") : std::to_string(date) + "|";
        }
      }
      seen.push_back(line);
      // False means the record is not taken, so this scan needs no result table and only looks.
      return false;
    }),
              0);
    return seen;
  }
  // The same read through RecordGet and the typed field functions.
  std::vector<std::string> Typed(const std::vector<std::pair<uint16_t, ScanRead>>& fields) {
    std::vector<std::string> seen;
    // Any nonzero code ends the loop, the end of the table as well as a real error; a list cut
    // short by an error then differs from the scanned one.
    for (ErrorCode e = RecordFirst(table_); e == 0; e = RecordNext(table_)) {
      EXPECT_EQ(RecordGet(table_, buffer_), 0);
      std::string line;
      for (const auto& [field, read] : fields) {
        if (read == ScanRead::Text) {
          // Large enough for the longest field, the 200 characters of Note, with its closing NUL.
          char text[256];
          EXPECT_EQ(FieldGetText(buffer_, field, sizeof text, text), 0);
          line += std::string(text) + "|";
        } else if (read == ScanRead::Number) {
          double value = 0;
          EXPECT_EQ(FieldGetNumber(buffer_, field, &value), 0);
          line += IsBlankNumber(value) ? std::string("blank|") : std::to_string(value) + "|";
        } else {
          EngineDate date = 0;
          EXPECT_EQ(FieldGetDate(buffer_, field, &date), 0);
          line += date == kBlankDate ? std::string("blank|") : std::to_string(date) + "|";
        }
      }
      seen.push_back(line);
    }
    return seen;
  }

  TableHandle table_ = 0;
  RecordHandle buffer_ = 0;
};

TEST_F(TableScanTest, ReadsEveryKindOfFieldAsTheTypedFunctionsDoBlanksIncluded) {
  const std::vector<std::pair<uint16_t, ScanRead>> fields = {
      {1, ScanRead::Text}, {2, ScanRead::Text},   {3, ScanRead::Number}, {4, ScanRead::Number},
      {5, ScanRead::Date}, {6, ScanRead::Number}, {7, ScanRead::Text},
  };
  const std::vector<std::string> scanned = Scanned(fields);
  EXPECT_EQ(scanned, Typed(fields));
  ASSERT_EQ(scanned.size(), 4u);
  // Two empty texts give "||", then amount, price, date and count each give "blank|", and only
  // Note has a value.
  EXPECT_EQ(scanned[1], "||blank|blank|blank|blank|备注|") << "a blank record";
  EXPECT_TRUE(scanned[0].starts_with("北京机床厂|ABCD|"))
      << "a full-width alpha field has no NUL and is read to its end";
}

TEST_F(TableScanTest, TakesTheChosenRecordsWholeOrAsChosenFields) {
  Create("WHOLE", kNames, kTypes);
  // The same two types as in WORK but in the opposite order, so a mix-up of source and result
  // fields would show.
  Create("PART", {"Signed", "Name"}, {"D", "A12"});
  TableHandle whole = 0, part = 0;
  ASSERT_EQ(TableOpen("WHOLE", &whole), 0);
  ASSERT_EQ(TableOpen("PART", &part), 0);
  for (TableHandle result : {whole, part}) {
    TableScan scan(table_);
    uint16_t name = 0;
    ASSERT_EQ(scan.Read(1, ScanRead::Text, &name), 0);
    // The list holds field numbers of the scanned table in the order of the result's fields: 5
    // (Signed) goes into field 1 of PART, 1 (Name) into field 2. Without a list the whole record
    // is taken.
    ASSERT_EQ(result == whole ? scan.TakeInto(result) : scan.TakeInto(result, {5, 1}), 0);
    // The predicate's answer decides whether a record is taken. Records 1 and 4 begin with the
    // wanted text, so Taken is 2 for either result.
    ASSERT_EQ(scan.Run([&](const ScannedRecord& record) {
      return record.Text(name).starts_with("北京");
    }),
              0);
    EXPECT_EQ(scan.Taken(), 2);
  }
  RecordHandle wholeBuffer = 0, partBuffer = 0;
  ASSERT_EQ(RecordBufferOpen(whole, &wholeBuffer), 0);
  ASSERT_EQ(RecordBufferOpen(part, &partBuffer), 0);
  EXPECT_EQ(Column(whole, wholeBuffer, 1), (std::vector<std::string>{"北京机床厂", "北京"}));
  EXPECT_EQ(Column(whole, wholeBuffer, 6), (std::vector<std::string>{"7", ""}));
  EXPECT_EQ(Column(whole, wholeBuffer, 7), (std::vector<std::string>{"备注", "备注"}));
  EXPECT_EQ(Column(part, partBuffer, 1), (std::vector<std::string>{"03/01/1997", "06/15/1997"}));
  EXPECT_EQ(Column(part, partBuffer, 2), (std::vector<std::string>{"北京机床厂", "北京"}));
  // Both buffers and tables are closed before PART is opened again below, so that the second look
  // does not go through the handles that did the taking.
  ASSERT_EQ(RecordBufferClose(wholeBuffer), 0);
  ASSERT_EQ(RecordBufferClose(partBuffer), 0);
  ASSERT_EQ(TableClose(whole), 0);
  ASSERT_EQ(TableClose(part), 0);

  // Written back and read afresh, the result holds what was taken.
  TableHandle again = 0;
  RecordHandle againBuffer = 0;
  Open("PART", &again, &againBuffer);
  EXPECT_EQ(Column(again, againBuffer, 2), (std::vector<std::string>{"北京机床厂", "北京"}));
}

TEST_F(TableScanTest, SeesTheTableAsItIsNowAfterChangesThroughAnotherHandle) {
  TableHandle other = 0;
  RecordHandle otherBuffer = 0;
  Open("WORK", &other, &otherBuffer);
  // Record 2 is the blank one. Once it is deleted, the record changed next is still number 1, and
  // the insert through table_ adds a fourth at the end.
  ASSERT_EQ(RecordGoto(other, 2), 0);
  ASSERT_EQ(RecordDelete(other), 0);
  ASSERT_EQ(RecordGoto(other, 1), 0);
  ASSERT_EQ(RecordGet(other, otherBuffer), 0);
  ASSERT_EQ(FieldPutText(otherBuffer, 1, "天津"), 0);
  ASSERT_EQ(RecordUpdate(other, otherBuffer), 0);
  Insert({"广州", "G", "9", "9", "01/02/1997", "1"});

  EXPECT_EQ(Scanned({{1, ScanRead::Text}}),
            (std::vector<std::string>{"天津|", "上海|", "北京|", "广州|"}));

  // Over many blocks, some of them thinned out by deletes.
  for (int i = 0; i < 400; ++i) {
    const std::string number = std::to_string(i);
    Insert({number.c_str(), "N", number.c_str(), "1", "01/02/1997", number.c_str()});
  }
  // Goes from the back to the front, since a delete moves only the records behind it and so leaves
  // the positions still to come unchanged. Positions 300, 297 and so on down to 6 are 99 deletes,
  // leaving 305 of 404 records.
  for (int32_t at = 300; at > 5; at -= 3) {
    ASSERT_EQ(RecordGoto(other, at), 0);
    ASSERT_EQ(RecordDelete(other), 0);
  }
  const std::vector<std::pair<uint16_t, ScanRead>> fields = {
      {1, ScanRead::Text}, {3, ScanRead::Number}, {5, ScanRead::Date}};
  EXPECT_EQ(Scanned(fields), Typed(fields));
  ASSERT_EQ(TableClose(other), 0);
}

TEST_F(TableScanTest, AnEmptyTableHandsNoRecord) {
  Create("EMPTY", kNames, kTypes);
  TableHandle empty = 0;
  ASSERT_EQ(TableOpen("EMPTY", &empty), 0);
  TableScan scan(empty);
  int seen = 0;
  // The predicate would accept whatever it is given, so a count of zero shows that it was never
  // called.
  ASSERT_EQ(scan.Run([&](const ScannedRecord&) { return ++seen > 0; }), 0);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(scan.Taken(), 0);
}

// A sample takes runs of consecutive records from the middle of equal
// shares of the table, in table order, and the whole of a table no larger
// than it.
TEST_F(TableScanTest, ASampleIsSpreadOverTheTable) {
  Create("SERIAL", {"Serial"}, {"N"});
  TableHandle serials = 0;
  RecordHandle serialBuffer = 0;
  Open("SERIAL", &serials, &serialBuffer);
  for (int16_t i = 0; i < 100; ++i) {
    ASSERT_EQ(FieldPutNumber(serialBuffer, 1, i), 0);
    ASSERT_EQ(RecordInsert(serials, serialBuffer), 0);
  }
  // Both ends are included: range(17, 32) is 16 numbers.
  const auto range = [](int from, int to) {
    std::vector<int> serials;
    for (int i = from; i <= to; ++i) serials.push_back(i);
    return serials;
  };
  const auto join = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    size_t count;
    std::vector<int> serials;
  };
  // For 32 of 100 records there are two runs of 16 in shares of 50: (50 - 16) / 2 = 17 gives 17 to
  // 32, and 50 + 17 gives 67 to 82. For 40 the runs are 16, 16 and 8 in shares starting at 0, 33
  // and 66; the last starts at 66 + (34 - 8) / 2 = 79. For 3 there is one run, starting at 97 / 2
  // = 48.
  for (const Case& c :
       {Case{32, join(range(17, 32), range(67, 82))},
        Case{40, join(join(range(8, 23), range(41, 56)), range(79, 86))}, Case{3, range(48, 50)},
        Case{100, range(0, 99)}, Case{500, range(0, 99)}, Case{0, {}}}) {
    TableScan scan(serials);
    uint16_t slot = 0;
    ASSERT_EQ(scan.Read(1, ScanRead::Number, &slot), 0);
    std::vector<int> seen;
    ASSERT_EQ(scan.Sample(c.count,
                          [&](const ScannedRecord& record) {
                            seen.push_back(static_cast<int>(record.Number(slot)));
                          }),
              0);
    EXPECT_EQ(seen, c.serials) << c.count;
  }
  Create("EMPTY", kNames, kTypes);
  TableHandle empty = 0;
  ASSERT_EQ(TableOpen("EMPTY", &empty), 0);
  int looked = 0;
  EXPECT_EQ(TableScan(empty).Sample(5, [&](const ScannedRecord&) { ++looked; }), 0);
  EXPECT_EQ(looked, 0);
  ASSERT_EQ(TableClose(empty), 0);
  // A scan can be constructed on a closed handle; the error comes from the call that needs the
  // table, and the callback is not reached.
  EXPECT_EQ(TableScan(empty).Sample(5, [&](const ScannedRecord&) { ++looked; }),
            EngineError::InvalidTableHandle);
}

TEST_F(TableScanTest, RefusesBadFieldsReadsAndResults) {
  TableScan scan(table_);
  uint16_t slot = 0;
  struct Case {
    uint16_t field;
    ScanRead read;
    ErrorCode error;
  };
  // The table has fields 1 to 7, so 0 and 8 lie just outside. The others ask for a kind of read
  // that does not fit the type: a number as text or date, an alpha or a date as number.
  for (const Case& c : std::vector<Case>{{0, ScanRead::Text, EngineError::InvalidFieldHandle},
                                         {8, ScanRead::Number, EngineError::InvalidFieldHandle},
                                         {3, ScanRead::Text, EngineError::TypeMismatch},
                                         {1, ScanRead::Number, EngineError::TypeMismatch},
                                         {5, ScanRead::Number, EngineError::TypeMismatch},
                                         {3, ScanRead::Date, EngineError::TypeMismatch}}) {
    EXPECT_EQ(scan.Read(c.field, c.read, &slot), c.error) << c.field;
  }

  // The date field matches field 5 of WORK, but the name is two characters shorter than there, so
  // only the width stands in the way of the list {5, 1}.
  Create("OTHER", {"Signed", "Name"}, {"D", "A10"});
  TableHandle other = 0;
  ASSERT_EQ(TableOpen("OTHER", &other), 0);
  EXPECT_EQ(scan.TakeInto(other), EngineError::StructureDiffers) << "not the table's structure";
  EXPECT_EQ(scan.TakeInto(other, {5, 1}), EngineError::StructureDiffers) << "A12 into A10";
  // A list must fill every field of the result: OTHER has two, and this names a source for the
  // first only.
  EXPECT_EQ(scan.TakeInto(other, {5}), EngineError::StructureDiffers) << "fields left over";
  EXPECT_EQ(scan.TakeInto(other, {5, 9}), EngineError::InvalidFieldHandle);
  EXPECT_EQ(scan.TakeInto(table_), EngineError::InvalidParameter) << "into itself";

  ASSERT_EQ(TableClose(other), 0);
  // The same handle that was refused for its structure before is now refused as a handle, since
  // the table behind it is closed.
  EXPECT_EQ(scan.TakeInto(other), EngineError::InvalidTableHandle);
  TableScan closed(other);
  EXPECT_EQ(closed.Read(1, ScanRead::Date, &slot), EngineError::InvalidTableHandle);
  EXPECT_EQ(closed.Run([](const ScannedRecord&) { return true; }), EngineError::InvalidTableHandle);
}

TEST_F(TableScanTest, AFailedInsertEndsTheRunAndKeepsWhatWasTakenBefore) {
  // A keyed result refuses the second record with the same key.
  Create("KEYED", {"Code"}, {"A4"}, 1);
  TableHandle keyed = 0;
  RecordHandle keyedBuffer = 0;
  // Opened with a buffer because the result is read at the end through the same handle that took
  // the records.
  Open("KEYED", &keyed, &keyedBuffer);
  TableScan scan(table_);
  uint16_t code = 0;
  ASSERT_EQ(scan.Read(2, ScanRead::Text, &code), 0);
  ASSERT_EQ(scan.TakeInto(keyed, {2}), 0);
  int asked = 0;
  EXPECT_EQ(scan.Run([&](const ScannedRecord&) {
    ++asked;
    return true;
  }),
            0)
      << "four different codes, the blank one included";
  // The same scan runs again and still takes into KEYED, which now holds all four codes. The first
  // record, ABCD, is already a duplicate, so asked goes from 4 to 5 and the run stops.
  EXPECT_EQ(scan.Run([&](const ScannedRecord&) {
    ++asked;
    return true;
  }),
            EngineError::KeyViolation);
  EXPECT_EQ(asked, 5) << "the second run ends at its first record";
  // The records come back in key order with the blank first, not in the order they were inserted;
  // the failed second run has neither added nor removed any.
  EXPECT_EQ(Column(keyed, keyedBuffer, 1), (std::vector<std::string>{"", "ABCD", "XY", "Z"}));
}

// A scan side by side takes exactly what a scan on one thread takes, in
// table order, on a table large enough to be cut into stretches for
// several threads and on a small one tested on the calling thread alone;
// progress is reported on the calling thread only (how often depends on
// how many stretches that thread tested, which the machine's load decides).
TEST_F(TableScanTest, SideBySideTakesWhatOneThreadTakesInTableOrder) {
  // A multiple of 7, so the serials whose remainder is 3 number exactly 98000 / 7 = 14000, which
  // the check on Taken relies on.
  constexpr int kBigLines = 98000;
  Create("BIG", {"Serial", "Signed"}, {"N", "D"});
  TableHandle big = 0;
  RecordHandle bigBuffer = 0;
  Open("BIG", &big, &bigBuffer);
  for (int i = 0; i < kBigLines; ++i) {
    ASSERT_EQ(FieldPutNumber(bigBuffer, 1, i), 0);
    ASSERT_EQ(FieldPutDate(bigBuffer, 2, static_cast<EngineDate>(700000 + i % 400)), 0);
    ASSERT_EQ(RecordInsert(big, bigBuffer), 0);
  }
  struct Case {
    TableHandle source;
    uint16_t tested;
    uint16_t fields;
  };
  // Each case names the table, the number field the predicate reads and how many fields to compare
  // afterwards: Serial of BIG with both its fields, Amount of WORK with all seven.
  for (const Case& c : {Case{big, 1, 2}, Case{table_, 3, 7}}) {
    Create("ONE", c.source == big ? std::vector<const char*>{"Serial", "Signed"} : kNames,
           c.source == big ? std::vector<const char*>{"N", "D"} : kTypes);
    Create("SIDE", c.source == big ? std::vector<const char*>{"Serial", "Signed"} : kNames,
           c.source == big ? std::vector<const char*>{"N", "D"} : kTypes);
    TableHandle one = 0, side = 0;
    ASSERT_EQ(TableOpen("ONE", &one), 0);
    ASSERT_EQ(TableOpen("SIDE", &side), 0);
    // Blanks are sorted out before the cast to an integer. The cast cuts off decimals and the
    // remainder keeps the sign: 10 passes, while -250.75 becomes -250 with remainder -5 and does
    // not. The lambda holds no state, so several threads can call it at once.
    const auto passes = [](double value) {
      return !IsBlankNumber(value) && static_cast<int64_t>(value) % 7 == 3;
    };

    TableScan alone(c.source);
    uint16_t slot = 0;
    ASSERT_EQ(alone.Read(c.tested, ScanRead::Number, &slot), 0);
    ASSERT_EQ(alone.TakeInto(one), 0);
    ASSERT_EQ(alone.Run([&](const ScannedRecord& record) { return passes(record.Number(slot)); }),
              0);

    TableScan together(c.source);
    // Writes slot anew for the second scan. Both predicates refer to this one variable, which
    // works because the first run is over by now and slot stays unchanged during the second.
    ASSERT_EQ(together.Read(c.tested, ScanRead::Number, &slot), 0);
    ASSERT_EQ(together.TakeInto(side), 0);
    const std::thread::id caller = std::this_thread::get_id();
    // Plain variables without a lock: they rely on the very rule under test, that progress is
    // reported on the calling thread only. The predicate, which may run on other threads, must not
    // touch them.
    int progressCalls = 0;
    bool progressElsewhere = false;
    ASSERT_EQ(together.RunSideBySide(
                  [&](const ScannedRecord& record) { return passes(record.Number(slot)); },
                  [&] {
                    ++progressCalls;
                    progressElsewhere |= std::this_thread::get_id() != caller;
                  }),
              0);
    EXPECT_EQ(together.Taken(), alone.Taken());
    EXPECT_FALSE(progressElsewhere);
    // Only the large table has to report progress; for the small one the number of calls is left
    // open.
    if (c.source == big) {
      EXPECT_EQ(alone.Taken(), kBigLines / 7);
      EXPECT_GE(progressCalls, 1);
    }

    RecordHandle oneBuffer = 0, sideBuffer = 0;
    ASSERT_EQ(RecordBufferOpen(one, &oneBuffer), 0);
    ASSERT_EQ(RecordBufferOpen(side, &sideBuffer), 0);
    // Compares whole columns, so a record out of order fails the test just like a missing one.
    for (uint16_t field = 1; field <= c.fields; ++field) {
      EXPECT_EQ(Column(side, sideBuffer, field), Column(one, oneBuffer, field)) << field;
    }
    ASSERT_EQ(RecordBufferClose(oneBuffer), 0);
    ASSERT_EQ(RecordBufferClose(sideBuffer), 0);
    ASSERT_EQ(TableClose(one), 0);
    ASSERT_EQ(TableClose(side), 0);
    // The next case creates ONE and SIDE again with other fields, so both are deleted, after their
    // buffers and handles are closed.
    ASSERT_EQ(TableDelete("ONE"), 0);
    ASSERT_EQ(TableDelete("SIDE"), 0);
  }
  ASSERT_EQ(RecordBufferClose(bigBuffer), 0);
  ASSERT_EQ(TableClose(big), 0);
}

}  // namespace
}  // namespace qh::test
