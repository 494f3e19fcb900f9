// Record buffers, navigation, insert, update, delete and field search on
// the tables held in memory. Keyed tables keep their records in key order;
// unkeyed tables keep the order of insertion.
#include <algorithm>
#include <new>

#include "store/TableStore.h"
#include "store/internal/FieldCodec.h"
#include "store/internal/TableEngine.h"

namespace qh {

using namespace engine;

namespace {

// Other handles on the table keep their records when one is inserted or
// deleted at `at`.
void ShiftForInsert(LoadedTable& table, const OpenTable* self, int32_t at) {
  for (OpenTable* other : table.handles) {
    if (other == self) continue;
    // A negative position means the table was empty, so the new record is the only one and becomes
    // current.
    if (other->current < 0) {
      other->current = 0;
    } else if (other->current >= at) {
      // With an insert at 2, a handle on 3 goes to 4 and one on 1 stays, so both still stand on
      // the record they had.
      ++other->current;
    }
  }
}

// A handle that stood on the deleted record is left on the one that took
// its place (the new last record when there is none), which is not its own.
void ShiftForDelete(LoadedTable& table, const OpenTable* self, int32_t at) {
  // The count after the erase, so this must run once the record is out of the blocks.
  const auto count = static_cast<int32_t>(table.Count());
  for (OpenTable* other : table.handles) {
    if (other == self) continue;
    if (other->current == at) {
      other->recordGone = true;
      // Tells FieldSearch that the record now at this position has not been looked at yet. It is
      // false when the last record was deleted and the handle has to step back.
      other->onFollowing = at < count;
    }
    if (other->current > at) --other->current;
    // With 5 records and the last one (4) deleted, count is 4 and a handle on 4 goes to 3. When
    // the only record is deleted this gives -1, the position in an empty table.
    if (other->current >= count) other->current = count - 1;
  }
}

// The table handle is checked first, then the buffer handle, then whether the two fit together;
// the first failure decides the error.
ErrorCode CheckPair(TableHandle table, RecordHandle buffer, OpenTable*& handle,
                    RecordBuffer*& record) {
  if (ErrorCode e = CheckTable(table, handle)) return e;
  if (ErrorCode e = CheckBuffer(buffer, record)) return e;
  return CheckFits(*record, *handle->table);
}

// Scans in record order from `from` for the field equal to `value`, its
// first eight bytes compared as one number.
int32_t ScanEqual(LoadedTable& table, int32_t from, const uint8_t* value, const FieldInfo& field) {
  const uint16_t offset = field.offset;
  const TableBlocks& blocks = table.blocks;
  size_t found;
  // A shorter field has no eight bytes to load, and reading them could run past the end of the
  // value or the record.
  if (field.size < 8) {
    found = blocks.FindFrom(static_cast<size_t>(from), [&](const uint8_t* record) {
      return std::memcmp(record + offset, value, field.size) == 0;
    });
  } else {
    uint64_t head;
    // Copied with memcpy because a field can start at any offset. Byte order does not matter, as
    // both sides are loaded alike and only tested for equality.
    std::memcpy(&head, value, sizeof head);
    const size_t rest = field.size - sizeof head;
    found = blocks.FindFrom(static_cast<size_t>(from), [&](const uint8_t* record) {
      uint64_t candidateHead;
      std::memcpy(&candidateHead, record + offset, sizeof candidateHead);
      return candidateHead == head && std::memcmp(record + offset + 8, value + 8, rest) == 0;
    });
  }
  // The block search answers with the record count when nothing matches.
  return found == blocks.Count() ? -1 : static_cast<int32_t>(found);
}

// The record whose field is the smallest at or after `value`, the first in
// record order among equal ones; -1 when every field is below it.
int32_t ScanClosest(LoadedTable& table, const uint8_t* value, const FieldInfo& field) {
  // Looks at all records unless an exact match ends the loop. For the value 6 in fields 5, 9, 7
  // the best is first 9, then 7. The strict comparison with the best so far keeps the earlier of
  // two equal fields.
  const auto count = static_cast<int32_t>(table.Count());
  int32_t best = -1;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* candidate = table.Record(i) + field.offset;
    const int order = std::memcmp(candidate, value, field.size);
    if (order == 0) return i;
    if (order > 0 &&
        (best < 0 || std::memcmp(candidate, table.Record(best) + field.offset, field.size) < 0)) {
      best = i;
    }
  }
  return best;
}

}  // namespace

namespace engine {

// The way out for a change that failed after BeginChange. The lock is given up only when the table
// holds no unsaved changes; with earlier ones pending it must stay held. The code is handed back
// so that callers can return it directly.
ErrorCode Refused(LoadedTable& table, ErrorCode code) {
  if (!table.dirty) table.lock.Release();
  return code;
}

// Shared insert step. Every refusal comes before the table is altered, so a failed call leaves
// records, search memo and handles as they were.
ErrorCode PutRecord(LoadedTable& loaded, OpenTable& handle, const uint8_t* bytes) {
  const Layout& layout = *loaded.layout;
  const auto count = static_cast<int32_t>(loaded.Count());
  // A block size of 0 for one record more than now means that the table cannot grow.
  if (TableBlockSizeKiB(layout.recordSize, loaded.Count() + 1, loaded.blocks.BlockKiB()) == 0) {
    return Refused(loaded, EngineError::TableFull);
  }
  int32_t at = count;
  if (layout.keySize) {
    // The first record whose key is not below the new one. With keys 10, 20, 30 a new 25 goes in
    // at 2, while a new 20 finds its equal at 1 and is refused. Without a key the record goes to
    // the end.
    at = LowerBound(loaded, 0, bytes, 0, layout.keySize);
    if (at < count && std::memcmp(loaded.Record(at), bytes, layout.keySize) == 0) {
      return Refused(loaded, EngineError::KeyViolation);
    }
  }
  if (ErrorCode e = loaded.blocks.Insert(static_cast<size_t>(at), bytes)) return Refused(loaded, e);
  // The memo holds record positions, which the insert has just shifted.
  loaded.memo.Inserted(at);
  loaded.dirty = true;
  handle.MoveTo(at);
  ShiftForInsert(loaded, &handle, at);
  return 0;
}

}  // namespace engine

ErrorCode RecordBufferOpen(TableHandle table, RecordHandle* buffer) {
  OpenTable* handle = nullptr;
  if (ErrorCode e = CheckTable(table, handle)) return e;
  if (!buffer) return EngineError::InvalidParameter;
  // A slot without a layout is free. The handle is the slot index plus 1, so 0 is never given out
  // for an open buffer.
  auto free = std::find_if(theEngine.buffers.begin(), theEngine.buffers.end(),
                           [](const RecordBuffer& b) { return !b.layout; });
  if (free == theEngine.buffers.end()) return EngineError::NoRecordHandles;
  // The bytes are allocated before the layout is set, so a failed allocation leaves the slot free.
  try {
    free->bytes.assign(handle->table->layout->recordSize, 0);
  } catch (const std::bad_alloc&) {
    return EngineError::OutOfMemory;
  }
  free->layout = handle->table->layout;
  *buffer = static_cast<RecordHandle>(free - theEngine.buffers.begin() + 1);
  return 0;
}

ErrorCode RecordBufferClose(RecordHandle buffer) {
  RecordBuffer* record = nullptr;
  if (ErrorCode e = CheckBuffer(buffer, record)) return e;
  *record = RecordBuffer();
  return 0;
}

ErrorCode RecordBufferClear(RecordHandle buffer) {
  RecordBuffer* record = nullptr;
  if (ErrorCode e = CheckBuffer(buffer, record)) return e;
  std::fill(record->bytes.begin(), record->bytes.end(), 0);
  return 0;
}

ErrorCode RecordBufferCopy(RecordHandle from, RecordHandle to) {
  RecordBuffer* source = nullptr;
  RecordBuffer* target = nullptr;
  if (ErrorCode e = CheckBuffer(from, source)) return e;
  if (ErrorCode e = CheckBuffer(to, target)) return e;
  // Buffers with one shared layout need no comparison. For others the structures must match, which
  // also makes the copy below fit the target.
  if (source->layout != target->layout && !SameStructure(*source->layout, *target->layout)) {
    return EngineError::StructureDiffers;
  }
  std::memcpy(target->bytes.data(), source->bytes.data(), source->bytes.size());
  return 0;
}

// Reads by position: after a delete through another handle it gives the record that took the place
// of the deleted one.
ErrorCode RecordGet(TableHandle table, RecordHandle buffer) {
  OpenTable* handle = nullptr;
  RecordBuffer* record = nullptr;
  if (ErrorCode e = CheckPair(table, buffer, handle, record)) return e;
  if (handle->current < 0) return EngineError::EmptyTable;
  std::memcpy(record->bytes.data(), handle->table->Record(handle->current), record->bytes.size());
  return 0;
}

// Record numbers start at 1 and positions at 0, so number 1 moves to position 0.
ErrorCode RecordGoto(TableHandle table, int32_t number) {
  OpenTable* handle = nullptr;
  if (ErrorCode e = CheckTable(table, handle)) return e;
  const auto count = static_cast<int32_t>(handle->table->Count());
  if (count == 0) return EngineError::EmptyTable;
  if (number < 1 || number > count) return EngineError::OutOfRange;
  handle->MoveTo(number - 1);
  return 0;
}

ErrorCode RecordFirst(TableHandle table) {
  OpenTable* handle = nullptr;
  if (ErrorCode e = CheckTable(table, handle)) return e;
  // An empty table answers EndOfTable here, where RecordGoto answers EmptyTable.
  if (handle->table->Count() == 0) return EngineError::EndOfTable;
  handle->MoveTo(0);
  return 0;
}

ErrorCode RecordNext(TableHandle table) {
  OpenTable* handle = nullptr;
  if (ErrorCode e = CheckTable(table, handle)) return e;
  // Covers the empty table too: current is -1 there, and 0 >= 0 gives EndOfTable.
  if (handle->current + 1 >= static_cast<int32_t>(handle->table->Count())) {
    return EngineError::EndOfTable;
  }
  handle->MoveTo(handle->current + 1);
  return 0;
}

ErrorCode RecordPrev(TableHandle table) {
  OpenTable* handle = nullptr;
  if (ErrorCode e = CheckTable(table, handle)) return e;
  if (handle->current <= 0) return EngineError::StartOfTable;
  handle->MoveTo(handle->current - 1);
  return 0;
}

ErrorCode RecordInsert(TableHandle table, RecordHandle buffer) {
  OpenTable* handle = nullptr;
  RecordBuffer* record = nullptr;
  if (ErrorCode e = CheckPair(table, buffer, handle, record)) return e;
  LoadedTable& loaded = *handle->table;
  if (ErrorCode e = BeginChange(loaded, nullptr)) return e;
  // Tested again on the table as BeginChange leaves it, since the first test in CheckPair came
  // before that call.
  if (ErrorCode e = CheckFits(*record, loaded)) return Refused(loaded, e);
  return PutRecord(loaded, *handle, record->bytes.data());
}

// Replaces the current record. With an unchanged key, or no key, the bytes are overwritten in
// place and no other handle moves. With a new key the record is inserted at its new place and
// erased at the old one, and all positions are adjusted.
ErrorCode RecordUpdate(TableHandle table, RecordHandle buffer) {
  OpenTable* handle = nullptr;
  RecordBuffer* record = nullptr;
  if (ErrorCode e = CheckPair(table, buffer, handle, record)) return e;
  LoadedTable& loaded = *handle->table;
  if (handle->current < 0) return EngineError::EmptyTable;
  if (ErrorCode e = BeginChange(loaded, handle)) return e;
  // The handle had a record before BeginChange and has none after it, hence a different error from
  // the one above.
  if (handle->current < 0) return Refused(loaded, EngineError::RecordNotFound);
  if (ErrorCode e = CheckFits(*record, loaded)) return Refused(loaded, e);
  const Layout& layout = *loaded.layout;
  const uint8_t* bytes = record->bytes.data();
  const int32_t current = handle->current;
  uint8_t* stored = loaded.Record(current);
  if (layout.keySize == 0 || std::memcmp(stored, bytes, layout.keySize) == 0) {
    loaded.blocks.Overwrite(static_cast<size_t>(current), bytes);
    loaded.memo.Overwritten(current);
    loaded.dirty = true;
    handle->MoveTo(current);
    return 0;
  }

  // A new key moves the record to its place in key order.
  int32_t at = LowerBound(loaded, 0, bytes, 0, layout.keySize);
  // The old record is still in the table but cannot match, as its key was just found to differ. An
  // equal key therefore belongs to another record.
  if (at < static_cast<int32_t>(loaded.Count()) &&
      std::memcmp(loaded.Record(at), bytes, layout.keySize) == 0) {
    return Refused(loaded, EngineError::KeyViolation);
  }
  // Put in at its new place first, so that a failure leaves the old record.
  if (ErrorCode e = loaded.blocks.Insert(static_cast<size_t>(at), bytes)) {
    return Refused(loaded, e);
  }
  loaded.memo.Inserted(at);
  // With keys 10, 20, 30, 40, changing 30 to 15 inserts at 1 and pushes the old record from 2 to
  // 3. Changing 20 to 35 inserts at 3, leaves the old one at 1, and its erase then moves the new
  // one from 3 to 2.
  const int32_t old = at <= current ? current + 1 : current;
  loaded.blocks.Erase(static_cast<size_t>(old));
  loaded.memo.Erased(old);
  if (at > current) --at;
  loaded.dirty = true;
  handle->MoveTo(at);
  for (OpenTable* other : loaded.handles) {
    if (other == handle) continue;
    // Handles on the changed record follow it to its new place. The rest are moved as for a delete
    // at current followed by an insert at the final place, in that order.
    if (other->current == current) {
      other->current = at;
      continue;
    }
    if (other->current > current) --other->current;
    if (other->current >= at) ++other->current;
  }
  return 0;
}

ErrorCode RecordDelete(TableHandle table) {
  OpenTable* handle = nullptr;
  if (ErrorCode e = CheckTable(table, handle)) return e;
  LoadedTable& loaded = *handle->table;
  if (handle->current < 0) return EngineError::EmptyTable;
  if (ErrorCode e = BeginChange(loaded, handle)) return e;
  if (handle->current < 0) return Refused(loaded, EngineError::RecordNotFound);
  const int32_t current = handle->current;
  const auto last = static_cast<int32_t>(loaded.Count()) - 1;
  loaded.blocks.Erase(static_cast<size_t>(current));
  loaded.memo.Erased(current);
  loaded.dirty = true;
  // Deleting the last of 5 records moves from 4 to 3, deleting position 2 stays at 2, and deleting
  // the only record gives -1.
  handle->MoveTo(std::min(current, last - 1));
  handle->onFollowing = current < last;
  ShiftForDelete(loaded, handle, current);
  return 0;
}

// Mode 0 looks for the first match, mode 1 for the next one, and mode 2 for the closest value at
// or above the given one. The first field of a keyed table uses binary search; other fields are
// scanned, and modes 0 and 1 use the search memo to shorten repeated scans.
ErrorCode FieldSearch(TableHandle table, RecordHandle buffer, uint16_t field, uint16_t mode) {
  OpenTable* handle = nullptr;
  RecordBuffer* record = nullptr;
  if (ErrorCode e = CheckPair(table, buffer, handle, record)) return e;
  LoadedTable& loaded = *handle->table;
  const Layout& layout = *loaded.layout;
  if (field == 0 || field > layout.fields.size()) return EngineError::InvalidFieldHandle;
  if (mode > 2) return EngineError::InvalidParameter;
  const FieldInfo& info = layout.fields[field - 1];
  const uint8_t* value = record->bytes.data() + info.offset;
  const auto count = static_cast<int32_t>(loaded.Count());
  if (count == 0) return EngineError::RecordNotFound;
  auto equal = [&](int32_t i) {
    return std::memcmp(loaded.Record(i) + info.offset, value, info.size) == 0;
  };

  // The next match: after the current record, or from it when it has not
  // been looked at yet (it took the place of a deleted one).
  const int32_t from =
      mode == 1 ? handle->current + (handle->onFollowing && handle->current >= 0 ? 0 : 1) : 0;
  int32_t found = -1;
  if (field == 1 && layout.keyFields > 0) {
    // Records are in order of the first key field: binary search.
    found = LowerBound(loaded, from, value, info.offset, info.size);
    // The count means that every record searched is below the value. Mode 2 accepts the larger
    // neighbour; the other modes need equality.
    if (found == count || (mode != 2 && !equal(found))) found = -1;
  } else if (mode == 2) {
    found = ScanClosest(loaded, value, info);
  } else {
    SearchMemo& memo = loaded.memo;
    // The field is compared first, so the remembered value has the size of this field when memcmp
    // reads it.
    const bool known = memo.field == field && std::memcmp(memo.value.data(), value, info.size) == 0;
    if (mode == 1) {
      // No match lies at or after the ceiling, so a search starting there can end without a scan.
      found = known && from >= memo.ceiling ? -1 : ScanEqual(loaded, from, value, info);
      // None from here to the end of the table.
      if (known && found < 0) memo.ceiling = std::min(memo.ceiling, from);
    } else {
      // No match lies before the floor. If the first match was at 40, a repeated search starts at
      // 40; if there was none, the floor is the record count and nothing is left to scan.
      found = known && memo.floor >= memo.ceiling
                  ? -1
                  : ScanEqual(loaded, known ? memo.floor : 0, value, info);
      // Storing the value can run out of memory. The search result still holds, but the
      // half-updated memo must be dropped.
      try {
        if (!known) {
          memo.value.assign(value, value + info.size);
          memo.field = field;
          memo.ceiling = INT32_MAX;
        }
        memo.floor = found < 0 ? count : found;
      } catch (const std::bad_alloc&) {
        memo.Forget();
      }
    }
  }
  if (found < 0) return EngineError::RecordNotFound;
  handle->MoveTo(found);
  // In mode 2 the handle moves to the closest record even though the answer is RecordNotFound.
  // When there is no such record, the same code is returned above and the handle stays.
  return mode == 2 && !equal(found) ? EngineError::RecordNotFound : ErrorCode{0};
}

ErrorCode TableRecordCount(TableHandle table, int32_t* count) {
  OpenTable* handle = nullptr;
  if (ErrorCode e = CheckTable(table, handle)) return e;
  if (!count) return EngineError::InvalidParameter;
  *count = static_cast<int32_t>(handle->table->Count());
  return 0;
}

// Counts from 1, so the result can be passed back to RecordGoto.
ErrorCode RecordNumber(TableHandle table, int32_t* number) {
  OpenTable* handle = nullptr;
  if (ErrorCode e = CheckTable(table, handle)) return e;
  if (!number) return EngineError::InvalidParameter;
  if (handle->current < 0) return EngineError::EmptyTable;
  *number = handle->current + 1;
  return 0;
}

}  // namespace qh
