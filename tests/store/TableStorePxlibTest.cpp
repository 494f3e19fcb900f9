// The engine against pxlib as the other Paradox reader: tables the engine
// writes read back in pxlib with identical field bytes, and tables pxlib
// writes open, change and read back through the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ParadoxFileTestSupport.h"
#include "TableStoreTestSupport.h"

namespace qh {
namespace {

using test::EngineTest;

// Checks the engine's files in both directions with one 42-byte record layout: text at offset 0,
// two numbers at 20 and 28, a date at 36 and a short at 40. One test inserts records through the
// engine and has pxlib read the closed file; the other has pxlib write a file that the engine
// reads and changes before pxlib reads it again. In both, raw sample records pass through pxlib's
// decoders and the engine's typed calls into a record buffer. One side must finish with the file
// before the other opens it.
const std::vector<FieldSpec> kLineFields = {{"Number", 'A', 20, 0},
                                            {"Amount", 'N', 8, 0},
                                            {"Price", '$', 8, 0},
                                            {"Signed", 'D', 4, 0},
                                            {"Count", 'S', 2, 0}};

// Puts the values of a record made with pxlib's encoders into a buffer
// with the engine's typed calls (blank fields stay blank).
void PutDecoded(pxdoc_t* doc, uint8_t* record, RecordHandle buffer) {
  // The callers reuse one buffer, so without the clear a skipped field would keep the value of the
  // record before.
  ASSERT_EQ(RecordBufferClear(buffer), 0);
  char* data = reinterpret_cast<char*>(record);
  char* text = nullptr;
  // pxlib's getters return a positive value only for a field that holds data, so a blank field
  // skips its put. The text is allocated by the document and goes back through the document's own
  // free function.
  if (PX_get_data_alpha(doc, data, 20, &text) > 0) {
    ASSERT_EQ(FieldPutText(buffer, 1, text), 0);
    doc->free(doc, text);
  }
  double number = 0;
  if (PX_get_data_double(doc, data + 20, 8, &number) > 0) {
    ASSERT_EQ(FieldPutNumber(buffer, 2, number), 0);
  }
  if (PX_get_data_double(doc, data + 28, 8, &number) > 0) {
    ASSERT_EQ(FieldPutNumber(buffer, 3, number), 0);
  }
  long date = 0;
  if (PX_get_data_long(doc, data + 36, 4, &date) > 0) {
    ASSERT_EQ(FieldPutDate(buffer, 4, static_cast<EngineDate>(date)), 0);
  }
  short count = 0;
  if (PX_get_data_short(doc, data + 40, 2, &count) > 0) {
    ASSERT_EQ(FieldPutShort(buffer, 5, count), 0);
  }
}

std::vector<const char*> Names(const std::vector<FieldSpec>& fields) {
  std::vector<const char*> names;
  for (const FieldSpec& f : fields) names.push_back(f.name.c_str());
  return names;
}

class PxlibInteropTest : public EngineTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(PxlibInteropTest, EngineTablesReadInPxlibWithIdenticalBytes) {
  const uint16_t keyFields = GetParam();
  TableImage expected = test::MakeImage(kLineFields, keyFields);
  test::FillSampleRecords(expected, 700);
  Create("LINES", Names(kLineFields), {"A20", "N", "$", "D", "S"}, keyFields);
  TableHandle table;
  RecordHandle buffer;
  Open("LINES", &table, &buffer);
  pxdoc_t* doc = test::NewPxlibDocument();
  // Keyed: inserted backwards, stored in key order all the same.
  for (size_t n = 0; n < expected.RecordCount(); ++n) {
    // With 700 records, n = 0 takes record 699 and n = 699 takes record 0; the engine's key order
    // has to undo this for the comparison with the image to hold.
    const size_t i = keyFields ? expected.RecordCount() - 1 - n : n;
    PutDecoded(doc, expected.Record(i), buffer);
    ASSERT_EQ(RecordInsert(table, buffer), 0) << i;
  }
  PX_delete(doc);
  // The close writes the table, so it has to come before pxlib opens the file.
  ASSERT_EQ(TableClose(table), 0);

  const std::string db = (directory_ / "LINES.DB").string();
  const test::PxlibTable read =
      test::ReadWithPxlib(db, keyFields ? (directory_ / "LINES.PX").string() : "");
  test::ExpectPxlibReadsImage(read, expected);
  EXPECT_EQ(read.indexUsed, keyFields > 0);
}

INSTANTIATE_TEST_SUITE_P(KeyedAndUnkeyed, PxlibInteropTest, ::testing::Values(0, 1));

TEST_F(EngineTest, PxlibTablesOpenAndChangeThroughTheEngine) {
  TableImage made = test::MakeImage(kLineFields);
  test::FillSampleRecords(made, 40);
  const std::string db = (directory_ / "MADE.DB").string();
  FILE* file = std::fopen(db.c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  pxdoc_t* doc = test::NewPxlibDocument();
  // The array and the names come from the document's allocator, and the test does not free them
  // itself. The memory is not cleared, so the loop sets the members one by one.
  auto* fields =
      static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t) * kLineFields.size(), ""));
  for (size_t i = 0; i < kLineFields.size(); ++i) {
    fields[i].px_fname = PX_strdup(doc, kLineFields[i].name.c_str());
    fields[i].px_ftype = static_cast<char>(test::PxlibType(kLineFields[i].type));
    fields[i].px_flen = kLineFields[i].size;
    fields[i].px_fdc = 0;
  }
  ASSERT_EQ(
      PX_create_fp(doc, fields, static_cast<int>(kLineFields.size()), file, pxfFileTypNonIndexDB),
      0);
  for (size_t i = 0; i < made.RecordCount(); ++i) {
    ASSERT_GE(PX_put_record(doc, reinterpret_cast<char*>(made.Record(i))), 0);
  }
  // pxlib must be done with the stream before it is closed here, and the engine opens the file
  // only after that.
  PX_close(doc);
  PX_delete(doc);
  std::fclose(file);

  // The engine reads what pxlib wrote; typed values put back give the same bytes.
  TableHandle table;
  RecordHandle buffer, check;
  Open("made", &table, &buffer);
  ASSERT_EQ(RecordBufferOpen(table, &check), 0);
  pxdoc_t* decoder = test::NewPxlibDocument();
  size_t i = 0;
  for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table), ++i) {
    ASSERT_EQ(RecordGet(table, buffer), 0);
    PutDecoded(decoder, made.Record(i), check);
    for (uint16_t field = 1; field <= 5; ++field) {
      char a[64], b[64];
      ASSERT_EQ(FieldGetText(buffer, field, sizeof a, a), 0);
      ASSERT_EQ(FieldGetText(check, field, sizeof b, b), 0);
      EXPECT_STREQ(a, b) << "record " << i << " field " << field;
    }
  }
  // The loop also ends on an error, so the count proves that it got past the last record.
  EXPECT_EQ(i, made.RecordCount());

  // Changes by the engine show in pxlib.
  ASSERT_EQ(RecordGoto(table, 1), 0);
  ASSERT_EQ(RecordGet(table, buffer), 0);
  // Record 1 changes in place and record 2 goes. The buffer, still holding record 1, is then
  // appended with a new text, which gives 40 - 1 + 1 = 40 records.
  ASSERT_EQ(FieldPutShort(buffer, 5, 4321), 0);
  ASSERT_EQ(RecordUpdate(table, buffer), 0);
  ASSERT_EQ(RecordGoto(table, 2), 0);
  ASSERT_EQ(RecordDelete(table), 0);
  ASSERT_EQ(FieldPutText(buffer, 1, "新合同"), 0);
  ASSERT_EQ(RecordInsert(table, buffer), 0);
  ASSERT_EQ(TableClose(table), 0);

  const test::PxlibTable read = test::ReadWithPxlib(db);
  ASSERT_TRUE(read.opened);
  ASSERT_EQ(read.recordCount, 40);
  short count = 0;
  ASSERT_GT(PX_get_data_short(
                decoder, reinterpret_cast<char*>(const_cast<uint8_t*>(read.records.data())) + 40, 2,
                &count),
            0);
  EXPECT_EQ(count, 4321);
  // The third sample record has moved up to index 1, which begins at byte 42.
  EXPECT_EQ(std::memcmp(read.records.data() + 42, made.Record(2), 42), 0);
  // The insert went to the end: index 39 begins at byte 39 * 42 = 1638. The text is shorter than
  // its 20 bytes, so a zero byte ends the string.
  const uint8_t* last = read.records.data() + 39 * 42;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(last)), "新合同");
  PX_delete(decoder);
}

}  // namespace
}  // namespace qh
