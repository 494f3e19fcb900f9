// Tables held block by block: inserts, deletes and overwrites anywhere keep
// the records in order, the chain whole and every block within its room; a
// change marks exactly the blocks whose bytes on disk it changes; emptied
// blocks leave the chain and are used again; packing puts every record in
// full blocks in table order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "store/internal/ParadoxFileBlocks.h"
#include "store/internal/ParadoxFileFormat.h"

namespace qh {
namespace {

// 100-byte records, 20 to a 2 KiB block.
constexpr uint16_t kRecordSize = 100;
constexpr size_t kPerBlock = 20;

TableShape Shape() {
  TableShape shape;
  shape.fields = {{"Code", 'A', 10}, {"Rest", 'A', 90}};
  shape.recordSize = kRecordSize;
  return shape;
}

std::vector<uint8_t> Record(int n) {
  std::vector<uint8_t> record(kRecordSize, 0);
  const std::string text = "R" + std::to_string(n);
  std::memcpy(record.data(), text.data(), text.size());
  record[kRecordSize - 1] = static_cast<uint8_t>(n);
  return record;
}

// The table packed from records 0 ... count-1, and the same as a list.
struct Pair {
  TableBlocks table;
  std::vector<std::vector<uint8_t>> model;

  explicit Pair(size_t count) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
      model.push_back(Record(static_cast<int>(i)));
      bytes.insert(bytes.end(), model.back().begin(), model.back().end());
    }
    EXPECT_EQ(table.Pack(Shape(), 2, bytes.data(), count), 0);
  }
  void Insert(size_t at, int n) {
    ASSERT_EQ(table.Insert(at, Record(n).data()), 0);
    model.insert(model.begin() + static_cast<ptrdiff_t>(at), Record(n));
  }
  void Erase(size_t at) {
    table.Erase(at);
    model.erase(model.begin() + static_cast<ptrdiff_t>(at));
  }
  void Overwrite(size_t at, int n) {
    table.Overwrite(at, Record(n).data());
    model[at] = Record(n);
  }
};

// The records, read through the table forwards, backwards, by halving and
// by a scan from every tenth, are the model's.
void ExpectRecords(const Pair& pair) {
  const TableBlocks& table = pair.table;
  const size_t count = pair.model.size();
  ASSERT_EQ(table.Count(), count);
  auto same = [&](size_t i) {
    return std::memcmp(table.Record(i), pair.model[i].data(), kRecordSize) == 0;
  };
  for (size_t i = 0; i < count; ++i) ASSERT_TRUE(same(i)) << i;
  for (size_t i = count; i-- > 0;) ASSERT_TRUE(same(i)) << i;
  for (size_t step = count / 2; step > 0; step /= 2) ASSERT_TRUE(same(count - step)) << step;
  for (size_t from = 0; from < count; from += 10) {
    const size_t wanted = std::min(count - 1, from + 7);
    const size_t found = table.FindFrom(from, [&](const uint8_t* record) {
      return std::memcmp(record, pair.model[wanted].data(), kRecordSize) == 0;
    });
    ASSERT_EQ(found, wanted) << from;
  }
  EXPECT_EQ(table.FindFrom(0, [](const uint8_t*) { return false; }), count);
}

// The records are the model's, also read through the chain; the chain is
// linked both ways and each block within its room.
void ExpectConsistent(const Pair& pair) {
  ExpectRecords(pair);
  if (::testing::Test::HasFatalFailure()) return;
  const TableBlocks& table = pair.table;
  std::vector<uint8_t> image(table.BlockSize());
  std::vector<bool> chained(table.Blocks() + 1u, false);
  size_t position = 0, blocks = 0;
  uint16_t previous = 0;
  for (uint16_t n = table.FirstBlock(); n != 0; n = table.NextBlock(n)) {
    ASSERT_LE(n, table.Blocks());
    ASSERT_FALSE(chained[n]) << "block " << n << " twice in the chain";
    chained[n] = true;
    ++blocks;
    table.BlockImage(n, image.data());
    EXPECT_EQ(paradox::Get16(image.data() + 2), previous) << "back link of block " << n;
    const size_t records = table.RecordsIn(n);
    ASSERT_GE(records, 1u);
    ASSERT_LE(records, table.PerBlock());
    EXPECT_EQ(static_cast<int16_t>(paradox::Get16(image.data() + 4)),
              static_cast<int>((records - 1) * kRecordSize));
    for (size_t r = 0; r < records; ++r, ++position) {
      ASSERT_LT(position, pair.model.size());
      EXPECT_EQ(
          std::memcmp(image.data() + 6 + r * kRecordSize, pair.model[position].data(), kRecordSize),
          0)
          << "record " << position << " in block " << n;
    }
    EXPECT_TRUE(std::all_of(image.begin() + 6 + static_cast<ptrdiff_t>(records * kRecordSize),
                            image.end(), [](uint8_t b) { return b == 0; }));
    previous = n;
  }
  EXPECT_EQ(previous, table.LastBlock());
  EXPECT_EQ(position, pair.model.size());
  EXPECT_EQ(blocks, table.ChainBlocks());
  EXPECT_EQ(blocks + table.FreeBlocks(), table.Blocks());
}

TEST(TableBlocks, PackingFillsEveryBlockButTheLast) {
  for (size_t count : {0u, 1u, 20u, 21u, 405u}) {
    Pair pair(count);
    ExpectConsistent(pair);
    EXPECT_TRUE(pair.table.Packed()) << count;
    EXPECT_EQ(pair.table.Blocks(), (count + kPerBlock - 1) / kPerBlock) << count;
    EXPECT_FALSE(pair.table.OnDisk());
  }
}

// Random changes anywhere, as a keyed table gets them, and appends and
// deletes from the front, as an unkeyed one does.
TEST(TableBlocks, RandomChangesKeepRecordsAndChain) {
  struct Case {
    const char* name;
    size_t start;
    int inserts, erases, overwrites;
    bool appendOnly;
  } cases[] = {{"FromEmpty", 0, 3000, 1000, 300, false},
               {"FromPacked", 1000, 1500, 2000, 300, false},
               {"AppendsAndDeletes", 500, 2000, 2000, 100, true},
               {"DownToNothing", 300, 0, 300, 0, false},
               {"EmptiedBlocksFilledAgain", 4000, 3000, 3900, 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair(c.start);
    std::mt19937 random(7);
    int next = 100000;
    int inserts = c.inserts, erases = c.erases, overwrites = c.overwrites;
    while (inserts + erases + overwrites > 0) {
      const int pick =
          static_cast<int>(random() % static_cast<unsigned>(inserts + erases + overwrites));
      const size_t count = pair.model.size();
      if (pick < inserts) {
        --inserts;
        pair.Insert(c.appendOnly ? count : random() % (count + 1), next++);
      } else if (pick < inserts + erases) {
        --erases;
        if (count) pair.Erase(random() % count);
      } else {
        --overwrites;
        if (count) pair.Overwrite(random() % count, next++);
      }
      if ((inserts + erases + overwrites) % 500 == 0) ExpectConsistent(pair);
      if (::testing::Test::HasFatalFailure()) return;
    }
    ExpectConsistent(pair);
  }
}

TEST(TableBlocks, AChangeMarksTheBlocksItChangesOnDisk) {
  // Blocks 1-5 full; written, so that nothing is marked.
  Pair pair(100);
  pair.table.MarkWritten(2048);
  ASSERT_EQ(pair.table.ChangedBlocks(), 0u);
  auto marked = [&] {
    std::vector<int> blocks;
    for (uint16_t n = 1; n <= pair.table.Blocks(); ++n) {
      if (pair.table.Changed(n)) blocks.push_back(n);
    }
    pair.table.MarkWritten(2048);
    return blocks;
  };

  pair.Overwrite(45, 1);  // block 3
  EXPECT_EQ(marked(), (std::vector<int>{3}));
  pair.Erase(41);  // block 3 keeps its place and closes its gap
  EXPECT_EQ(marked(), (std::vector<int>{3}));
  pair.Insert(40, 2);  // before block 3's first record: block 3 has room again
  EXPECT_EQ(marked(), (std::vector<int>{3}));
  // An insert into the full block 2 splits it: block 6 comes behind it,
  // linked to blocks 2 and 3.
  pair.Insert(25, 3);
  EXPECT_EQ(marked(), (std::vector<int>{2, 3, 6}));
  ExpectConsistent(pair);
  // Appended to the full last block: a new block after it.
  pair.Insert(pair.model.size(), 4);
  EXPECT_EQ(marked(), (std::vector<int>{5, 7}));
  // Emptying block 7 unlinks it from block 5; the next new block takes
  // its number again.
  pair.Erase(pair.model.size() - 1);
  EXPECT_EQ(marked(), (std::vector<int>{5, 7}));
  EXPECT_EQ(pair.table.FreeBlocks(), 1u);
  pair.Insert(pair.model.size(), 5);
  EXPECT_EQ(marked(), (std::vector<int>{5, 7}));
  EXPECT_EQ(pair.table.FreeBlocks(), 0u);
  EXPECT_EQ(pair.table.Blocks(), 7);
  ExpectConsistent(pair);
}

TEST(TableBlocks, AFreeBlockGoesToDiskEmptyAndOutsideTheChain) {
  Pair pair(60);
  for (int i = 0; i < 20; ++i) pair.Erase(20);  // all of block 2
  ExpectConsistent(pair);
  ASSERT_EQ(pair.table.FreeBlocks(), 1u);
  std::vector<uint8_t> image(pair.table.BlockSize(), 0xAA);
  pair.table.BlockImage(2, image.data());
  EXPECT_EQ(paradox::Get16(image.data()), 0);
  EXPECT_EQ(paradox::Get16(image.data() + 2), 0);
  EXPECT_EQ(static_cast<int16_t>(paradox::Get16(image.data() + 4)), -kRecordSize);
  EXPECT_TRUE(std::all_of(image.begin() + 6, image.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(pair.table.NextBlock(1), 3);
  EXPECT_FALSE(pair.table.Packed());
}

TEST(TableBlocks, RepackingPutsTheRecordsInFullBlocksInTheirOrder) {
  Pair pair(100);
  for (int i = 0; i < 30; ++i) pair.Erase(static_cast<size_t>(i) * 2);
  for (int i = 0; i < 15; ++i) pair.Insert(static_cast<size_t>(i) * 3, 500 + i);
  ASSERT_FALSE(pair.table.Packed());
  ASSERT_EQ(pair.table.Repack(4), 0);
  EXPECT_TRUE(pair.table.Packed());
  EXPECT_EQ(pair.table.BlockSize(), 4096u);
  ExpectConsistent(pair);

  // In a given order: backwards.
  std::vector<uint32_t> order(pair.model.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(order.size() - 1 - i);
  ASSERT_EQ(pair.table.Repack(2, &order), 0);
  std::reverse(pair.model.begin(), pair.model.end());
  EXPECT_TRUE(pair.table.Packed());
  ExpectConsistent(pair);
}

// A table whose every block number is taken (one 1000-byte record to each
// 1 KiB block) is packed into larger blocks by its next insert.
TEST(TableBlocks, AnInsertBeyondTheLastBlockNumberPacksIntoLargerBlocks) {
  TableShape shape;
  shape.fields = {{"Wide", 'A', 250}, {"A", 'A', 250}, {"B", 'A', 250}, {"C", 'A', 250}};
  shape.recordSize = 1000;
  const size_t count = 65535;
  std::vector<uint8_t> records(count * 1000);
  for (size_t i = 0; i < count; ++i) std::memcpy(records.data() + i * 1000, &i, sizeof i);
  TableBlocks table;
  ASSERT_EQ(table.Pack(shape, 1, records.data(), count), 0);
  ASSERT_EQ(table.Blocks(), 65535);
  const std::vector<uint8_t> first(1000, 7);
  ASSERT_EQ(table.Insert(0, first.data()), 0);
  EXPECT_EQ(table.BlockKiB(), 2);
  ASSERT_EQ(table.Count(), count + 1);
  EXPECT_EQ(std::memcmp(table.Record(0), first.data(), 1000), 0);
  for (size_t i = 0; i < count; i += 997) {
    EXPECT_EQ(std::memcmp(table.Record(i + 1), records.data() + i * 1000, 1000), 0) << i;
  }
}

// Records in order of their text: the first place not below a value is the
// model's, also after deletes have emptied runs of blocks.
TEST(TableBlocks, TheBoundOfAValueIsFoundAcrossEmptiedBlocks) {
  auto text = [](int n) {
    std::vector<uint8_t> record(kRecordSize, 0);
    std::snprintf(reinterpret_cast<char*>(record.data()), 10, "%06d", n);
    return record;
  };
  std::vector<uint8_t> bytes;
  std::vector<std::vector<uint8_t>> model;
  for (int n = 0; n < 4000; n += 2) {
    model.push_back(text(n));
    bytes.insert(bytes.end(), model.back().begin(), model.back().end());
  }
  TableBlocks table;
  ASSERT_EQ(table.Pack(Shape(), 2, bytes.data(), model.size()), 0);
  auto expectBounds = [&] {
    for (int n = -1; n <= 4001; n += 3) {
      const std::vector<uint8_t> value = text(std::max(n, 0));
      const auto wanted = std::lower_bound(model.begin(), model.end(), value,
                                           [](const auto& a, const auto& b) {
                                             return std::memcmp(a.data(), b.data(), 6) < 0;
                                           }) -
                          model.begin();
      ASSERT_EQ(table.LowerBound(value.data(), 0, 6), static_cast<size_t>(wanted)) << n;
    }
  };
  expectBounds();
  // Runs of whole blocks, then every other record of a stretch, then the
  // front: emptied places before, between and after the rest.
  for (auto [from, to] : {std::pair<size_t, size_t>{400, 900}, {100, 140}, {0, 60}}) {
    for (size_t i = to; i-- > from;) {
      table.Erase(i);
      model.erase(model.begin() + static_cast<ptrdiff_t>(i));
    }
    expectBounds();
  }
  for (size_t i = model.size() - 1; i > 1000; i -= 2) {
    table.Erase(i);
    model.erase(model.begin() + static_cast<ptrdiff_t>(i));
  }
  expectBounds();
}

// A foreign file may chain in a block without records: it holds no place
// of a record, and records before and after it are found across it.
TEST(TableBlocks, ABlockWithoutRecordsInTheChainIsPassedOver) {
  TableBlocks table;
  ASSERT_EQ(table.PrepareForFile(Shape(), 2, 3), 0);
  const size_t blockSize = table.BlockSize();
  const int inBlock[] = {3, 0, 2};
  int n = 0;
  std::vector<std::vector<uint8_t>> model;
  for (uint16_t number = 1; number <= 3; ++number) {
    uint8_t* block = table.BlockArea() + (number - 1) * blockSize;
    const uint16_t head[] = {static_cast<uint16_t>(number < 3 ? number + 1 : 0),
                             static_cast<uint16_t>(number - 1),
                             static_cast<uint16_t>((inBlock[number - 1] - 1) * kRecordSize)};
    std::memcpy(block, head, sizeof head);
    for (int i = 0; i < inBlock[number - 1]; ++i, ++n) {
      model.push_back(Record(n));
      std::memcpy(block + 6 + i * kRecordSize, model.back().data(), kRecordSize);
    }
  }
  ASSERT_TRUE(table.AdoptChain(1, 3, 5, 0, 2048));
  Pair pair(0);
  pair.table = std::move(table);
  pair.model = model;
  ExpectRecords(pair);
  pair.Insert(3, 50);
  pair.Erase(2);
  pair.Insert(4, 51);
  ExpectRecords(pair);
}

TEST(TableBlocks, MovedTablesKeepTheirRecords) {
  Pair pair(50);
  TableBlocks moved = std::move(pair.table);
  pair.table = std::move(moved);
  ExpectConsistent(pair);
}

}  // namespace
}  // namespace qh
