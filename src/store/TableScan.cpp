// The scan over an open table's records in place, and the copies of the
// records it takes into the result table.
#include "store/TableScan.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <thread>

#include "store/internal/FieldCodec.h"
#include "store/internal/SideBySide.h"
#include "store/internal/TableEngine.h"

namespace qh {

using namespace engine;

namespace {

// How far ahead of the record tested the scan fetches (FetchAhead).
constexpr size_t kFetchAheadRecords = 8, kMaxFetchLines = 4;
// A sample is taken in runs of this many consecutive records.
constexpr size_t kSampleRunRecords = 16;
// A scan side by side cuts a table of at least kSideBySideRecords records
// into stretches of about kStretchRecords records (some 50 us each, so that
// the calling thread shows progress often and a helper that wakes late
// finds stretches left), tested on at most kMaxSideBySideThreads threads. Below
// that size waking the helpers and waiting for the last stretch cost about
// what they save (on 25 000 lines the scan on one thread takes 0.15-0.25
// ms; on 50 000 lines side by side takes 0.3 ms against 0.45-0.6 ms).
constexpr size_t kSideBySideRecords = 40000, kStretchRecords = 4096;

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

namespace {

// The scanned table and the result (null without one), checked.
ErrorCode CheckRun(TableHandle table, TableHandle result, OpenTable*& source, OpenTable*& target) {
  if (ErrorCode e = CheckTable(table, source)) return e;
  target = nullptr;
  if (result != 0) {
    if (ErrorCode e = CheckTable(result, target)) return e;
    if (source->table == target->table) return EngineError::InvalidParameter;
  }
  return 0;
}

}  // namespace

ErrorCode TableScan::OverBlocks(const std::function<ErrorCode(const TableBlocks&)>& body) {
  taken_ = 0;
  OpenTable* source = nullptr;
  OpenTable* target = nullptr;
  if (ErrorCode e = CheckRun(table_, result_, source, target)) return e;
  const LoadedTable& table = *source->table;
  return Guarded([&]() -> ErrorCode {
    chosen_.assign(target && !whole_ ? target->table->layout->recordSize : 0, 0);
    resultLayout_ = target ? target->table->layout : nullptr;
    recordSize_ = table.layout->recordSize;
    size_t first = SIZE_MAX, end = 0;
    for (const ScanFieldPlace& place : places_) {
      first = std::min<size_t>(first, place.offset);
      end = std::max<size_t>(end, size_t{place.offset} + place.size);
    }
    // The lines the span touches wherever a record starts, from the span's
    // first byte in the record that many records ahead.
    fetchLines_ = places_.empty() ? 0 : std::min<size_t>(kMaxFetchLines, (end - first + 126) / 64);
    fetchAhead_ = kFetchAheadRecords * recordSize_ + (places_.empty() ? 0 : first);
    return body(table.blocks);
  });
}

ErrorCode TableScan::RunWith(RunFunction run, void* context) {
  return OverBlocks([&](const TableBlocks& blocks) {
    ErrorCode error = 0;
    blocks.ForEachRun([&](const uint8_t* records, size_t count) {
      error = run(context, *this, records, count);
      return error == 0;
    });
    return error;
  });
}

ErrorCode TableScan::SampleWith(size_t count, LookFunction look, void* context) const {
  OpenTable* source = nullptr;
  if (ErrorCode e = CheckTable(table_, source)) return e;
  const TableBlocks& blocks = source->table->blocks;
  const size_t records = blocks.Count();
  const size_t wanted = std::min(count, records);
  // Runs of consecutive records, each from the middle of its share of the
  // table: a record far from the one before costs a miss of the cache and
  // of the page table, its neighbours come nearly free.
  const size_t runs = (wanted + kSampleRunRecords - 1) / kSampleRunRecords;
  size_t handed = 0;
  for (size_t r = 0; r < runs; ++r) {
    const size_t shareStart = r * records / runs, shareEnd = (r + 1) * records / runs;
    const size_t length = std::min({kSampleRunRecords, wanted - handed, shareEnd - shareStart});
    const size_t start = shareStart + (shareEnd - shareStart - length) / 2;
    for (size_t i = start; i < start + length; ++i) {
      look(context, ScannedRecord(blocks.Record(i), places_.data()));
    }
    handed += length;
  }
  return 0;
}

ErrorCode TableScan::RunSideBySideWith(SelectFunction select, void* context,
                                       ProgressFunction progress, void* progressContext) {
  const auto takeAll = [this](const std::vector<const uint8_t*>& passed) -> ErrorCode {
    for (const uint8_t* record : passed) {
      if (ErrorCode e = TakeRecord(record)) return e;
    }
    return 0;
  };
  return OverBlocks([&](const TableBlocks& blocks) -> ErrorCode {
    // Counted once: the count reads a file of the system at every call.
    static const size_t processors = std::thread::hardware_concurrency();
    const size_t threads = std::clamp<size_t>(processors, 1, kMaxSideBySideThreads);
    // A table below kSideBySideRecords is tested on this thread alone: there
    // waking the helpers costs as much as they save.
    if (threads == 1 || blocks.Count() < kSideBySideRecords) {
      std::vector<const uint8_t*> passed;
      size_t sinceProgress = 0;
      blocks.ForEachRun([&](const uint8_t* records, size_t count) {
        select(context, *this, records, count, passed);
        sinceProgress += count;
        if (sinceProgress >= kStretchRecords) {
          progress(progressContext);
          sinceProgress = 0;
        }
        return true;
      });
      return takeAll(passed);
    }
    // The table's runs (its blocks' records), cut into stretches of about
    // kStretchRecords records each, tested by whichever thread is free.
    struct Run {
      const uint8_t* records;
      size_t count;
    };
    struct Stretch {
      size_t firstRun = 0, endRun = 0;
      std::vector<const uint8_t*> passed;
    };
    std::vector<Run> runs;
    std::vector<Stretch> stretches;
    size_t inStretch = 0;
    blocks.ForEachRun([&](const uint8_t* records, size_t count) {
      if (stretches.empty() || inStretch >= kStretchRecords) {
        stretches.push_back({runs.size(), runs.size(), {}});
        inStretch = 0;
      }
      runs.push_back({records, count});
      stretches.back().endRun = runs.size();
      inStretch += count;
      return true;
    });
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> outOfMemory{false};
    SideBySide(stretches.size(), threads, [&](size_t i) {
      Stretch& stretch = stretches[i];
      try {
        for (size_t r = stretch.firstRun; r < stretch.endRun; ++r) {
          select(context, *this, runs[r].records, runs[r].count, stretch.passed);
        }
      } catch (const std::bad_alloc&) {
        outOfMemory = true;
      }
      if (std::this_thread::get_id() == caller) progress(progressContext);
    });
    // Under load the other threads may have tested every stretch: progress
    // is shown at least once per run.
    progress(progressContext);
    if (outOfMemory) return EngineError::OutOfMemory;
    for (const Stretch& stretch : stretches) {
      if (ErrorCode e = takeAll(stretch.passed)) return e;
    }
    return ErrorCode{0};
  });
}

ErrorCode TableScan::TakeRecord(const uint8_t* record) {
  ++taken_;
  if (result_ == 0) return 0;
  OpenTable* target = nullptr;
  if (ErrorCode e = CheckTable(result_, target)) return e;
  if (!whole_) {
    uint8_t* out = chosen_.data();
    for (const ScanFieldPlace& field : takenFields_) {
      CopyField(field, record, out);
      out += field.size;
    }
    record = chosen_.data();
  }
  return Guarded(
      [&] { return Insert(*target, *static_cast<const Layout*>(resultLayout_.get()), record); });
}

}  // namespace qh
