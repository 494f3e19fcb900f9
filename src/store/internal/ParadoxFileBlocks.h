// A table held in memory block by block, the way its file lays it out: data
// block n at place n of one stretch of memory, the blocks chained in table
// order, each holding its records from its start. A change touches only the
// blocks it must, as Paradox does: an insert into a full block splits it, a
// delete closes the gap within its block (so blocks may hold fewer records
// than they could), an emptied block leaves the chain and is used again
// for the next new block. Every change marks the blocks whose bytes on disk
// it changed (their records or their links), so that writing the table back
// can write just those blocks. Private to the table-file code and the
// engine.
//
// Record i is found through the blocks in chain order and a tree of their
// record counts (a Fenwick tree), so that finding a record, deleting one and
// inserting one into a block with room all take O(log blocks) however large
// the table; going from a record to the next or the one before, as scans
// and searches do, takes constant time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Types.h"
#include "store/internal/ParadoxFile.h"

namespace qh {

class TableBlocks {
 public:
  TableBlocks() = default;
  ~TableBlocks();
  TableBlocks(TableBlocks&& other) noexcept;
  TableBlocks& operator=(TableBlocks&& other) noexcept;
  TableBlocks(const TableBlocks&) = delete;
  TableBlocks& operator=(const TableBlocks&) = delete;

  // A table of `records` (count of them, one after the other) packed into
  // full blocks of blockKiB numbered in table order. 40 when memory runs
  // out, 128 when the blocks would be more than the format has.
  ErrorCode Pack(const TableShape& shape, uint16_t blockKiB, const uint8_t* records, size_t count);
  // The same table packed anew, in the order of `order` (positions in the
  // table) when given, into blocks of blockKiB.
  ErrorCode Repack(uint16_t blockKiB, const std::vector<uint32_t>* order = nullptr);

  const TableShape& Shape() const { return shape_; }
  uint16_t BlockKiB() const { return blockKiB_; }
  size_t BlockSize() const { return blockSize_; }
  size_t PerBlock() const { return perBlock_; }

  size_t Count() const { return count_; }
  uint8_t* Record(size_t i) { return Seek(i); }
  const uint8_t* Record(size_t i) const { return Seek(i); }
  // The first position from `from` on whose record `match` takes, in table
  // order; Count() when there is none. Walks the blocks' records in place.
  template <typename Match>
  size_t FindFrom(size_t from, Match match) const;
  // Hands visit(first, count) each block's records (count records one
  // after the other from first), in table order, until it answers false.
  template <typename Visit>
  void ForEachRun(Visit visit) const;
  // For records in order of their bytes [offset, offset + size): the first
  // position whose bytes there are not below `value` (Count() when none).
  // Halves over the blocks' first records, then within one block.
  size_t LowerBound(const uint8_t* value, uint16_t offset, uint16_t size) const;
  // The records one after the other, in table order.
  void CopyRecords(std::vector<uint8_t>& out) const;

  // Puts a record in at position `at` (0 ... Count()); 40 when memory runs
  // out, 128 when the table would outgrow the format.
  ErrorCode Insert(size_t at, const uint8_t* record);
  void Erase(size_t at);
  void Overwrite(size_t at, const uint8_t* record);

  // --- The blocks, for the reader and the writer ------------------------

  // Block numbers in use: 1 ... Blocks(), in the chain or free.
  uint16_t Blocks() const { return blocks_; }
  uint16_t FirstBlock() const { return first_; }
  uint16_t LastBlock() const { return last_; }
  uint16_t NextBlock(uint16_t number) const { return links_[number].next; }
  size_t RecordsIn(uint16_t number) const { return links_[number].count; }
  size_t ChainBlocks() const { return chainBlocks_; }
  size_t FreeBlocks() const { return free_.size(); }
  // Chained in table order, each block full but the last, none free.
  bool Packed() const;
  // Block `number` as it goes to disk (BlockSize() bytes, not scrambled):
  // its links and record count, its records, zeros after them; a free
  // block as an empty block outside the chain.
  void BlockImage(uint16_t number, uint8_t* out) const;

  // Whether the blocks are laid out as in the file they were read from or
  // last written to (the marked blocks aside), and that file's header size
  // and block count.
  bool OnDisk() const { return onDisk_; }
  size_t DiskHeaderSize() const { return diskHeaderSize_; }
  uint16_t DiskBlocks() const { return diskBlocks_; }
  bool Changed(uint16_t number) const { return (links_[number].flags & kChanged) != 0; }
  size_t ChangedBlocks() const { return changed_; }
  // The file now holds the blocks as they are here, after a header of
  // headerSize bytes.
  void MarkWritten(size_t headerSize);

  // The reader's steps: room for a file's `blocks` blocks read at
  // BlockArea(), then the chain from `first` taken and checked (a
  // protected table's blocks unscrambled on the way); false when the
  // chain or a block's record count is damaged.
  ErrorCode PrepareForFile(const TableShape& shape, uint16_t blockKiB, uint16_t blocks);
  uint8_t* BlockArea() { return base_; }
  bool AdoptChain(uint16_t first, uint16_t last, uint32_t recordCount, uint32_t checksum,
                  size_t headerSize);

 private:
  static constexpr uint8_t kInChain = 1, kChanged = 2;
  struct Link {
    uint16_t next = 0, prev = 0, count = 0;
    uint8_t flags = 0;
    uint32_t at = 0;  // place in chain order (order_), while in the chain
  };
  // A record's block as a place in chain order, and the position of that
  // block's first record.
  struct Place {
    size_t at = 0;
    size_t first = 0;
  };

  void Release();
  void Swap(TableBlocks& other) noexcept;
  template <typename Source>
  ErrorCode Fill(const TableShape& shape, uint16_t blockKiB, size_t count, Source source);
  ErrorCode Start(const TableShape& shape, uint16_t blockKiB);
  ErrorCode Commit(size_t blocks);
  ErrorCode Reserve(size_t blocks);
  uint8_t* Slot(uint16_t number, size_t slot) const {
    return base_ + (number - 1u) * blockSize_ + kHeadSize + slot * shape_.recordSize;
  }
  void Locate(const uint8_t* record, uint16_t* number, size_t* slot) const;
  void Mark(uint16_t number);
  uint16_t LinkNewBlock(uint16_t after);
  void Unlink(uint16_t number);

  // Chain order and the count tree.
  Place Find(size_t i) const;
  uint8_t* Seek(size_t i) const {
    if (i - cursor_.first < cursor_.count)
      return cursor_.records + (i - cursor_.first) * recordSize_;
    return SeekBlock(i);
  }
  uint8_t* SeekBlock(size_t i) const;
  void Aim(size_t at, size_t first) const;
  // An emptied place, or a block without records (a foreign file may chain
  // one in).
  bool Unfilled(size_t at) const { return order_[at] == 0 || links_[order_[at]].count == 0; }
  void AddCount(size_t at, int delta);
  size_t CountBefore(size_t at) const;
  void BuildCounts();
  void RebuildOrder();
  void PlaceAfter(size_t at, uint16_t number);

  static constexpr size_t kHeadSize = 6;

  TableShape shape_;
  uint16_t blockKiB_ = 0;
  size_t blockSize_ = 0, perBlock_ = 0;
  // The blocks: reserved address space for every block number the format
  // allows, of which the first `committed_` bytes are usable.
  uint8_t* base_ = nullptr;
  size_t reserved_ = 0, committed_ = 0;
  // Block numbers in chain order, 0 where an emptied block was (taken out
  // when they are many), and the count tree over those places: tree_[k]
  // holds the records of places (k - lowest bit of k, k], counted from 1.
  std::vector<uint16_t> order_;
  std::vector<uint32_t> tree_;
  size_t count_ = 0, holes_ = 0;
  // The block of the record last found, so that it and its neighbours are
  // found at once: its place, its first record's position, its records.
  struct Cursor {
    size_t at = 0, first = 0, count = 0;
    uint8_t* records = nullptr;
  };
  mutable Cursor cursor_;
  size_t recordSize_ = 0;
  std::vector<Link> links_;     // by block number; [0] unused
  std::vector<uint16_t> free_;  // numbered blocks outside the chain
  uint16_t blocks_ = 0, first_ = 0, last_ = 0;
  size_t chainBlocks_ = 0, changed_ = 0;
  bool onDisk_ = false;
  size_t diskHeaderSize_ = 0;
  uint16_t diskBlocks_ = 0;
};

template <typename Match>
size_t TableBlocks::FindFrom(size_t from, Match match) const {
  if (from >= count_) return count_;
  const Place place = Find(from);
  size_t first = place.first;
  size_t slot = from - first;
  for (size_t at = place.at; at < order_.size(); ++at) {
    const uint16_t number = order_[at];
    if (number == 0) continue;
    const size_t inBlock = links_[number].count;
    const uint8_t* record = Slot(number, slot);
    for (; slot < inBlock; ++slot, record += shape_.recordSize) {
      if (match(record)) return first + slot;
    }
    first += inBlock;
    slot = 0;
  }
  return count_;
}

template <typename Visit>
void TableBlocks::ForEachRun(Visit visit) const {
  for (const uint16_t number : order_) {
    if (number == 0 || links_[number].count == 0) continue;
    if (!visit(static_cast<const uint8_t*>(Slot(number, 0)), size_t{links_[number].count})) return;
  }
}

}  // namespace qh
