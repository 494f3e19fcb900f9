// Building the primary index: level 1 has an entry per data block; each
// higher level has an entry per block of the level below, until one block,
// the root, holds a whole level. The root is block 1, followed by the lower
// levels in order, all blocks chained in file order.
#include "store/internal/ParadoxIndex.h"

#include <algorithm>
#include <cstring>

#include "store/EngineErrors.h"
#include "store/internal/ParadoxCrypt.h"
#include "store/internal/ParadoxFileBlocks.h"
#include "store/internal/ParadoxFileFormat.h"

namespace qh {

namespace {

using namespace paradox;

struct Entry {
  const uint8_t* key;  // the first key under the entry, in a record of the table
  uint16_t block;      // the block it points to
  uint32_t records;    // records under it
};

constexpr uint16_t kBlockSizesKiB[] = {1, 2, 4, 8, 16, 32};

// The stored record count is a short; upper levels can cover more.
int16_t StoredCount(uint32_t records) {
  return static_cast<int16_t>(std::min<uint32_t>(records, 32767));
}

}  // namespace

ErrorCode BuildPrimaryIndex(const TableBlocks& table, uint32_t checksum,
                            const std::string& tableName, std::vector<uint8_t>& file) {
  const TableShape& image = table.Shape();
  const uint16_t blockKiB = table.BlockKiB();
  size_t keySize = 0;
  for (size_t i = 0; i < image.keyFields; ++i) keySize += image.fields[i].size;
  const size_t entrySize = keySize + 6;

  // An index block must hold at least two entries for the tree to narrow.
  auto entriesPerBlock = [entrySize](uint16_t kiB) {
    return (kiB * 1024u - kBlockHeadSize) / entrySize;
  };
  uint16_t indexKiB = blockKiB;
  for (uint16_t size : kBlockSizesKiB) {
    if (entriesPerBlock(indexKiB) >= 2) break;
    if (size > indexKiB) indexKiB = size;
  }
  const size_t indexBlockSize = indexKiB * 1024u;
  const size_t perBlock = entriesPerBlock(indexKiB);
  if (perBlock < 2 || entrySize > 0xFFFF) return EngineError::TableFull;

  std::vector<std::vector<Entry>> levels(1);
  levels[0].reserve(table.ChainBlocks());
  size_t first = 0;
  for (uint16_t block = table.FirstBlock(); block != 0; block = table.NextBlock(block)) {
    const size_t records = table.RecordsIn(block);
    if (records == 0) continue;
    levels[0].push_back({table.Record(first), block, static_cast<uint32_t>(records)});
    first += records;
  }
  // Blocks per level, bottom up; the upper entries get their block numbers
  // once every level's size is known.
  std::vector<size_t> blocksAt;
  while (true) {
    const size_t blocks = std::max<size_t>(1, (levels.back().size() + perBlock - 1) / perBlock);
    blocksAt.push_back(blocks);
    if (blocks == 1) break;
    std::vector<Entry> upper;
    for (size_t b = 0; b < blocks; ++b) {
      const auto begin = levels.back().begin() + b * perBlock;
      const auto end = levels.back().begin() + std::min((b + 1) * perBlock, levels.back().size());
      uint32_t records = 0;
      for (auto e = begin; e != end; ++e) records += e->records;
      upper.push_back({begin->key, 0, records});
    }
    levels.push_back(std::move(upper));
  }
  const size_t levelCount = levels.size();
  std::vector<size_t> firstBlockOf(levelCount);  // 1-based, root first
  size_t totalBlocks = 0;
  for (size_t l = levelCount; l-- > 0;) {
    firstBlockOf[l] = totalBlocks + 1;
    totalBlocks += blocksAt[l];
  }
  for (size_t l = 1; l < levelCount; ++l) {
    for (size_t i = 0; i < levels[l].size(); ++i) {
      levels[l][i].block = static_cast<uint16_t>(firstBlockOf[l - 1] + i);
    }
  }
  // An empty table has no index blocks at all.
  if (levels[0].empty()) totalBlocks = 0;
  if (totalBlocks > kMaxBlocks) return EngineError::TableFull;

  size_t entryCount = 0;
  for (const auto& level : levels) entryCount += level.size();
  HeaderFacts facts;
  facts.fileType = kPrimaryIndex;
  facts.version = image.fileVersion;
  facts.recordSize = static_cast<uint16_t>(entrySize);
  facts.blockKiB = static_cast<uint8_t>(indexKiB);
  facts.recordCount = static_cast<uint32_t>(entryCount);
  facts.fileBlocks = static_cast<uint16_t>(totalBlocks);
  facts.firstBlock = totalBlocks ? 1 : 0;
  facts.lastBlock = static_cast<uint16_t>(totalBlocks);
  facts.indexRoot = 1;
  facts.indexLevels = static_cast<uint8_t>(levelCount);
  facts.checksum = checksum;
  facts.codePage = image.codePage;
  facts.sortOrder = image.sortOrder;
  facts.autoIncrement = 1;
  facts.tableName = tableName;
  facts.fields = image.fields.data();
  facts.fieldCount = image.keyFields;
  file = BuildHeader(facts);
  if (file.empty()) return EngineError::InvalidParameter;

  const size_t headerSize = file.size();
  file.resize(headerSize + totalBlocks * indexBlockSize, 0);
  for (size_t l = levelCount; l-- > 0 && totalBlocks;) {
    const std::vector<Entry>& level = levels[l];
    for (size_t b = 0; b < blocksAt[l]; ++b) {
      const size_t number = firstBlockOf[l] + b;
      uint8_t* block = file.data() + headerSize + (number - 1) * indexBlockSize;
      const size_t first = b * perBlock;
      const size_t count = std::min(perBlock, level.size() - first);
      PutBlockHead(block, static_cast<uint16_t>(number), static_cast<uint16_t>(totalBlocks), count,
                   static_cast<uint16_t>(entrySize));
      uint8_t* out = block + kBlockHeadSize;
      for (size_t i = first; i < first + count; ++i, out += entrySize) {
        std::memcpy(out, level[i].key, keySize);
        PutRecordShort(out + keySize, static_cast<int16_t>(level[i].block));
        PutRecordShort(out + keySize + 2, StoredCount(level[i].records));
        PutRecordShort(out + keySize + 4, 0);
      }
      if (checksum) {
        ParadoxEncryptBlock(block, indexBlockSize, checksum, static_cast<uint32_t>(number));
      }
    }
  }
  return 0;
}

}  // namespace qh
