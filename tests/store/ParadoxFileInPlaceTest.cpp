// Tables written back in place: a change of a few blocks rewrites just
// those blocks and the header in the same file, which then reads back the
// same here and in pxlib (through its index too); larger changes, small
// tables and files changed since they were read are written whole and
// packed; readers and in-place writers keep out of each other's way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/ParadoxFileTestSupport.h"
#include "store/TableStore.h"
#include "store/internal/ParadoxFile.h"
#include "store/internal/ParadoxFileBlocks.h"
#include "store/internal/TableLock.h"

namespace qh::test {
namespace {

// 32-byte records, 63 to a 2 KiB block, 31 to a 1 KiB block.
const std::vector<FieldSpec> kFields = {
    {"Number", 'A', 10}, {"Amount", 'N', 8}, {"Day", 'D', 4}, {"Cnt", 'S', 2}, {"Money", '$', 8}};

struct InPlaceCase {
  const char* name;
  uint16_t keyFields;
  size_t records;
  uint16_t blockKiB;
  uint8_t version;
  const char* password;
  SmallChange change;
  bool inPlace;  // written into the same file
};

void PrintTo(const InPlaceCase& c, std::ostream* os) {
  *os << c.name;
}

// An open-file-description lock on the whole file, as the engine takes.
int LockWhole(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLKW, &lock);
}

ino_t Inode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class WrittenBack : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(WrittenBack, ReadsBackTheSameHereAndInPxlib) {
  const InPlaceCase& c = GetParam();
  TableDir dir;
  TableImage image = MakeImage(kFields, c.keyFields);
  image.maxTableSizeKiB = c.blockKiB;
  image.fileVersion = c.version;
  image.password = c.password;
  FillSampleRecords(image, c.records);
  const std::string db = dir.File("SALECNTC.DB"), px = dir.File("SALECNTC.PX");
  ASSERT_EQ(WriteTableFile(db, image), 0);
  const std::vector<uint8_t> before = ReadBytes(db);
  const ino_t inode = Inode(db);

  TableBlocks table;
  FileStamp stamp;
  ASSERT_EQ(ReadTableBlocks(db, {c.password}, table, stamp), 0);
  ApplyChange(table, c.change);
  std::vector<bool> changed(table.Blocks() + 1u);
  for (uint16_t n = 1; n <= table.Blocks(); ++n) changed[n] = table.Changed(n);
  TableImage expected = image;
  table.CopyRecords(expected.records);
  ASSERT_EQ(WriteTableBlocks(db, table, stamp), 0);

  EXPECT_EQ(Inode(db) == inode, c.inPlace);
  EXPECT_EQ(dir.Names(), c.keyFields ? (std::vector<std::string>{"SALECNTC.DB", "SALECNTC.PX"})
                                     : (std::vector<std::string>{"SALECNTC.DB"}));
  FileStamp now;
  ASSERT_TRUE(ReadStamp(db, now));
  EXPECT_EQ(now, stamp);
  EXPECT_TRUE(table.OnDisk());
  EXPECT_EQ(table.ChangedBlocks(), 0u);

  TableImage back;
  ASSERT_EQ(ReadTableFile(db, {c.password}, back), 0);
  ExpectSameTable(back, expected);
  ExpectPxlibReadsImage(ReadWithPxlib(db), expected);
  if (c.keyFields) {
    const PxlibTable viaIndex = ReadWithPxlib(db, px);
    EXPECT_TRUE(viaIndex.indexUsed);
    ExpectPxlibReadsImage(viaIndex, expected);
  }
  if (!c.inPlace) {
    // Written whole: packed, block n at place n.
    TableBlocks whole;
    ASSERT_EQ(ReadTableBlocks(db, {c.password}, whole, now), 0);
    EXPECT_TRUE(whole.Packed());
    return;
  }
  // In place: every block no change touched is as it was.
  const std::vector<uint8_t> after = ReadBytes(db);
  const size_t headerSize = table.DiskHeaderSize(), blockSize = table.BlockSize();
  for (size_t n = 1; n < changed.size() && headerSize + n * blockSize <= before.size(); ++n) {
    if (changed[n]) continue;
    const auto from = static_cast<ptrdiff_t>(headerSize + (n - 1) * blockSize);
    EXPECT_TRUE(std::equal(before.begin() + from, before.begin() + from + ptrdiff_t(blockSize),
                           after.begin() + from))
        << "block " << n << " was rewritten";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, WrittenBack,
    ::testing::Values(
        InPlaceCase{"Unkeyed", 0, 20000, 2, 0x0C, "", {10000, 16, 16, 0}, true},
        InPlaceCase{"UnkeyedLinesUpdated", 0, 20000, 2, 0x0C, "", {500, 0, 0, 40}, true},
        InPlaceCase{"UnkeyedEndRemoved", 0, 20000, 2, 0x0C, "", {19900, 100, 0, 0}, true},
        InPlaceCase{"UnkeyedBlockEmptied", 0, 20000, 2, 0x0C, "", {10000, 130, 2, 0}, true},
        InPlaceCase{"Keyed", 1, 20000, 2, 0x0C, "", {7000, 3, 20, 5}, true},
        InPlaceCase{"KeyedIntoAFullBlock", 1, 6300, 2, 0x0C, "", {630, 0, 1, 0}, true},
        InPlaceCase{"ProtectedKeyed", 1, 5000, 1, 0x0C, "合同口令", {2500, 10, 10, 2}, true},
        InPlaceCase{"Paradox4Format", 0, 3000, 4, 0x07, "", {1000, 5, 5, 5}, true},
        InPlaceCase{"Paradox3Keyed", 1, 3000, 1, 0x04, "", {1500, 1, 1, 0}, true},
        InPlaceCase{"SmallTableWhole", 0, 400, 2, 0x0C, "", {100, 1, 1, 0}, false},
        InPlaceCase{"ManyBlocksChangedWhole", 0, 2000, 2, 0x0C, "", {100, 1000, 0, 0}, false},
        InPlaceCase{"AlmostAllRemovedWhole", 1, 1000, 1, 0x0C, "", {1, 999, 0, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Fills a table of `records` and reads it in its blocks with one change.
struct Changed {
  TableDir dir;
  std::string db = dir.File("LINES.DB");
  TableBlocks table;
  FileStamp stamp;
  TableImage expected;

  explicit Changed(size_t records = 5000) {
    TableImage image = MakeImage(kFields);
    FillSampleRecords(image, records);
    EXPECT_EQ(WriteTableFile(db, image), 0);
    EXPECT_EQ(ReadTableBlocks(db, {}, table, stamp), 0);
    ApplyChange(table, {records / 2, 3, 3, 1});
    expected = image;
    table.CopyRecords(expected.records);
  }
  void ExpectWrittenBack() {
    TableImage back;
    ASSERT_EQ(ReadTableFile(db, {}, back), 0);
    EXPECT_TRUE(back.records == expected.records);
  }
};

// Another writer replaced the file since it was read: the blocks no longer
// lie as this table knows them, so the whole table is written.
TEST(WrittenBackTable, AFileChangedSinceItWasReadIsWrittenWhole) {
  Changed changed;
  TableImage other = MakeImage(kFields);
  FillSampleRecords(other, 300);
  ASSERT_EQ(WriteTableFile(changed.db, other), 0);
  const ino_t inode = Inode(changed.db);
  ASSERT_EQ(WriteTableBlocks(changed.db, changed.table, changed.stamp), 0);
  EXPECT_NE(Inode(changed.db), inode);
  changed.ExpectWrittenBack();
}

// A reader that does not let go of the file within the lock wait: the
// table is written whole, which needs no reader gone.
TEST(WrittenBackTable, AReaderThatHoldsOnMakesAWholeWrite) {
  Changed changed;
  const ino_t inode = Inode(changed.db);
  const int reader = open(changed.db.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(LockWhole(reader, F_RDLCK), 0);
  SetTableLockWait(50);
  const ErrorCode written = WriteTableBlocks(changed.db, changed.table, changed.stamp);
  SetTableLockWait(1500);
  close(reader);
  ASSERT_EQ(written, 0);
  EXPECT_NE(Inode(changed.db), inode);
  changed.ExpectWrittenBack();
}

// While a change is written into the file, readers wait for it; one that
// is not done within the lock wait gives 118.
TEST(WrittenBackTable, AReaderWaitsWhileAChangeIsWrittenIntoTheFile) {
  Changed changed;
  const int writer = open(changed.db.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(LockWhole(writer, F_WRLCK), 0);
  SetTableLockWait(50);
  TableBlocks read;
  FileStamp stamp;
  EXPECT_EQ(ReadTableBlocks(changed.db, {}, read, stamp), EngineError::TableBusy);
  close(writer);
  EXPECT_EQ(ReadTableBlocks(changed.db, {}, read, stamp), 0);
  SetTableLockWait(1500);
}

// Written in place twice within a moment, the file never shows the stamp
// of a version before, though its size stays.
TEST(WrittenBackTable, EveryWriteInPlaceGivesTheFileANewStamp) {
  Changed changed;
  std::vector<FileStamp> stamps = {changed.stamp};
  for (int i = 0; i < 5; ++i) {
    changed.table.Overwrite(100, changed.table.Record(101 + i));
    ASSERT_EQ(WriteTableBlocks(changed.db, changed.table, changed.stamp), 0);
    for (const FileStamp& earlier : stamps) EXPECT_FALSE(changed.stamp == earlier) << i;
    EXPECT_GT(changed.stamp.modified, stamps.back().modified);
    stamps.push_back(changed.stamp);
  }
  EXPECT_EQ(stamps.front().inode, stamps.back().inode);
}

}  // namespace
}  // namespace qh::test
