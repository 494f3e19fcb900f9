// Tables held block by block. The blocks live in one reservation of address
// space large enough for every block number the format allows, so that
// block n stays at its place while the table grows and a record's address
// tells its block; memory is taken from the reservation as blocks are
// numbered, and a file's blocks are populated at once when it is read. The
// memory is not advised for huge pages: where the system makes them only on
// request, the compaction that a request brings cost a fresh process three
// to four times the whole read of a 1 000 000-line table.
#include "store/internal/ParadoxFileBlocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>

#include "store/EngineErrors.h"
#include "store/internal/ParadoxCrypt.h"
#include "store/internal/ParadoxFileFormat.h"

namespace qh {

namespace {

using namespace paradox;

constexpr size_t kPage = 4096;
constexpr size_t kLargePage = 2 * 1024 * 1024;

size_t RoundUp(size_t value, size_t unit) {
  return (value + unit - 1) / unit * unit;
}

// The reservations of small tables that went, kept with their memory so
// that the next small table takes one whose pages are already there: a
// scratch table is made, read and written anew at every query, and a fresh
// reservation costs its mapping, a fault for each page and its unmapping,
// several times what such a table's own work costs. Larger ones, and more
// of them, are given back.
struct KeptArea {
  uint8_t* base = nullptr;
  size_t reserved = 0, committed = 0;
};
constexpr size_t kMaxKeptAreas = 4;
constexpr size_t kMaxKeptCommitted = 1024 * 1024;

struct KeptAreas {
  std::mutex mutex;
  std::array<KeptArea, kMaxKeptAreas> areas;
  size_t count = 0;
};

// Never destroyed: tables held by statics are released after it would be.
KeptAreas& Kept() {
  static auto* kept = new KeptAreas;
  return *kept;
}

bool KeepArea(const KeptArea& area) {
  if (area.committed > kMaxKeptCommitted) return false;
  KeptAreas& kept = Kept();
  std::lock_guard<std::mutex> hold(kept.mutex);
  if (kept.count == kMaxKeptAreas) return false;
  kept.areas[kept.count++] = area;
  return true;
}

// A kept reservation of `reserved` bytes, the most recently kept first.
bool TakeKeptArea(size_t reserved, KeptArea& area) {
  KeptAreas& kept = Kept();
  std::lock_guard<std::mutex> hold(kept.mutex);
  for (size_t i = kept.count; i-- > 0;) {
    if (kept.areas[i].reserved != reserved) continue;
    area = kept.areas[i];
    kept.areas[i] = kept.areas[--kept.count];
    return true;
  }
  return false;
}

}  // namespace

TableBlocks::~TableBlocks() {
  Release();
}

TableBlocks::TableBlocks(TableBlocks&& other) noexcept {
  Swap(other);
}

TableBlocks& TableBlocks::operator=(TableBlocks&& other) noexcept {
  if (this != &other) {
    TableBlocks gone;
    Swap(gone);
    Swap(other);
  }
  return *this;
}

void TableBlocks::Release() {
  if (base_ && !KeepArea({base_, reserved_, committed_})) munmap(base_, reserved_);
  base_ = nullptr;
  reserved_ = committed_ = 0;
}

void TableBlocks::Swap(TableBlocks& other) noexcept {
  std::swap(shape_, other.shape_);
  std::swap(blockKiB_, other.blockKiB_);
  std::swap(blockSize_, other.blockSize_);
  std::swap(perBlock_, other.perBlock_);
  std::swap(base_, other.base_);
  std::swap(reserved_, other.reserved_);
  std::swap(committed_, other.committed_);
  order_.swap(other.order_);
  tree_.swap(other.tree_);
  std::swap(count_, other.count_);
  std::swap(holes_, other.holes_);
  std::swap(cursor_, other.cursor_);
  std::swap(recordSize_, other.recordSize_);
  links_.swap(other.links_);
  free_.swap(other.free_);
  std::swap(blocks_, other.blocks_);
  std::swap(first_, other.first_);
  std::swap(last_, other.last_);
  std::swap(chainBlocks_, other.chainBlocks_);
  std::swap(changed_, other.changed_);
  std::swap(onDisk_, other.onDisk_);
  std::swap(diskHeaderSize_, other.diskHeaderSize_);
  std::swap(diskBlocks_, other.diskBlocks_);
}

// An empty table of that shape and block size, its address space reserved.
ErrorCode TableBlocks::Start(const TableShape& shape, uint16_t blockKiB) {
  if (shape.recordSize == 0 || blockKiB < 1 || blockKiB > 32) return EngineError::InvalidParameter;
  const size_t blockSize = blockKiB * 1024u;
  if (shape.recordSize > blockSize - kHeadSize) return EngineError::InvalidParameter;
  TableBlocks fresh;
  try {
    fresh.shape_ = shape;
    fresh.links_.resize(1);
  } catch (const std::bad_alloc&) {
    return EngineError::OutOfMemory;
  }
  fresh.recordSize_ = shape.recordSize;
  fresh.blockKiB_ = blockKiB;
  fresh.blockSize_ = blockSize;
  fresh.perBlock_ = (blockSize - kHeadSize) / shape.recordSize;
  // Aligned to a large page, so that large pages can back the blocks.
  const size_t size = RoundUp(size_t{kMaxBlocks} * blockSize, kLargePage);
  if (KeptArea kept; TakeKeptArea(size, kept)) {
    fresh.base_ = kept.base;
    fresh.reserved_ = kept.reserved;
    fresh.committed_ = kept.committed;
    Swap(fresh);
    return 0;
  }
  void* area = mmap(nullptr, size + kLargePage, PROT_NONE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area == MAP_FAILED) return EngineError::OutOfMemory;
  auto* start = static_cast<uint8_t*>(area);
  auto* aligned =
      reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(start), kLargePage));
  if (aligned > start) munmap(start, static_cast<size_t>(aligned - start));
  const size_t tail = kLargePage - static_cast<size_t>(aligned - start);
  if (tail) munmap(aligned + size, tail);
  fresh.base_ = aligned;
  fresh.reserved_ = size;
  Swap(fresh);
  return 0;
}

// Memory for block numbers up to `blocks`.
ErrorCode TableBlocks::Commit(size_t blocks) {
  const size_t needed = blocks * blockSize_;
  if (needed <= committed_) return 0;
  size_t size = std::max(needed, committed_ + committed_ / 2);
  size = RoundUp(size, size >= kLargePage ? kLargePage : kPage);
  size = std::min(size, reserved_);
  uint8_t* from = base_ + committed_;
  const size_t length = size - committed_;
  if (mprotect(from, length, PROT_READ | PROT_WRITE) != 0) return EngineError::OutOfMemory;
  committed_ = size;
  return 0;
}

// Room for one more block number and one more place in chain order, taken
// before a change so that the change itself cannot fail halfway.
ErrorCode TableBlocks::Reserve(size_t blocks) {
  try {
    if (order_.size() + 1 > order_.capacity()) {
      order_.reserve(std::max<size_t>(64, order_.size() * 2));
    }
    if (order_.size() + 2 > tree_.capacity()) {
      tree_.reserve(std::max<size_t>(65, order_.capacity() + 1));
    }
    if (blocks + 1 > links_.capacity()) links_.reserve(std::max(blocks + 1, links_.size() * 2));
    if (blocks > free_.capacity()) free_.reserve(std::max(blocks, free_.size() * 2));
  } catch (const std::bad_alloc&) {
    return EngineError::OutOfMemory;
  }
  return Commit(std::min<size_t>(blocks, kMaxBlocks));
}

// Numbers `count` records into full blocks 1, 2, ... in table order, the
// i-th taken from source(i).
template <typename Source>
ErrorCode TableBlocks::Fill(const TableShape& shape, uint16_t blockKiB, size_t count,
                            Source source) {
  TableBlocks packed;
  if (ErrorCode e = packed.Start(shape, blockKiB)) return e;
  const size_t perBlock = packed.perBlock_;
  const size_t blocks = (count + perBlock - 1) / perBlock;
  if (blocks > kMaxBlocks) return EngineError::TableFull;
  if (ErrorCode e = packed.Commit(blocks)) return e;
  try {
    packed.order_.reserve(blocks + 1);
    packed.tree_.reserve(blocks + 2);
    packed.links_.resize(blocks + 1);
    packed.free_.reserve(blocks);
  } catch (const std::bad_alloc&) {
    return EngineError::OutOfMemory;
  }
  const size_t size = shape.recordSize;
  for (size_t number = 1; number <= blocks; ++number) {
    const size_t from = (number - 1) * perBlock;
    const size_t inBlock = std::min(perBlock, count - from);
    uint8_t* slot = packed.Slot(static_cast<uint16_t>(number), 0);
    for (size_t i = 0; i < inBlock; ++i, slot += size) std::memcpy(slot, source(from + i), size);
    Link& link = packed.links_[number];
    link.prev = static_cast<uint16_t>(number - 1);
    link.next = static_cast<uint16_t>(number < blocks ? number + 1 : 0);
    link.count = static_cast<uint16_t>(inBlock);
    link.flags = kInChain;
    link.at = static_cast<uint32_t>(number - 1);
    packed.order_.push_back(static_cast<uint16_t>(number));
  }
  packed.count_ = count;
  packed.BuildCounts();
  packed.blocks_ = static_cast<uint16_t>(blocks);
  packed.first_ = blocks ? 1 : 0;
  packed.last_ = static_cast<uint16_t>(blocks);
  packed.chainBlocks_ = blocks;
  Swap(packed);
  return 0;
}

ErrorCode TableBlocks::Pack(const TableShape& shape, uint16_t blockKiB, const uint8_t* records,
                            size_t count) {
  const size_t size = shape.recordSize;
  return Fill(shape, blockKiB, count, [records, size](size_t i) { return records + i * size; });
}

ErrorCode TableBlocks::Repack(uint16_t blockKiB, const std::vector<uint32_t>* order) {
  // This table is left only once the packed one is complete.
  return Fill(shape_, blockKiB, count_,
              [this, order](size_t i) { return Seek(order ? (*order)[i] : i); });
}

void TableBlocks::CopyRecords(std::vector<uint8_t>& out) const {
  const size_t size = shape_.recordSize;
  out.resize(count_ * size);
  uint8_t* to = out.data();
  for (uint16_t number = first_; number != 0; number = links_[number].next) {
    const size_t bytes = links_[number].count * size;
    std::memcpy(to, Slot(number, 0), bytes);
    to += bytes;
  }
}

// The place in chain order of the block holding record i: the last place
// whose records before it are at most i (an emptied place is never it).
TableBlocks::Place TableBlocks::Find(size_t i) const {
  const size_t places = order_.size();
  size_t k = 0, rest = i;
  for (size_t step = std::bit_floor(places); step != 0; step >>= 1) {
    if (k + step <= places && tree_[k + step] <= rest) {
      k += step;
      rest -= tree_[k];
    }
  }
  return {k, i - rest};
}

void TableBlocks::Aim(size_t at, size_t first) const {
  const uint16_t number = order_[at];
  cursor_ = {at, first, links_[number].count, Slot(number, 0)};
}

// Record i outside the block last found: in the block after it or the one
// before it (as a scan goes on), else found through the count tree.
uint8_t* TableBlocks::SeekBlock(size_t i) const {
  if (cursor_.records && i == cursor_.first + cursor_.count) {
    size_t at = cursor_.at + 1;
    while (Unfilled(at)) ++at;
    Aim(at, i);
  } else if (cursor_.records && i + 1 == cursor_.first) {
    size_t at = cursor_.at - 1;
    while (Unfilled(at)) --at;
    Aim(at, i + 1 - links_[order_[at]].count);
  } else {
    const Place place = Find(i);
    Aim(place.at, place.first);
  }
  return cursor_.records + (i - cursor_.first) * recordSize_;
}

size_t TableBlocks::LowerBound(const uint8_t* value, uint16_t offset, uint16_t size) const {
  auto below = [&](const uint8_t* record) { return std::memcmp(record + offset, value, size) < 0; };
  // The first place whose block starts at or after the value; places
  // without records are passed over to the next block in chain order.
  size_t low = 0, high = order_.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    size_t at = mid;
    if (Unfilled(at)) {
      const size_t before = CountBefore(at);
      at = before < count_ ? Find(before).at : order_.size();
      if (at >= high) {
        high = mid;
        continue;
      }
    }
    if (below(Slot(order_[at], 0))) {
      low = at + 1;
    } else {
      high = mid;
    }
  }
  // The answer lies in the last block before that place, or is its first.
  const size_t before = CountBefore(low);
  if (before == 0) return 0;
  const Place block = Find(before - 1);
  const uint16_t number = order_[block.at];
  const size_t inBlock = links_[number].count;
  size_t first = 0, last = inBlock;
  while (first < last) {
    const size_t mid = first + (last - first) / 2;
    if (below(Slot(number, mid))) {
      first = mid + 1;
    } else {
      last = mid;
    }
  }
  return block.first + first;
}

void TableBlocks::AddCount(size_t at, int delta) {
  for (size_t k = at + 1; k < tree_.size(); k += k & (~k + 1)) {
    tree_[k] = static_cast<uint32_t>(static_cast<int64_t>(tree_[k]) + delta);
  }
}

// The records of the places before `at`.
size_t TableBlocks::CountBefore(size_t at) const {
  size_t sum = 0;
  for (size_t k = at; k > 0; k &= k - 1) sum += tree_[k];
  return sum;
}

void TableBlocks::BuildCounts() {
  const size_t places = order_.size();
  tree_.assign(places + 1, 0);
  for (size_t k = 1; k <= places; ++k) {
    if (order_[k - 1]) tree_[k] += links_[order_[k - 1]].count;
    const size_t parent = k + (k & (~k + 1));
    if (parent <= places) tree_[parent] += tree_[k];
  }
  cursor_ = Cursor();
}

// Chain order taken afresh from the chain, without emptied places.
void TableBlocks::RebuildOrder() {
  order_.clear();
  for (uint16_t number = first_; number != 0; number = links_[number].next) {
    links_[number].at = static_cast<uint32_t>(order_.size());
    order_.push_back(number);
  }
  holes_ = 0;
  BuildCounts();
}

// Gives a block just chained in behind the block at place `at` its place in
// chain order: at the end, in an emptied place right behind, or else by
// taking the order afresh from the chain.
void TableBlocks::PlaceAfter(size_t at, uint16_t number) {
  const size_t place = at + 1;
  if (place == order_.size()) {
    order_.push_back(number);
    links_[number].at = static_cast<uint32_t>(place);
    // The new tree entry covers the places (k - lowest bit of k, k].
    const size_t k = place + 1;
    tree_.push_back(static_cast<uint32_t>(links_[number].count + CountBefore(k - 1) -
                                          CountBefore(k - (k & (~k + 1)))));
  } else if (order_[place] == 0) {
    order_[place] = number;
    links_[number].at = static_cast<uint32_t>(place);
    --holes_;
    AddCount(place, links_[number].count);
  } else {
    RebuildOrder();
  }
}

void TableBlocks::Locate(const uint8_t* record, uint16_t* number, size_t* slot) const {
  const auto offset = static_cast<size_t>(record - base_);
  *number = static_cast<uint16_t>(offset / blockSize_ + 1);
  *slot = (offset % blockSize_ - kHeadSize) / shape_.recordSize;
}

void TableBlocks::Mark(uint16_t number) {
  if (!(links_[number].flags & kChanged)) {
    links_[number].flags |= kChanged;
    ++changed_;
  }
}

// Chains a block in after `after` (0: at the front): a free one, else the
// next number. The caller has made room (Reserve) and checked that a
// number is left.
uint16_t TableBlocks::LinkNewBlock(uint16_t after) {
  uint16_t number;
  if (!free_.empty()) {
    number = free_.back();
    free_.pop_back();
  } else {
    number = ++blocks_;
    links_.emplace_back();
  }
  Link& link = links_[number];
  const uint16_t next = after ? links_[after].next : first_;
  link.prev = after;
  link.next = next;
  link.count = 0;
  link.flags |= kInChain;
  if (after) {
    links_[after].next = number;
    Mark(after);
  } else {
    first_ = number;
  }
  if (next) {
    links_[next].prev = number;
    Mark(next);
  } else {
    last_ = number;
  }
  ++chainBlocks_;
  Mark(number);
  return number;
}

// Takes an emptied block out of the chain; it is free for the next new one.
void TableBlocks::Unlink(uint16_t number) {
  Link& link = links_[number];
  if (link.prev) {
    links_[link.prev].next = link.next;
    Mark(link.prev);
  } else {
    first_ = link.next;
  }
  if (link.next) {
    links_[link.next].prev = link.prev;
    Mark(link.next);
  } else {
    last_ = link.prev;
  }
  link.next = link.prev = 0;
  link.flags &= static_cast<uint8_t>(~kInChain);
  --chainBlocks_;
  free_.push_back(number);
  Mark(number);
}

ErrorCode TableBlocks::Insert(size_t at, const uint8_t* record) {
  if (free_.empty() && blocks_ == kMaxBlocks) {
    // Every block number is taken: the table packed into blocks twice as
    // large (or, at the largest, packed) leaves numbers free.
    const uint16_t kiB = static_cast<uint16_t>(std::min(blockKiB_ * 2, 32));
    if (ErrorCode e = Repack(kiB)) return e;
    if (free_.empty() && blocks_ == kMaxBlocks) return EngineError::TableFull;
  }
  if (ErrorCode e = Reserve(size_t{blocks_} + 1)) return e;
  const size_t size = shape_.recordSize;
  uint16_t number = last_;
  size_t slot = number ? links_[number].count : 0;
  if (at < count_) {
    const Place place = Find(at);
    number = order_[place.at];
    slot = at - place.first;
  }
  if (number == 0) {
    number = LinkNewBlock(0);
    RebuildOrder();
  } else if (links_[number].count == perBlock_) {
    const uint16_t before = links_[number].prev;
    if (slot == 0 && before && links_[before].count < perBlock_) {
      // Before the first record of a full block: at the end of the block
      // before it.
      number = before;
      slot = links_[number].count;
    } else {
      // A full block is split where the record goes: the records after it
      // move into a new block behind; appended, the record starts one.
      const uint16_t fresh = LinkNewBlock(number);
      PlaceAfter(links_[number].at, fresh);
      const size_t moved = links_[number].count - slot;
      if (moved) {
        std::memcpy(Slot(fresh, 0), Slot(number, slot), moved * size);
        links_[fresh].count = static_cast<uint16_t>(moved);
        links_[number].count = static_cast<uint16_t>(slot);
        AddCount(links_[number].at, -static_cast<int>(moved));
        AddCount(links_[fresh].at, static_cast<int>(moved));
      } else {
        number = fresh;
        slot = 0;
      }
    }
  }
  Link& link = links_[number];
  uint8_t* place = Slot(number, slot);
  std::memmove(place + size, place, (link.count - slot) * size);
  std::memcpy(place, record, size);
  ++link.count;
  AddCount(link.at, 1);
  ++count_;
  cursor_ = Cursor();
  Mark(number);
  return 0;
}

void TableBlocks::Erase(size_t at) {
  const size_t size = shape_.recordSize;
  const Place found = Find(at);
  const uint16_t number = order_[found.at];
  const size_t slot = at - found.first;
  Link& link = links_[number];
  uint8_t* place = Slot(number, slot);
  std::memmove(place, place + size, (link.count - slot - 1) * size);
  --link.count;
  AddCount(found.at, -1);
  --count_;
  cursor_ = Cursor();
  Mark(number);
  if (link.count == 0) {
    Unlink(number);
    order_[found.at] = 0;
    // Emptied places are taken out once they are half the order, so that
    // deleting every record costs no more than a pass over the blocks.
    if (++holes_ * 2 > order_.size()) RebuildOrder();
  }
}

void TableBlocks::Overwrite(size_t at, const uint8_t* record) {
  uint8_t* stored = Seek(at);
  uint16_t number;
  size_t slot;
  Locate(stored, &number, &slot);
  std::memcpy(stored, record, shape_.recordSize);
  Mark(number);
}

bool TableBlocks::Packed() const {
  if (!free_.empty() || chainBlocks_ != blocks_) return false;
  for (size_t number = 1; number <= blocks_; ++number) {
    const Link& link = links_[number];
    const bool last = number == blocks_;
    if (link.prev != number - 1 || link.next != (last ? 0 : number + 1)) return false;
    if (last ? link.count == 0 : link.count != perBlock_) return false;
  }
  return true;
}

void TableBlocks::BlockImage(uint16_t number, uint8_t* out) const {
  const Link& link = links_[number];
  const size_t bytes = link.count * size_t{shape_.recordSize};
  std::memset(out + kHeadSize + bytes, 0, blockSize_ - kHeadSize - bytes);
  std::memcpy(out + kHeadSize, Slot(number, 0), bytes);
  PutBlockLinks(out, link.next, link.prev, link.count, shape_.recordSize);
}

void TableBlocks::MarkWritten(size_t headerSize) {
  for (Link& link : links_) link.flags &= kInChain;
  changed_ = 0;
  onDisk_ = true;
  diskHeaderSize_ = headerSize;
  diskBlocks_ = blocks_;
}

ErrorCode TableBlocks::PrepareForFile(const TableShape& shape, uint16_t blockKiB, uint16_t blocks) {
  if (ErrorCode e = Start(shape, blockKiB)) return e;
  if (ErrorCode e = Commit(blocks)) return e;
  try {
    links_.resize(size_t{blocks} + 1);
    free_.reserve(blocks);
  } catch (const std::bad_alloc&) {
    return EngineError::OutOfMemory;
  }
  blocks_ = blocks;
  return 0;
}

bool TableBlocks::AdoptChain(uint16_t first, uint16_t last, uint32_t recordCount, uint32_t checksum,
                             size_t headerSize) {
  const size_t size = shape_.recordSize;
  if (recordCount > size_t{blocks_} * perBlock_) return false;
  try {
    order_.reserve(size_t{blocks_} + 1);
    tree_.reserve(size_t{blocks_} + 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint16_t previous = 0;
  size_t records = 0, chained = 0;
  for (uint16_t number = first; number != 0;) {
    if (number > blocks_ || (links_[number].flags & kInChain)) return false;
    uint8_t* block = base_ + (number - 1u) * blockSize_;
    if (checksum) ParadoxDecryptBlock(block, blockSize_, checksum, number);
    const uint16_t next = Get16(block);
    if (Get16(block + 2) != previous) return false;
    const int lastRecordAt = static_cast<int16_t>(Get16(block + 4));
    size_t inBlock = 0;
    if (lastRecordAt != -static_cast<int>(size)) {
      if (lastRecordAt < 0 || lastRecordAt % size != 0) return false;
      inBlock = static_cast<size_t>(lastRecordAt) / size + 1;
      if (inBlock > perBlock_ || records + inBlock > recordCount) return false;
    }
    records += inBlock;
    links_[number] = {next, previous, static_cast<uint16_t>(inBlock), kInChain,
                      static_cast<uint32_t>(order_.size())};
    order_.push_back(number);
    ++chained;
    previous = number;
    number = next;
  }
  if (records != recordCount) return false;
  if (previous != 0 && last != previous) return false;
  for (uint16_t number = 1; number <= blocks_ && number != 0; ++number) {
    if (!(links_[number].flags & kInChain)) free_.push_back(number);
  }
  first_ = previous ? first : 0;
  last_ = previous;
  chainBlocks_ = chained;
  count_ = records;
  BuildCounts();
  changed_ = 0;
  onDisk_ = true;
  diskHeaderSize_ = headerSize;
  diskBlocks_ = blocks_;
  return true;
}

}  // namespace qh
