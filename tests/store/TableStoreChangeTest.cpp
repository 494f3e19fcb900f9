// Small changes to big tables through the engine, as saving a contract
// makes them: the lines of a contract deleted by repeated first-match
// searches and inserted again, the list record replaced. The tables keep
// their files (the changes go into them in place), read back as changed
// after a restart and in pxlib, and a first-match search still finds
// whatever a change put before the match it found last.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ParadoxFileTestSupport.h"
#include "TableStoreTestSupport.h"

namespace qh {
namespace {

using test::EngineTest;

// Makes small changes through the engine's table calls and checks what a search, a restart and
// pxlib then see. The search cases use two handles on one table: one finds a match, the other
// changes the table, and the first searches again. The contract test makes the same edits to the
// tables and to vectors in memory, then compares the two. Whether a file was changed in place or
// replaced is told by its inode, read after TableClose has written the changes back. Record
// numbers count from 1 in table order, so an insert or delete shifts those behind it.
class TableChangeTest : public EngineTest {
 protected:
  // A file written in place keeps its inode, while one replaced by a new file renamed over it gets
  // another. A missing file gives 0. The path is relative, so the test's directory must be the
  // current one.
  static ino_t Inode(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? st.st_ino : 0;
  }
  // Data read after this comes from the files, not from what the engine held in memory. ASSERT_EQ
  // needs a void function and returns from this helper only, not from the test that called it.
  void Restart() {
    ASSERT_EQ(EngineExit(), 0);
    ASSERT_EQ(EngineInit(), 0);
  }
};

// A first-match search, a change, and the same search again.
struct SearchCase {
  const char* name;
  uint16_t keyFields;  // keyed on Code: the search on Name scans
  // Called with the handle and buffer that filled the table, never with the pair that searches.
  std::function<void(TableHandle, RecordHandle)> change;
  int32_t found;  // the record found after the change, 0 for none
};

// GoogleTest finds this by argument lookup and shows the case's name in messages instead of the
// bytes of the struct.
void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

// The buffer is cleared first, so nothing from an earlier record gets into the new one. An unkeyed
// table takes the record at its end, a keyed one at the place of its code.
void Put(TableHandle table, RecordHandle buffer, const char* code, const char* name) {
  ASSERT_EQ(RecordBufferClear(buffer), 0);
  ASSERT_EQ(FieldPutText(buffer, 1, code), 0);
  ASSERT_EQ(FieldPutText(buffer, 2, name), 0);
  ASSERT_EQ(RecordInsert(table, buffer), 0);
}

// The record is read before the name is put, because RecordUpdate writes the whole buffer: the
// code has to be in it to stay the same.
void Replace(TableHandle table, RecordHandle buffer, int32_t number, const char* name) {
  ASSERT_EQ(RecordGoto(table, number), 0);
  ASSERT_EQ(RecordGet(table, buffer), 0);
  ASSERT_EQ(FieldPutText(buffer, 2, name), 0);
  ASSERT_EQ(RecordUpdate(table, buffer), 0);
}

class SearchAfterChange : public TableChangeTest,
                          public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchAfterChange, FindsTheFirstMatchAsTheTableNowIs) {
  const SearchCase& c = GetParam();
  Create("NAMES", {"Code", "Name"}, {"A4", "A10"}, c.keyFields);
  TableHandle table, other;
  RecordHandle buffer, search;
  Open("NAMES", &table, &buffer);
  // b: a, d: b, f: x, h: c, j: x
  const char* records[][2] = {{"b", "a"}, {"d", "b"}, {"f", "x"}, {"h", "c"}, {"j", "x"}};
  for (const auto& r : records) Put(table, buffer, r[0], r[1]);
  // The second handle has a current record and a buffer of its own, so the change does not move it
  // or overwrite the search value.
  Open("NAMES", &other, &search);
  ASSERT_EQ(FieldPutText(search, 2, "x"), 0);
  // Mode 0 looks for the first match in the table. Its answer, record 3, is what the second search
  // must not simply repeat.
  ASSERT_EQ(FieldSearch(other, search, 2, 0), 0);
  ASSERT_EQ(CurrentNumber(other), 3);

  c.change(table, buffer);
  ASSERT_EQ(FieldPutText(search, 2, "x"), 0);
  // This handle still stands on its old match, yet the search must start from the top: a match now
  // at record 1 counts.
  const ErrorCode e = FieldSearch(other, search, 2, 0);
  if (c.found == 0) {
    EXPECT_EQ(e, EngineError::RecordNotFound);
  } else {
    ASSERT_EQ(e, 0);
    EXPECT_EQ(CurrentNumber(other), c.found);
  }
}

// The expected numbers follow from the five starting records, where x stands at 3 and 5. Cases
// with 0 key fields keep insertion order, those with 1 sort by Code.
INSTANTIATE_TEST_SUITE_P(
    Changes, SearchAfterChange,
    ::testing::Values(
        SearchCase{"AnEarlierRecordUpdated", 0, [](auto t, auto b) { Replace(t, b, 1, "x"); }, 1},
        SearchCase{"AnEarlierRecordDeleted", 0,
                   [](auto t, auto) {
                     // With b gone, f moves up from 3 to 2 and is still the first x.
                     ASSERT_EQ(RecordGoto(t, 1), 0);
                     ASSERT_EQ(RecordDelete(t), 0);
                   },
                   2},
        SearchCase{"TheMatchDeleted", 0,
                   [](auto t, auto) {
                     // With f gone, h becomes 3 and j, the other x, becomes 4.
                     ASSERT_EQ(RecordGoto(t, 3), 0);
                     ASSERT_EQ(RecordDelete(t), 0);
                   },
                   4},
        SearchCase{"TheMatchChanged", 0, [](auto t, auto b) { Replace(t, b, 3, "q"); }, 5},
        SearchCase{"EveryMatchChanged", 0,
                   [](auto t, auto b) {
                     // Both records holding x, 3 and 5, lose it, so the search must fail.
                     Replace(t, b, 3, "q");
                     Replace(t, b, 5, "q");
                   },
                   0},
        SearchCase{"AnotherValueSearchedMeanwhile", 0,
                   [](auto t, auto b) {
                     // The changing handle looks for c, found at record 4, before record 2 becomes
                     // x. A position remembered for one value must not serve for another.
                     ASSERT_EQ(FieldPutText(b, 2, "c"), 0);
                     ASSERT_EQ(FieldSearch(t, b, 2, 0), 0);
                     Replace(t, b, 2, "x");
                   },
                   2},
        SearchCase{"AMatchAppended", 0, [](auto t, auto b) { Put(t, b, "a", "x"); }, 3},
        SearchCase{"AMatchInsertedBefore", 1, [](auto t, auto b) { Put(t, b, "a", "x"); }, 1},
        SearchCase{"AMatchInsertedBetween", 1, [](auto t, auto b) { Put(t, b, "c", "x"); }, 2},
        SearchCase{"AKeyChangedToComeFirst", 1,
                   [](auto t, auto b) {
                     // Code j becomes a, so the record moves from 5 to 1 and its x comes before
                     // f's.
                     ASSERT_EQ(RecordGoto(t, 5), 0);
                     ASSERT_EQ(RecordGet(t, b), 0);
                     ASSERT_EQ(FieldPutText(b, 1, "a"), 0);
                     ASSERT_EQ(RecordUpdate(t, b), 0);
                   },
                   1},
        SearchCase{"AKeyChangedToComeLast", 1,
                   [](auto t, auto b) {
                     // Code f becomes z, so the order is b, d, h, j, z. The x of j, now at 4,
                     // comes before the moved one at 5.
                     ASSERT_EQ(RecordGoto(t, 3), 0);
                     ASSERT_EQ(RecordGet(t, b), 0);
                     ASSERT_EQ(FieldPutText(b, 1, "z"), 0);
                     ASSERT_EQ(RecordUpdate(t, b), 0);
                   },
                   4}),
    [](const auto& info) { return std::string(info.param.name); });

// The contract editor's saves, over and over, against a model of what the
// tables must hold.
TEST_F(TableChangeTest, SavedContractsGoIntoTheTablesFiles) {
  constexpr int kContracts = 300, kLines = 16;
  // LINES has no key, so its order is that of insertion. LIST is keyed on Number.
  Create("LINES", {"Number", "Line", "Goods", "Amount"}, {"A12", "S", "A60", "N"});
  Create("LIST", {"Number", "Client", "Total"}, {"A12", "A40", "N"}, 1);
  // The zero padding makes text order equal number order: 7 gives XS000007, which sorts before
  // XS000010.
  auto number = [](int contract) {
    char text[16];
    std::snprintf(text, sizeof text, "XS%06d", contract);
    return std::string(text);
  };
  std::vector<std::pair<std::string, int>> lines;  // number, line, in table order
  std::vector<std::string> list;                   // in key order
  TableHandle table;
  RecordHandle buffer;
  auto putLine = [&](int contract, int line) {
    ASSERT_EQ(FieldPutText(buffer, 1, number(contract).c_str()), 0);
    ASSERT_EQ(FieldPutShort(buffer, 2, static_cast<int16_t>(line)), 0);
    ASSERT_EQ(FieldPutText(buffer, 3, "彩色电视机 29英寸"), 0);
    ASSERT_EQ(FieldPutNumber(buffer, 4, contract * 100.0 + line), 0);
    ASSERT_EQ(RecordInsert(table, buffer), 0);
    lines.emplace_back(number(contract), line);
  };
  Open("LINES", &table, &buffer);
  for (int contract = 0; contract < kContracts; ++contract) {
    for (int line = 0; line < kLines; ++line) putLine(contract, line);
  }
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);
  Open("LIST", &table, &buffer);
  for (int contract = 0; contract < kContracts; ++contract) {
    ASSERT_EQ(FieldPutText(buffer, 1, number(contract).c_str()), 0);
    ASSERT_EQ(RecordInsert(table, buffer), 0);
    list.push_back(number(contract));
  }
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);

  const ino_t linesFile = Inode("LINES.DB"), listFile = Inode("LIST.DB");
  // A fixed seed gives the same contracts and line counts on each run.
  std::mt19937 random(11);
  int linesRewritten = 0, listRewritten = 0;
  for (int save = 0; save < 40; ++save) {
    const int contract = static_cast<int>(random() % kContracts);
    // From 1 to 20 lines replace the 16 first written, so the table both grows and shrinks over
    // the saves.
    const int newLines = 1 + static_cast<int>(random() % 20);
    const ino_t linesBefore = Inode("LINES.DB"), listBefore = Inode("LIST.DB");
    Open("LINES", &table, &buffer);
    ASSERT_EQ(FieldPutText(buffer, 1, number(contract).c_str()), 0);
    // Each search starts again from the top after the delete before it, until none matches: a
    // contract with 16 lines takes 17 searches. The buffer keeps the number throughout, as
    // RecordDelete does not use it.
    ASSERT_EQ(RecordFirst(table), 0);
    while (FieldSearch(table, buffer, 1, 0) == 0) ASSERT_EQ(RecordDelete(table), 0);
    // The new lines go to the end of the unkeyed table, so the model drops the old ones wherever
    // they are and putLine appends.
    std::erase_if(lines, [&](const auto& l) { return l.first == number(contract); });
    for (int line = 0; line < newLines; ++line) putLine(contract, line);
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(RecordBufferClose(buffer), 0);

    Open("LIST", &table, &buffer);
    ASSERT_EQ(FieldPutText(buffer, 1, number(contract).c_str()), 0);
    ASSERT_EQ(FieldSearch(table, buffer, 1, 0), 0);
    ASSERT_EQ(RecordDelete(table), 0);
    // The number is still in the buffer from the search. The record therefore returns to its old
    // place in key order, and the list model needs no change.
    ASSERT_EQ(FieldPutText(buffer, 2, "北京市启衡商务有限公司"), 0);
    ASSERT_EQ(FieldPutNumber(buffer, 3, save), 0);
    ASSERT_EQ(RecordInsert(table, buffer), 0);
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(RecordBufferClose(buffer), 0);
    // Adds 1 when this save replaced the file. LINES may do so twice in 40 saves, as its record
    // count changes; LIST loses one record and gains one, so it never may.
    linesRewritten += Inode("LINES.DB") != linesBefore;
    listRewritten += Inode("LIST.DB") != listBefore;
  }
  // Nearly every save went into the files as they were.
  EXPECT_LE(linesRewritten, 2);
  EXPECT_EQ(listRewritten, 0);
  EXPECT_EQ(Inode("LIST.DB"), listFile);
  (void)linesFile;

  Restart();
  Open("LINES", &table, &buffer);
  std::vector<std::pair<std::string, int>> stored;
  // Any error ends the loop, not just the end of the table. A read that stops early leaves fewer
  // lines than the model and fails the comparison.
  for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) {
    char text[16];
    int16_t line = 0;
    ASSERT_EQ(RecordGet(table, buffer), 0);
    ASSERT_EQ(FieldGetText(buffer, 1, sizeof text, text), 0);
    ASSERT_EQ(FieldGetShort(buffer, 2, &line), 0);
    stored.emplace_back(text, line);
  }
  EXPECT_TRUE(stored == lines);
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);
  Open("LIST", &table, &buffer);
  EXPECT_EQ(Column(table, buffer, 1), list);
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);

  // pxlib reads the same, the list through its index too.
  const test::PxlibTable linesRead = test::ReadWithPxlib((directory_ / "LINES.DB").string());
  ASSERT_TRUE(linesRead.opened);
  ASSERT_EQ(static_cast<size_t>(linesRead.recordCount), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // A record takes 82 bytes: 12 for the number, 2 for the line, 60 for the goods and 8 for the
    // amount.
    const uint8_t* record = linesRead.records.data() + i * 82;
    // The number has 8 characters in a 12-byte field, so the string ends at the zero bytes that
    // fill it up.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record)), lines[i].first) << i;
    EXPECT_EQ(((record[12] << 8) | record[13]) ^ 0x8000, lines[i].second) << i;
  }
  const test::PxlibTable listRead =
      test::ReadWithPxlib((directory_ / "LIST.DB").string(), (directory_ / "LIST.PX").string());
  ASSERT_TRUE(listRead.opened);
  EXPECT_TRUE(listRead.indexUsed);
  ASSERT_EQ(static_cast<size_t>(listRead.recordCount), list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    // 60 bytes to a record: 12 for the number, 40 for the client and 8 for the total.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(listRead.records.data()) + i * 60),
              list[i]);
  }
}

// A keyed table whose file is not in key order (another program wrote it
// so) is put in order when read; its first change then writes it whole,
// in order, with its index.
TEST_F(TableChangeTest, AKeyedFileOutOfOrderIsWrittenWholeInOrder) {
  TableImage image = test::MakeImage({{"Code", 'A', 10}, {"Amount", 'N', 8}}, 1);
  for (int i = 0; i < 2000; ++i) {
    char code[11] = {};
    // 7919 and 2000 have no common factor, so each code from 000000 to 001999 comes once, out of
    // order: 0, 1919, 1838 and so on.
    std::snprintf(code, sizeof code, "%06d", (i * 7919) % 2000);
    // The array starts zeroed, so the six digits are followed by zeros up to the field's 10 bytes.
    image.records.insert(image.records.end(), code, code + 10);
    image.records.resize(image.records.size() + 8, 0x80);
  }
  ASSERT_EQ(WriteTableFile((directory_ / "CODES.DB").string(), image), 0);
  const ino_t written = Inode("CODES.DB");
  TableHandle table;
  RecordHandle buffer;
  Open("CODES", &table, &buffer);
  std::vector<std::string> codes = Column(table, buffer, 1);
  ASSERT_EQ(codes.size(), 2000u);
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  InsertTexts(table, buffer, {"000100A"});
  ASSERT_EQ(TableClose(table), 0);
  // Another inode shows that the file was replaced, not changed in place.
  EXPECT_NE(Inode("CODES.DB"), written);

  // Codes 000000 to 000100 fill places 0 to 100, and 000100A sorts right after 000100, so it
  // belongs at 101.
  codes.insert(codes.begin() + 101, "000100A");
  const test::PxlibTable read =
      test::ReadWithPxlib((directory_ / "CODES.DB").string(), (directory_ / "CODES.PX").string());
  ASSERT_TRUE(read.indexUsed);
  ASSERT_EQ(static_cast<size_t>(read.recordCount), codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.records.data()) + i * 18), codes[i]);
  }
}

}  // namespace
}  // namespace qh
