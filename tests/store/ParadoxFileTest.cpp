// Table files: what we write reads back identically through plain pxlib
// calls and through our reader, what pxlib writes opens here, protected
// tables open only with their password, damaged files give error 6, a
// table too big for the format gives 128, and write failures leave the old
// files as they were.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>

#include "store/ParadoxFileTestSupport.h"
#include "store/internal/ParadoxCrypt.h"
#include "store/internal/ParadoxFile.h"

extern "C" {
// pxlib's own checksum and scrambling, to hold ours against.
long px_passwd_checksum(const char* password);
// Declared by hand, so the linker checks neither the argument order nor the types: both must match
// pxlib's own definition. It reads one buffer and writes another, and takes checksum, size, block
// number, while ParadoxEncryptBlock works in place and takes size, checksum, block number.
void px_encrypt_db_block(unsigned char* src, unsigned char* dest, unsigned long encryption,
                         unsigned long blocksize, unsigned long blockno);
}

namespace qh::test {
namespace {

// The sizes add up to a 315-byte record. After the 6-byte block header that makes 6 records to a 2
// KiB block (2042 / 315) and 12 to a 4 KiB block. The last field has the largest alpha size; 256
// is refused as an invalid image.
const std::vector<FieldSpec> kEveryType = {
    {"合同编号", 'A', 12}, {"Amount", 'N', 8}, {"Price", '$', 8},  {"Signed", 'D', 4},
    {"Count", 'S', 2},     {"Big", 'L', 4},    {"Serial", 'I', 4}, {"Done", 'B', 1},
    {"At", 'T', 4},        {"Stamp", '@', 8},  {"Raw", 'Y', 5},    {"备注说明", 'A', 255}};

// A 32-byte record: 63 to a 2 KiB block, 31 to a 1 KiB block.
const std::vector<FieldSpec> kContract = {
    {"Name", 'A', 10}, {"Amount", 'N', 8}, {"Day", 'D', 4}, {"Cnt", 'S', 2}, {"Money", '$', 8}};

// Holds a pointer to one of the field lists above, which live as long as the program, so the cases
// stay cheap to copy.
struct RoundTripCase {
  const char* name;
  const std::vector<FieldSpec>* fields;
  uint16_t keyFields;
  size_t records;
  // Both the size asked for and the size expected on reading back, so a case must not hold so many
  // records that the writer has to choose larger blocks.
  uint16_t blockKiB;
  uint8_t version;
  const char* password;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type; without it a failure would show the case as raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.name;
}

class TableRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// One written file is read up to three ways: by pxlib record after record, by pxlib through the
// index if there are keys, and by our reader. A mistake shared by our writer and our reader would
// still show up in pxlib.
TEST_P(TableRoundTrip, ReadsBackIdenticallyThroughPxlibAndOurReader) {
  const RoundTripCase& c = GetParam();
  TableDir dir;
  TableImage image = MakeImage(*c.fields, c.keyFields);
  // Despite its name this member is the block size in KiB that the writer is asked for.
  image.maxTableSizeKiB = c.blockKiB;
  image.fileVersion = c.version;
  image.password = c.password;
  FillSampleRecords(image, c.records);
  const std::string db = dir.File("SALECNTC.DB");
  ASSERT_EQ(WriteTableFile(db, image), 0);

  const std::string index = dir.File("SALECNTC.PX");
  // Checks both directions: a keyed table must have its index, and an unkeyed one must not get
  // one.
  EXPECT_EQ(std::filesystem::exists(index), c.keyFields > 0);
  ExpectPxlibReadsImage(ReadWithPxlib(db), image);
  if (c.keyFields) {
    PxlibTable viaIndex = ReadWithPxlib(db, index);
    // Without this check the records could match although pxlib had ignored the index and read the
    // blocks directly.
    EXPECT_TRUE(viaIndex.indexUsed);
    ExpectPxlibReadsImage(viaIndex, image);
  }

  TableImage back;
  // The first password fits none of the cases, so the reader has to go on to the next in the list
  // and must not fail on a wrong one.
  ASSERT_EQ(ReadTableFile(db, {"other", c.password}, back), 0);
  ExpectSameTable(back, image);
  EXPECT_EQ(back.maxTableSizeKiB, c.blockKiB);
}

// The record counts sit at block limits: 63 records of 32 bytes take 2016 bytes and with the
// 6-byte block header fit into 2048, while the 64th opens a second block. The lambda turns each
// name into part of the test's name, so names must be unique and made of plain letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tables, TableRoundTrip,
    ::testing::Values(RoundTripCase{"EveryTypeEmpty", &kEveryType, 0, 0, 2, 0x0C, ""},
                      RoundTripCase{"EveryTypeOneRecord", &kEveryType, 0, 1, 2, 0x0C, ""},
                      RoundTripCase{"EveryTypeManyBlocks", &kEveryType, 0, 700, 4, 0x0C, ""},
                      // 16 MiB of blocks, read in pieces side by side.
                      RoundTripCase{"ReadInPieces", &kEveryType, 0, 50000, 2, 0x0C, ""},
                      RoundTripCase{"OneBlockExactlyFull", &kContract, 0, 63, 2, 0x0C, ""},
                      RoundTripCase{"OneRecordOverABlock", &kContract, 0, 64, 2, 0x0C, ""},
                      RoundTripCase{"SmallBlocks", &kContract, 0, 5000, 1, 0x0C, ""},
                      RoundTripCase{"LargestBlocks", &kContract, 0, 3000, 32, 0x0C, ""},
                      RoundTripCase{"KeyedEmpty", &kContract, 1, 0, 2, 0x0C, ""},
                      RoundTripCase{"KeyedOneLevel", &kContract, 1, 5000, 2, 0x0C, ""},
                      RoundTripCase{"KeyedTwoLevels", &kContract, 2, 20000, 2, 0x0C, ""},
                      RoundTripCase{"Paradox5Format", &kContract, 1, 300, 2, 0x0B, ""},
                      RoundTripCase{"Paradox4Format", &kEveryType, 0, 100, 4, 0x07, ""},
                      RoundTripCase{"Paradox3Format", &kContract, 1, 300, 1, 0x04, ""},
                      RoundTripCase{"Protected", &kEveryType, 0, 300, 2, 0x0C, "secret"},
                      RoundTripCase{"ProtectedKeyed", &kContract, 1, 20000, 2, 0x0C, "合同口令"},
                      RoundTripCase{"ProtectedParadox3", &kContract, 1, 500, 2, 0x04, "jsw1992"}),
    [](const auto& info) { return std::string(info.param.name); });

// Walks a primary index from its root: every entry of an index block holds
// the first key under it and the records under it; the entries of the
// lowest level point to the data blocks in order.
struct IndexWalk {
  // Keeps references to both byte vectors, so they must outlive the walk. Both files start alike:
  // record size at byte 0, header size at byte 2, block size in KiB at byte 5.
  IndexWalk(const std::vector<uint8_t>& dbBytes, const std::vector<uint8_t>& pxBytes, size_t key)
      : db(dbBytes),
        px(pxBytes),
        keySize(key),
        dbHeader(Le16(db, 2)),
        dbBlock(db[5] * 1024u),
        pxHeader(Le16(px, 2)),
        pxBlock(px[5] * 1024u),
        entrySize(Le16(px, 0)) {}

  // The two references must stay declared before the sizes: members are initialized in order of
  // declaration, and the sizes are read through them.
  const std::vector<uint8_t>& db;
  const std::vector<uint8_t>& px;
  // All in bytes. An index entry is the key followed by three 2-byte numbers, so entrySize is
  // keySize + 6.
  size_t keySize, dbHeader, dbBlock, pxHeader, pxBlock, entrySize;
  std::vector<unsigned> dataBlocks;  // in the order the index reaches them

  // For the numbers in file and block headers, low byte first.
  static unsigned Le16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
  }
  // For numbers stored as record values: high byte first with the sign bit flipped, so that
  // comparing bytes gives numeric order. The bytes 80 01 are 0x8001, which gives 1.
  static unsigned Short(const uint8_t* p) { return ((p[0] << 8) | p[1]) ^ 0x8000u; }

  // Blocks are numbered from 1, and block 1 starts right after the header; n = 0 would point
  // before it.
  const uint8_t* DataBlock(unsigned n) const { return db.data() + dbHeader + (n - 1) * dbBlock; }
  const uint8_t* IndexBlock(unsigned n) const { return px.data() + pxHeader + (n - 1) * pxBlock; }
  // Bytes 4 and 5 of a block hold the offset of its last record from its first, so 63 records of
  // 32 bytes give 1984 / 32 + 1 = 63. The offset is signed: minus one record size means an empty
  // block and gives 0. The record size is cast to int because dividing by a size_t would turn that
  // negative offset into a huge number.
  size_t Entries(const uint8_t* block, size_t recordSize) const {
    return static_cast<int16_t>(block[4] | (block[5] << 8)) / static_cast<int>(recordSize) + 1;
  }

  // The records under index block `n` of `level`; its first key in *first.
  size_t Walk(unsigned n, unsigned level, const uint8_t** first) {
    const uint8_t* block = IndexBlock(n);
    size_t total = 0;
    // The checks in this loop are EXPECTs because googletest's ASSERT macros return without a
    // value and cannot be used in a function that returns one.
    for (size_t e = 0; e < Entries(block, entrySize); ++e) {
      const uint8_t* entry = block + 6 + e * entrySize;
      // The child's block number follows the key and its record count comes next; the third number
      // of the entry is not checked here.
      const unsigned child = Short(entry + keySize);
      const size_t records = Short(entry + keySize + 2);
      size_t under = 0;
      const uint8_t* childFirst = nullptr;
      // Levels count down to 1, where the entries name blocks of the table; above that they name
      // blocks of the index itself. The depth is bounded by the level passed in, not by anything
      // read from the blocks.
      if (level == 1) {
        dataBlocks.push_back(child);
        under = Entries(DataBlock(child), Le16(db, 0));
        // The key fields lead the record, so the first keySize bytes after the block header are
        // the first record's key and compare directly with the entry.
        childFirst = DataBlock(child) + 6;
      } else {
        under = Walk(child, level - 1, &childFirst);
      }
      EXPECT_EQ(records, under) << "entry " << e << " of index block " << n;
      EXPECT_EQ(std::memcmp(entry, childFirst, keySize), 0) << "entry " << e << " of block " << n;
      // The block's first key is that of its first entry. As each entry is compared with its
      // child's first key, a match on every level means that an entry high up carries the key of
      // the first record below it. The pointer goes into the index bytes and stays valid after the
      // call returns.
      if (e == 0) *first = entry;
      total += under;
    }
    return total;
  }
};

// Reads the raw bytes of both files without pxlib, so each entry's key, child and count can be
// checked, which a successful lookup would not show.
TEST(TableFile, PrimaryIndexOfThreeLevelsReachesEveryDataBlockInOrder) {
  TableDir dir;
  // 1010-byte records, one to a 1 KiB block: 4000 data blocks, 63 index
  // entries to a block, so two levels of index blocks under the root.
  TableImage image = MakeImage(
      {{"Key", 'A', 10}, {"A", 'A', 250}, {"B", 'A', 250}, {"C", 'A', 250}, {"D", 'A', 250}}, 1);
  image.maxTableSizeKiB = 1;
  FillSampleRecords(image, 4000);
  const std::string db = dir.File("WIDE.DB");
  ASSERT_EQ(WriteTableFile(db, image), 0);
  const std::vector<uint8_t> dbBytes = ReadBytes(db), pxBytes = ReadBytes(dir.File("WIDE.PX"));

  IndexWalk walk(dbBytes, pxBytes, 10);
  EXPECT_EQ(pxBytes[4], 1);                       // a primary index
  EXPECT_EQ(walk.entrySize, 16u);                 // the key and three shorts
  EXPECT_EQ(pxBytes[0x20], 3);                    // levels
  EXPECT_EQ(IndexWalk::Le16(pxBytes, 0x1E), 1u);  // the root block
  EXPECT_EQ(IndexWalk::Le16(pxBytes, 0x21), 1u);  // one key field
  const uint8_t* first = nullptr;
  // The root is on level 3. 4000 entries at 63 to a block need 64 blocks on the lowest level,
  // those need 2 blocks above them, and the root holds 2 entries.
  EXPECT_EQ(walk.Walk(1, 3, &first), 4000u);
  ASSERT_EQ(walk.dataBlocks.size(), 4000u);
  // With one record to a block, the entry at position i must lead to block i + 1. ASSERT stops at
  // the first wrong one rather than reporting thousands.
  for (unsigned i = 0; i < 4000; ++i) ASSERT_EQ(walk.dataBlocks[i], i + 1);
  // The index counts all its entries: 4000 + 64 + 2.
  EXPECT_EQ(IndexWalk::Le16(pxBytes, 6), 4066u);
}

// pxlib's typed readers see the values and the blanks we stored.
TEST(TableFile, PxlibDecodesEveryValueAndBlank) {
  // The field offsets used below follow from the sizes in kContract: Name at 0, Amount at 10, Day
  // at 18, Cnt at 22.
  TableDir dir;
  TableImage image = MakeImage(kContract);
  FillSampleRecords(image, 100);
  ASSERT_EQ(WriteTableFile(dir.File("T.DB"), image), 0);

  FILE* file = std::fopen(dir.File("T.DB").c_str(), "rb");
  pxdoc_t* doc = NewPxlibDocument();
  ASSERT_EQ(PX_open_fp(doc, file), 0);
  std::vector<char> record(image.recordSize);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(PX_get_record(doc, i, record.data()));
    char* alpha = nullptr;
    ASSERT_EQ(PX_get_data_alpha(doc, record.data(), 10, &alpha), 1);
    // Adding 10000000 and dropping the leading 1 pads the number with zeros to seven digits:
    // record 42 must start with 0000042.
    EXPECT_EQ(std::string(alpha).substr(0, 7), std::to_string(10000000 + i).substr(1));
    // pxlib allocated the string with the document's allocator, so it has to be released through
    // the same one.
    doc->free(doc, alpha);

    // Fields 2-4 are blank in every seventh record: pxlib says so.
    const bool blank = (i + 1) % 7 == 3;
    double number = 0;
    // pxlib's readers return 1 for a value and 0 for a blank. The blanks are shifted from field to
    // field: Amount is blank first in record 2, Day in record 1 and Cnt in record 0, so no record
    // has all three blank.
    EXPECT_EQ(PX_get_data_double(doc, record.data() + 10, 8, &number), blank ? 0 : 1);
    if (!blank) {
      // The values run from -1000.5 to -876.75, so this checks how negative numbers are stored.
      EXPECT_DOUBLE_EQ(number, i * 1.25 - 1000.5);
    }
    // pxlib's long reader takes the blank date for the value 0x80000000;
    // the blank is the four zero bytes.
    long date = 0;
    if ((i + 2) % 7 == 3) {
      EXPECT_EQ(std::string(record.data() + 18, 4), std::string(4, '\0'));
    } else {
      EXPECT_EQ(PX_get_data_long(doc, record.data() + 18, 4, &date), 1);
      EXPECT_EQ(date, 700000 + i);
    }
    short count = 0;
    EXPECT_EQ(PX_get_data_short(doc, record.data() + 22, 2, &count), (i + 3) % 7 == 3 ? 0 : 1);
    if ((i + 3) % 7 != 3) {
      // From -30000 to -29901: negative, and within the range of a 2-byte number.
      EXPECT_EQ(count, i - 30000);
    }
  }
  // The stream was opened here and not by pxlib, so it is closed here, after the document that
  // refers to it is gone.
  PX_delete(doc);
  std::fclose(file);
}

// A table made with pxlib's writer opens here with the same fields and
// records.
struct PxlibWrittenCase {
  const char* name;
  const std::vector<FieldSpec>* fields;
  // An int because pxlib takes the count as a numeric setting; MakeImage gets it narrowed to 16
  // bits.
  int keyFields;
  size_t records;
  const char* password;
};

void PrintTo(const PxlibWrittenCase& c, std::ostream* os) {
  *os << c.name;
}

class PxlibWrittenTable : public ::testing::TestWithParam<PxlibWrittenCase> {};

// The expected image is filled in memory and not written by our writer. Its raw records are handed
// to pxlib, so the comparison at the end is byte for byte and does not depend on our own writing.
TEST_P(PxlibWrittenTable, OpensWithTheSameFieldsAndRecords) {
  const PxlibWrittenCase& c = GetParam();
  TableDir dir;
  TableImage expected = MakeImage(*c.fields, static_cast<uint16_t>(c.keyFields));
  FillSampleRecords(expected, c.records);

  const std::string db = dir.File("MADE.DB");
  FILE* file = std::fopen(db.c_str(), "w+b");
  pxdoc_t* doc = NewPxlibDocument();
  std::vector<pxfield_t> fields(c.fields->size());
  for (size_t i = 0; i < fields.size(); ++i) {
    // The name is copied with the document's allocator because it passes to pxlib together with
    // the field array.
    fields[i].px_fname = PX_strdup(doc, (*c.fields)[i].name.c_str());
    fields[i].px_ftype = static_cast<char>(PxlibType((*c.fields)[i].type));
    fields[i].px_flen = (*c.fields)[i].size;
    fields[i].px_fdc = 0;
  }
  // pxlib keeps the field array and frees it with the document.
  auto* owned = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t) * fields.size(), ""));
  // A shallow copy: the name pointers now belong to the document's array, and the local vector
  // must not free them.
  std::memcpy(owned, fields.data(), sizeof(pxfield_t) * fields.size());
  ASSERT_EQ(PX_create_fp(doc, owned, static_cast<int>(fields.size()), file,
                         c.keyFields ? pxfFileTypIndexDB : pxfFileTypNonIndexDB),
            0);
  // The key count and the password are set after the table is created but before the first record,
  // so that every record goes into a table whose keys and protection are settled.
  if (c.keyFields) PX_set_value(doc, "numprimkeys", static_cast<float>(c.keyFields));
  if (*c.password) PX_set_parameter(doc, "password", c.password);
  for (size_t i = 0; i < c.records; ++i) {
    // A negative result is a failure; 0 is a valid one, so the check is not for a nonzero value.
    ASSERT_GE(PX_put_record(doc, reinterpret_cast<char*>(expected.Record(i))), 0);
  }
  // The order matters: pxlib finishes the table while the stream is still open, and fclose then
  // flushes what stdio has buffered. ReadTableFile opens the file by name and would otherwise miss
  // those bytes.
  PX_close(doc);
  PX_delete(doc);
  std::fclose(file);

  TableImage image;
  ASSERT_EQ(ReadTableFile(db, {c.password}, image), 0);
  ASSERT_EQ(image.fields.size(), expected.fields.size());
  for (size_t i = 0; i < image.fields.size(); ++i) {
    EXPECT_EQ(image.fields[i].name, expected.fields[i].name);
    EXPECT_EQ(image.fields[i].type, expected.fields[i].type);
    EXPECT_EQ(image.fields[i].size, expected.fields[i].size);
  }
  EXPECT_EQ(image.keyFields, c.keyFields);
  EXPECT_EQ(image.RecordCount(), c.records);
  EXPECT_TRUE(image.records == expected.records);
  EXPECT_EQ(image.password, c.password);
  // Comes last because it reads into the same image that the checks above compare.
  if (*c.password) {
    EXPECT_EQ(ReadTableFile(db, {}, image), kTablePasswordError);
  }
}

// No index file is made beside the table, so the keyed case also shows that our reader opens a
// keyed table without its .PX.
INSTANTIATE_TEST_SUITE_P(Tables, PxlibWrittenTable,
                         ::testing::Values(PxlibWrittenCase{"Empty", &kContract, 0, 0, ""},
                                           PxlibWrittenCase{"EveryType", &kEveryType, 0, 500, ""},
                                           PxlibWrittenCase{"Keyed", &kContract, 1, 1000, ""},
                                           PxlibWrittenCase{"Protected", &kContract, 0, 400,
                                                            "secret"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableFile, ProtectedTableOpensOnlyWithItsPassword) {
  TableDir dir;
  TableImage image = MakeImage(kContract);
  image.password = "secret";
  FillSampleRecords(image, 50);
  ASSERT_EQ(WriteTableFile(dir.File("P.DB"), image), 0);

  TableImage back;
  EXPECT_EQ(ReadTableFile(dir.File("P.DB"), {}, back), kTablePasswordError);
  // Near misses: one differs in the case of a letter, the other has the right password as its
  // beginning.
  EXPECT_EQ(ReadTableFile(dir.File("P.DB"), {"Secret", "secret2"}, back), kTablePasswordError);
  EXPECT_TRUE(back.records.empty());
  ASSERT_EQ(ReadTableFile(dir.File("P.DB"), {"wrong", "secret"}, back), 0);
  // The image carries the password that fitted, so writing the image back keeps the table
  // protected unless the password is cleared, as below.
  EXPECT_EQ(back.password, "secret");
  EXPECT_TRUE(back.records == image.records);

  // Written back without a password it opens for anyone.
  back.password.clear();
  ASSERT_EQ(WriteTableFile(dir.File("P.DB"), back), 0);
  EXPECT_EQ(ReadTableFile(dir.File("P.DB"), {}, back), 0);
}

TEST(TableFile, ChecksumAndBlockScramblingAgreeWithPxlib) {
  // The lengths run from 1 byte to 15, on both sides of 8, and one password has bytes above 0x7F,
  // where signed and unsigned chars would give different sums.
  for (const char* password :
       {"a", "secret", "jsw19920", "ABCDEFGHI", "合同口令", "123456789012345"}) {
    // pxlib returns a long, which can be 64 bits wide; the cast compares just the 32 bits of the
    // checksum.
    EXPECT_EQ(ParadoxPasswordChecksum(password),
              static_cast<uint32_t>(px_passwd_checksum(password)))
        << password;
  }
  EXPECT_EQ(ParadoxPasswordChecksum(""), 0u);

  std::vector<uint8_t> clear(4096);
  // i * 7 alone would repeat every 256 bytes. Adding i / 256 shifts each stretch by one (offset 0
  // gives 0, offset 256 gives 1), so mixing up two stretches of a block would show.
  for (size_t i = 0; i < clear.size(); ++i) clear[i] = static_cast<uint8_t>(i * 7 + i / 256);
  // 255 and 256 lie on both sides of the point where the block number needs a second byte, and
  // 40000 is beyond a signed 16-bit number.
  for (uint32_t block : {1u, 2u, 255u, 256u, 40000u}) {
    const uint32_t checksum = ParadoxPasswordChecksum("secret");
    std::vector<uint8_t> ours = clear, theirs(clear.size());
    ParadoxEncryptBlock(ours.data(), ours.size(), checksum, block);
    // pxlib's source parameter is not const, so it gets a copy and the pattern stays intact for
    // the next block number.
    std::vector<uint8_t> input = clear;
    px_encrypt_db_block(input.data(), theirs.data(), checksum, theirs.size(), block);
    EXPECT_TRUE(ours == theirs) << "block " << block;
    // Has to follow the comparison with pxlib, since it overwrites the scrambled bytes.
    ParadoxDecryptBlock(ours.data(), ours.size(), checksum, block);
    EXPECT_TRUE(ours == clear) << "block " << block;
  }
}

// Offsets of the header fields that the damage cases change.
constexpr size_t kRecordSizeAt = 0x00, kHeaderSizeAt = 0x02, kFileTypeAt = 0x04, kBlockKiBAt = 0x05,
                 kRecordCountAt = 0x06, kFileBlocksAt = 0x0C, kFirstBlockAt = 0x0E,
                 kLastBlockAt = 0x10, kFieldCountAt = 0x21, kVersionAt = 0x39, kFieldInfoAt = 0x78;

// Stores the low byte first, as the header and block links are kept, so 0x0102 becomes 02 01. The
// caller must see to it that both bytes lie inside the vector.
void Put16(std::vector<uint8_t>& b, size_t at, unsigned v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

struct DamageCase {
  const char* name;
  // Changes the bytes of an intact table in memory, and may also change their number; the test
  // then writes them back over the file.
  std::function<void(std::vector<uint8_t>&)> damage;
};

// A plain table of 100 32-byte records in four 1 KiB blocks after a 2 KiB
// header.
size_t BlockAt(unsigned number) {
  // BlockAt(1) is 2048, right after the header, and BlockAt(5) is 6144, the end of the four-block
  // file.
  return 0x800 + (number - 1) * 1024u;
}

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

class DamagedTable : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedTable, GivesTheDamageError) {
  TableDir dir;
  TableImage image = MakeImage(kContract);
  image.maxTableSizeKiB = 1;
  FillSampleRecords(image, 100);
  const std::string db = dir.File("D.DB");
  ASSERT_EQ(WriteTableFile(db, image), 0);
  std::vector<uint8_t> bytes = ReadBytes(db);
  // 100 records at 31 to a block fill four blocks, the last with 7. The damage cases write at
  // fixed offsets, so a different layout must stop the test here before they hit the wrong bytes.
  ASSERT_EQ(bytes.size(), BlockAt(5));
  GetParam().damage(bytes);
  WriteBytes(db, bytes);

  TableImage back;
  EXPECT_EQ(ReadTableFile(db, {}, back), 6);
  // A failed read must not hand back a half-filled image.
  EXPECT_TRUE(back.fields.empty());
}

// A block starts with the number of the next block, that of the previous one and the offset of its
// last record, 2 bytes each. ChainEndsEarly therefore leaves block 4 unreached, and an offset of
// 31 * 32 would mean 32 records, 1024 bytes that do not fit after the block header. Field
// information is a type byte and a size byte per field: offset 2 is the type of the second field,
// offset 5 the size of the third. Versions 2 and 13 and a block size of 33 KiB lie just outside
// the accepted ranges.
INSTANTIATE_TEST_SUITE_P(
    Tables, DamagedTable,
    ::
        testing::
            Values(
                DamageCase{"Empty", [](auto& b) { b.clear(); }},
                DamageCase{"ShortOfTheCommonHeader", [](auto& b) { b.resize(0x40); }},
                DamageCase{"OnlyTheHeader", [](auto& b) { b.resize(0x800); }},
                DamageCase{"LastByteMissing", [](auto& b) { b.pop_back(); }},
                DamageCase{"HalfABlockMissing", [](auto& b) { b.resize(b.size() - 512); }},
                DamageCase{"PrimaryIndexFileType", [](auto& b) { b[kFileTypeAt] = 1; }},
                DamageCase{"SecondaryIndexFileType", [](auto& b) { b[kFileTypeAt] = 3; }},
                DamageCase{"UnknownFileType", [](auto& b) { b[kFileTypeAt] = 0x41; }},
                DamageCase{"VersionTooOld", [](auto& b) { b[kVersionAt] = 2; }},
                DamageCase{"VersionTooNew", [](auto& b) { b[kVersionAt] = 13; }},
                DamageCase{"NoBlockSize", [](auto& b) { b[kBlockKiBAt] = 0; }},
                DamageCase{"BlockSizeTooLarge", [](auto& b) { b[kBlockKiBAt] = 33; }},
                DamageCase{"LargerBlocksThanTheFileHolds", [](auto& b) { b[kBlockKiBAt] = 2; }},
                DamageCase{"RecordSizeOffByOne", [](auto& b) { Put16(b, kRecordSizeAt, 33); }},
                DamageCase{"NoRecordSize", [](auto& b) { Put16(b, kRecordSizeAt, 0); }},
                DamageCase{"HeaderSizeZero", [](auto& b) { Put16(b, kHeaderSizeAt, 0); }},
                DamageCase{"HeaderSizeTooSmallForNames",
                           [](auto& b) { Put16(b, kHeaderSizeAt, 0x100); }},
                DamageCase{"HeaderSizeBeyondTheFile",
                           [](auto& b) { Put16(b, kHeaderSizeAt, 0xFFFF); }},
                DamageCase{"NoFields", [](auto& b) { Put16(b, kFieldCountAt, 0); }},
                DamageCase{"OneFieldMore", [](auto& b) { Put16(b, kFieldCountAt, 6); }},
                DamageCase{"UnknownFieldType", [](auto& b) { b[kFieldInfoAt + 2] = 0x07; }},
                DamageCase{"DateOfFiveBytes", [](auto& b) { b[kFieldInfoAt + 5] = 5; }},
                DamageCase{"AlphaOfNoBytes", [](auto& b) { b[kFieldInfoAt + 1] = 0; }},
                DamageCase{"OneRecordMoreCounted", [](auto& b) { b[kRecordCountAt] = 101; }},
                DamageCase{"OneRecordLessCounted", [](auto& b) { b[kRecordCountAt] = 99; }},
                DamageCase{"HugeRecordCount", [](auto& b) { b[kRecordCountAt + 3] = 0x7F; }},
                DamageCase{"MoreBlocksThanTheFileHolds",
                           [](auto& b) { Put16(b, kFileBlocksAt, 5); }},
                DamageCase{"NoFirstBlock", [](auto& b) { Put16(b, kFirstBlockAt, 0); }},
                DamageCase{"FirstBlockOutOfRange", [](auto& b) { Put16(b, kFirstBlockAt, 9); }},
                DamageCase{"WrongLastBlock", [](auto& b) { Put16(b, kLastBlockAt, 3); }},
                DamageCase{"ChainLoopsBack", [](auto& b) { Put16(b, BlockAt(3), 1); }},
                DamageCase{"ChainPointsToItself", [](auto& b) { Put16(b, BlockAt(2), 2); }},
                DamageCase{"ChainLeavesTheFile", [](auto& b) { Put16(b, BlockAt(2), 77); }},
                DamageCase{"ChainEndsEarly", [](auto& b) { Put16(b, BlockAt(3), 0); }},
                DamageCase{"WrongBackLink", [](auto& b) { Put16(b, BlockAt(3) + 2, 1); }},
                DamageCase{"RecordOffsetNotWhole", [](auto& b) { Put16(b, BlockAt(1) + 4, 100); }},
                DamageCase{"RecordOffsetBeyondTheBlock",
                           [](auto& b) { Put16(b, BlockAt(1) + 4, 31 * 32); }},
                DamageCase{"NegativeRecordOffset",
                           [](auto& b) { Put16(b, BlockAt(1) + 4, 0xFF00); }},
                DamageCase{"FieldNamesUnterminated",
                           [](auto& b) { std::fill(b.begin() + 0x19F, b.begin() + 0x800, 'x'); }},
                DamageCase{
                    "ForeignText",
                    [](auto& b) {
                      std::string text = "Name,Amount\nabc,12\n";
                      b.assign(text.begin(), text.end());
                      // Padded beyond the 2048 bytes of a normal header, so the file has to be
                      // refused for its content and not for being short.
                      b.resize(3000, ' ');
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableFile, MissingFileAndDirectoryAreNotTables) {
  TableDir dir;
  TableImage image;
  EXPECT_EQ(ReadTableFile(dir.File("NONE.DB"), {}, image), 5);
  std::filesystem::create_directory(dir.File("SUB.DB"));
  // On Linux a directory can be opened for reading and fails only when it is read, so it gives the
  // damage error and not the one for a missing file.
  EXPECT_EQ(ReadTableFile(dir.File("SUB.DB"), {}, image), 6);
}

// A table has at most 65535 blocks, and a block of K KiB holds (K * 1024 - 6) / recordSize
// records, rounded down. For 1000 bytes that is 1 record at 1 KiB, 2 at 2 KiB and 32 at 32 KiB.
// The largest record is 32768 - 6 = 32762 bytes. A result of 0 means that no block size will do.
TEST(TableFile, BlockSizeGrowsUntilTheTableFitsInTheFormat) {
  struct Case {
    uint16_t recordSize;
    size_t records;
    uint16_t preferred;
    uint16_t expected;
  } cases[] = {
      {32, 0, 2, 2},               // the image's block size is kept
      {32, 1000, 3, 3},            // also an odd one made by another writer
      {32, 63 * 65535, 2, 2},      // 65535 full 2 KiB blocks
      {32, 63 * 65535 + 1, 2, 4},  // one record more needs larger blocks
      {1000, 65535, 1, 1},         // one record to a block
      {1000, 65536, 1, 2},
      {1000, 32 * 65535, 1, 32},
      {1000, 32 * 65535 + 1, 1, 0},  // even 32 KiB blocks do not suffice
      {2000, 65535, 1, 2},           // a record larger than the preferred block
      {32762, 65535, 2, 32},         // the largest record
      {32763, 1, 2, 0},              // too large for any block
      {100, 10, 0, 2},               // no usable preference: 2 KiB
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TableBlockSizeKiB(c.recordSize, c.records, c.preferred), c.expected)
        << c.recordSize << " x " << c.records << " preferred " << c.preferred;
  }
}

TEST(TableFile, RecordTooLargeForAnyBlockGivesTableFull) {
  TableDir dir;
  std::vector<FieldSpec> fields;
  // 129 * 255 = 32895 bytes, over the limit of 32762; 128 such fields would still fit. The image
  // has no records, so the record size alone must cause the error.
  for (int i = 0; i < 129; ++i) fields.push_back({"F" + std::to_string(i), 'A', 255});
  TableImage image = MakeImage(fields);
  EXPECT_EQ(WriteTableFile(dir.File("BIG.DB"), image), 128);
  EXPECT_TRUE(dir.Names().empty());
}

TEST(TableFile, InvalidImagesAreRefusedBeforeAnythingIsWritten) {
  TableDir dir;
  std::vector<TableImage> images;
  images.push_back(MakeImage({}));
  images.push_back(MakeImage({{"Date", 'D', 5}}));
  images.push_back(MakeImage({{"What", '?', 4}}));
  images.push_back(MakeImage({{"Name", 'A', 0}}));
  images.push_back(MakeImage({{"Name", 'A', 256}}));
  // Six key fields in a table of five.
  images.push_back(MakeImage(kContract, 6));
  TableImage wrongSize = MakeImage(kContract);
  // The fields add up to 32 bytes, so the stated record size contradicts them.
  wrongSize.recordSize = 31;
  images.push_back(wrongSize);
  TableImage partRecord = MakeImage(kContract);
  // One whole record of 32 bytes and 8 bytes of another.
  partRecord.records.resize(40);
  images.push_back(partRecord);
  TableImage badVersion = MakeImage(kContract);
  badVersion.fileVersion = 13;
  images.push_back(badVersion);
  for (const TableImage& image : images) EXPECT_EQ(WriteTableFile(dir.File("X.DB"), image), 33);
  EXPECT_TRUE(dir.Names().empty());
}

TEST(TableFile, KeyedTableKeepsItsIndexBesideItAndLosesItWhenUnkeyed) {
  TableDir dir;
  TableImage image = MakeImage(kContract, 1);
  FillSampleRecords(image, 200);
  const std::string db = dir.File("SALENAME.DB");
  ASSERT_EQ(WriteTableFile(db, image), 0);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"SALENAME.DB", "SALENAME.PX"}));

  // Writing the table without keys must also remove the index: left behind, it would describe keys
  // and blocks that the table no longer has.
  image.keyFields = 0;
  ASSERT_EQ(WriteTableFile(db, image), 0);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"SALENAME.DB"}));
  TableImage back;
  ASSERT_EQ(ReadTableFile(db, {}, back), 0);
  EXPECT_EQ(back.keyFields, 0);
}

TEST(TableFile, IndexNameFollowsTheTableOrAnExistingIndex) {
  TableDir dir;
  // The index extension takes its case from the table's extension and is upper case if there is
  // none; a path without a directory stays without one.
  EXPECT_EQ(PrimaryIndexPath(dir.File("a.db")), dir.File("a.px"));
  EXPECT_EQ(PrimaryIndexPath(dir.File("A.DB")), dir.File("A.PX"));
  EXPECT_EQ(PrimaryIndexPath(dir.File("A")), dir.File("A.PX"));
  EXPECT_EQ(PrimaryIndexPath("A.DB"), "A.PX");

  // An index of another case is replaced, not joined by a second one.
  WriteBytes(dir.File("Goods.px"), {1, 2, 3});
  EXPECT_EQ(PrimaryIndexPath(dir.File("GOODS.DB")), dir.File("Goods.px"));
  TableImage image = MakeImage(kContract, 1);
  FillSampleRecords(image, 10);
  ASSERT_EQ(WriteTableFile(dir.File("GOODS.DB"), image), 0);
  // The existing file keeps its spelling while its three junk bytes are replaced, which the pxlib
  // read below confirms.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"GOODS.DB", "Goods.px"}));
  EXPECT_TRUE(ReadWithPxlib(dir.File("GOODS.DB"), dir.File("Goods.px")).indexUsed);
}

TEST(TableFile, WriteIntoMissingDirectoryGivesDirectoryError) {
  TableDir dir;
  TableImage image = MakeImage(kContract);
  EXPECT_EQ(WriteTableFile(dir.File("NOWHERE/T.DB"), image), 2);
}

TEST(TableFile, DiskFullLeavesTheOldFilesAndNoTemporaries) {
  TableDir dir;
  TableImage old = MakeImage(kContract, 1);
  FillSampleRecords(old, 20);
  const std::string db = dir.File("FULL.DB");
  ASSERT_EQ(WriteTableFile(db, old), 0);
  // Taken before the failing write, to show that both files stay the same byte for byte and not
  // merely readable.
  const std::vector<uint8_t> oldDb = ReadBytes(db), oldIndex = ReadBytes(dir.File("FULL.PX"));

  TableImage large = MakeImage(kContract, 1);
  FillSampleRecords(large, 20000);
  // A file size limit makes the writes fail as on a full disk.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default SIGXFSZ ends the process. With the signal ignored, a write beyond the limit fails
  // with an error that the writer can report.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  // 20000 records of 32 bytes are 640000 bytes, far over 64 KiB. Only the soft limit is lowered,
  // since without privileges a lowered hard limit could not be raised again.
  limit.rlim_cur = 64 * 1024;
  setrlimit(RLIMIT_FSIZE, &limit);
  const ErrorCode result = WriteTableFile(db, large);
  // The limit and the signal handler apply to the whole process, so both are restored before any
  // check and before later tests write files.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(result, 41);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"FULL.DB", "FULL.PX"}));
  EXPECT_TRUE(ReadBytes(db) == oldDb);
  EXPECT_TRUE(ReadBytes(dir.File("FULL.PX")) == oldIndex);
}

TEST(TableFile, ReplacedTableKeepsItsFileMode) {
  TableDir dir;
  TableImage image = MakeImage(kContract);
  const std::string db = dir.File("M.DB");
  ASSERT_EQ(WriteTableFile(db, image), 0);
  // The table is replaced by a new file renamed over it, so the mode has to be carried over
  // explicitly. chmod ignores the umask, so the old file has exactly this mode.
  chmod(db.c_str(), 0640);
  FillSampleRecords(image, 5);
  ASSERT_EQ(WriteTableFile(db, image), 0);
  struct stat st;
  ASSERT_EQ(stat(db.c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The new index cannot be renamed in after the new table was (here a
// directory stands in its way for a while). The table is written, and the
// commit is left to be finished: until it can be, recovery says so and no
// other write begins, since that would leave the stale new index to be
// renamed over the index it writes.
std::string g_blockedIndex;

// Called at the steps of a write, without arguments, which is why the path is a global. A commit
// marker without a .new file means that the table has been renamed in and the index is still to
// come. The directory check makes the hook act just once.
void BlockTheIndexOnceTheTableIsIn() {
  // Cuts off the three characters of ".PX", so LATE.PX leads to LATE.DB.
  const std::string db = g_blockedIndex.substr(0, g_blockedIndex.size() - 3) + ".DB";
  if (std::filesystem::exists(db + ".commit") && !std::filesystem::exists(db + ".new") &&
      !std::filesystem::is_directory(g_blockedIndex)) {
    // The old index has to go first, because a directory cannot be created where a file of that
    // name exists.
    std::filesystem::remove(g_blockedIndex);
    std::filesystem::create_directory(g_blockedIndex);
    // A file inside keeps the directory from being removed like an empty one.
    WriteBytes(g_blockedIndex + "/IN.THE.WAY", {1});
  }
}

TEST(TableFile, AnIndexRenamedInLateIsFinishedByTheRecoveryBeforeAnyOtherWrite) {
  SetTableWriteTime(1700000000);  // the same table gives the same bytes
  TableDir dir, reference;
  TableImage old = MakeImage(kContract, 1), next = MakeImage(kContract, 1);
  FillSampleRecords(old, 20);
  FillSampleRecords(next, 500);
  const std::string db = dir.File("LATE.DB");
  ASSERT_EQ(WriteTableFile(db, old), 0);
  // An undisturbed write of the same records, kept in a second directory to compare the finished
  // files with.
  ASSERT_EQ(WriteTableFile(reference.File("LATE.DB"), next), 0);
  g_blockedIndex = dir.File("LATE.PX");

  SetTableWriteStepHook(BlockTheIndexOnceTheTableIsIn);
  const ErrorCode written = WriteTableFile(db, next);
  // The hook is taken out at once, so that the writes and the recovery below run without it.
  SetTableWriteStepHook(nullptr);
  // The write counts as done although the index is not in place: the new records are in the table,
  // as the read below shows.
  EXPECT_EQ(written, 0);
  TableImage back;
  ASSERT_EQ(ReadTableFile(db, {}, back), 0);
  EXPECT_TRUE(back.records == next.records);

  EXPECT_NE(RecoverTableFiles(db), 0);
  EXPECT_NE(WriteTableFile(db, old), 0);
  // remove_all, since the directory is not empty. With the way clear, the same recovery call that
  // failed above must succeed.
  std::filesystem::remove_all(g_blockedIndex);
  EXPECT_EQ(RecoverTableFiles(db), 0);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"LATE.DB", "LATE.PX"}));
  // Equal to the undisturbed write, so the recovery used the waiting index and the refused write
  // of the old records left no trace.
  EXPECT_TRUE(ReadBytes(db) == ReadBytes(reference.File("LATE.DB")));
  EXPECT_TRUE(ReadBytes(g_blockedIndex) == ReadBytes(reference.File("LATE.PX")));
  SetTableWriteTime(0);
}

// Recovery from the states a crash can leave that the crash test cannot
// make: a commit marker cut short is a commit that never began.
TEST(TableFile, RecoveryForgetsACommitWhoseMarkerIsIncomplete) {
  TableDir dir;
  TableImage old = MakeImage(kContract);
  FillSampleRecords(old, 3);
  const std::string db = dir.File("R.DB");
  ASSERT_EQ(WriteTableFile(db, old), 0);
  TableImage other = old;
  FillSampleRecords(other, 9);
  ASSERT_EQ(WriteTableFile(dir.File("OTHER.DB"), other), 0);
  // The waiting table is complete and readable, so nothing but the marker can decide that it must
  // not be used.
  std::filesystem::rename(dir.File("OTHER.DB"), db + ".new");
  WriteBytes(db + ".commit", {'Q', 'I', 'H', 'E', 'N', 'G'});

  RecoverTableFiles(db);
  // Both the marker and the waiting table must be gone, or a later recovery could find them again.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"R.DB"}));
  TableImage back;
  ASSERT_EQ(ReadTableFile(db, {}, back), 0);
  // 3 records are the old table; 9 would mean that the waiting one had been renamed in.
  EXPECT_EQ(back.RecordCount(), 3u);
}

}  // namespace
}  // namespace qh::test
