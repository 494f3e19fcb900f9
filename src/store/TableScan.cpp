// The scan over an open table's records in place, and the copies of the
// records it takes into the result table.
#include "store/TableScan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "store/internal/FieldCodec.h"
#include "store/internal/TableEngine.h"

namespace qh {

using namespace engine;

namespace {

// The records of a table's blocks lie one after the other in memory (a
// block's records, then the next block's, in a table read or written
// packed); a fetch beyond the table is harmless, since a prefetch never
// faults.
constexpr size_t kFetchAheadRecords = 8;
constexpr size_t kCacheLine = 64;

bool ReadsAs(char type, ScanRead read) {
  switch (read) {
    case ScanRead::Text:
      return type == 'A';
    case ScanRead::Number:
      return type == 'N' || type == '$' || type == 'S' || type == 'L' || type == 'I';
    case ScanRead::Date:
      return type == 'D';
  }
  return false;
}

// One field of a taken record put into the result as the typed field
// functions would put the value read from it: alpha text up to its first
// NUL and NUL padded, numbers in the codec's one encoding of their value,
// the other types byte for byte (their encodings are one to one).
void CopyField(const ScanFieldPlace& from, const uint8_t* record, uint8_t* out) {
  const uint8_t* bytes = record + from.offset;
  if (from.type == 'A') {
    const size_t length = strnlen(reinterpret_cast<const char*>(bytes), from.size);
    std::memcpy(out, bytes, length);
    std::memset(out + length, 0, from.size - length);
  } else if (from.type == 'N' || from.type == '$') {
    EncodeNumber(out, DecodeNumber(bytes));
  } else {
    std::memcpy(out, bytes, from.size);
  }
}

// A taken record of `layout`'s structure into the result.
ErrorCode Insert(OpenTable& target, const Layout& layout, const uint8_t* record) {
  LoadedTable& result = *target.table;
  if (ErrorCode e = BeginChange(result, nullptr)) return e;
  // Read again meanwhile, the result may have taken another structure.
  if (result.layout.get() != &layout && !SameStructure(*result.layout, layout)) {
    return Refused(result, EngineError::StructureDiffers);
  }
  return PutRecord(result, target, record);
}

}  // namespace

std::string_view ScannedRecord::Text(uint16_t slot) const {
  const ScanFieldPlace& place = places_[slot];
  const auto* text = reinterpret_cast<const char*>(bytes_ + place.offset);
  return {text, strnlen(text, place.size)};
}

double ScannedRecord::Number(uint16_t slot) const {
  const ScanFieldPlace& place = places_[slot];
  const uint8_t* bytes = bytes_ + place.offset;
  switch (place.type) {
    case 'N':
    case '$':
      return DecodeNumber(bytes);
    case 'S':
      return FieldBytesBlank(bytes, place.size) ? BlankNumber() : DecodeShort(bytes);
    default:
      return FieldBytesBlank(bytes, place.size) ? BlankNumber() : DecodeLong(bytes);
  }
}

EngineDate ScannedRecord::Date(uint16_t slot) const {
  return DecodeDate(bytes_ + places_[slot].offset);
}

ErrorCode TableScan::Read(uint16_t field, ScanRead read, uint16_t* slot) {
  OpenTable* handle = nullptr;
  if (ErrorCode e = CheckTable(table_, handle)) return e;
  if (!slot) return EngineError::InvalidParameter;
  const Layout& layout = *handle->table->layout;
  if (field == 0 || field > layout.fields.size()) return EngineError::InvalidFieldHandle;
  const FieldInfo& info = layout.fields[field - 1];
  if (!ReadsAs(info.type, read)) return EngineError::TypeMismatch;
  return Guarded([&] {
    places_.push_back({info.offset, info.size, info.type});
    *slot = static_cast<uint16_t>(places_.size() - 1);
    return ErrorCode{0};
  });
}

ErrorCode TableScan::TakeInto(TableHandle result, const std::vector<uint16_t>& fields) {
  OpenTable* source = nullptr;
  OpenTable* target = nullptr;
  if (ErrorCode e = CheckTable(table_, source)) return e;
  if (ErrorCode e = CheckTable(result, target)) return e;
  if (source->table == target->table) return EngineError::InvalidParameter;
  const Layout& from = *source->table->layout;
  const Layout& to = *target->table->layout;
  if (fields.empty()) {
    if (!SameStructure(from, to)) return EngineError::StructureDiffers;
  } else {
    if (fields.size() != to.fields.size()) return EngineError::StructureDiffers;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i] == 0 || fields[i] > from.fields.size()) return EngineError::InvalidFieldHandle;
      const FieldInfo& info = from.fields[fields[i] - 1];
      if (info.type != to.fields[i].type || info.size != to.fields[i].size) {
        return EngineError::StructureDiffers;
      }
    }
  }
  return Guarded([&] {
    takenFields_.clear();
    for (uint16_t field : fields) {
      const FieldInfo& info = from.fields[field - 1];
      takenFields_.push_back({info.offset, info.size, info.type});
    }
    whole_ = fields.empty();
    result_ = result;
    return ErrorCode{0};
  });
}

ErrorCode TableScan::RunWith(TakeFunction take, void* context) {
  taken_ = 0;
  OpenTable* source = nullptr;
  if (ErrorCode e = CheckTable(table_, source)) return e;
  OpenTable* target = nullptr;
  if (result_ != 0) {
    if (ErrorCode e = CheckTable(result_, target)) return e;
    if (source->table == target->table) return EngineError::InvalidParameter;
  }
  const LoadedTable& table = *source->table;
  return Guarded([&]() -> ErrorCode {
    // The record as the result holds it, when fields are chosen.
    std::vector<uint8_t> chosen;
    if (target && !whole_) chosen.resize(target->table->layout->recordSize);
    const std::shared_ptr<const Layout> resultLayout = target ? target->table->layout : nullptr;
    ErrorCode error = 0;
    // The span of the record that holds the named fields is fetched a few
    // records ahead: the scan is bound by memory, and the processor does
    // not foresee the stride of the fields alone.
    size_t first = SIZE_MAX, end = 0;
    for (const ScanFieldPlace& place : places_) {
      first = std::min<size_t>(first, place.offset);
      end = std::max<size_t>(end, size_t{place.offset} + place.size);
    }
    const size_t ahead = kFetchAheadRecords * table.layout->recordSize;
    table.blocks.FindFrom(0, [&](const uint8_t* bytes) {
      if (first < end) {
        const uintptr_t record = reinterpret_cast<uintptr_t>(bytes) + ahead;
        const uintptr_t last = (record + end - 1) & ~uintptr_t{kCacheLine - 1};
        for (uintptr_t line = (record + first) & ~uintptr_t{kCacheLine - 1}; line <= last;
             line += kCacheLine) {
          __builtin_prefetch(reinterpret_cast<const void*>(line));
        }
      }
      if (!take(context, ScannedRecord(bytes, places_.data()))) return false;
      ++taken_;
      if (!target) return false;
      const uint8_t* record = bytes;
      if (!whole_) {
        uint8_t* out = chosen.data();
        for (const ScanFieldPlace& field : takenFields_) {
          CopyField(field, bytes, out);
          out += field.size;
        }
        record = chosen.data();
      }
      error = Insert(*target, *resultLayout, record);
      return error != 0;
    });
    return error;
  });
}

}  // namespace qh
