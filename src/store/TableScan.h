// A pass over every record of an open table that reads only the fields its
// caller names, in place in the table's own record bytes, and puts the
// records the caller takes into a result table: whole, or as chosen fields.
// This is how a query tests a large table: no record is copied into a
// buffer to be looked at, no handle is checked per field, and only the
// records taken are copied.
//
// Values read as the typed field functions of TableStore.h read them from a
// buffer holding the record, blanks included: an alpha field's text up to
// its first NUL ("" when blank), a number, money, short, long or
// autoincrement field as a number (BlankNumber() when blank), a date as its
// day number (kBlankDate when blank).
#pragma once
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "store/FieldBytes.h"
#include "store/TableStore.h"

namespace qh {

class TableBlocks;

// How a scan reads a field.
enum class ScanRead : uint8_t { Text, Number, Date };

// Where a field named to a scan lies in the record, and how it is read.
struct ScanFieldPlace {
  uint16_t offset = 0;
  uint16_t size = 0;
  char type = 'A';
};

// The record a scan is at, read by the slots TableScan::Read gave out. Valid
// only during the call it is handed to.
class ScannedRecord {
 public:
  // Inline, as they are called for every record.
  std::string_view Text(uint16_t slot) const {
    const ScanFieldPlace& place = places_[slot];
    const auto* text = reinterpret_cast<const char*>(bytes_ + place.offset);
    return {text, strnlen(text, place.size)};
  }
  double Number(uint16_t slot) const {
    const ScanFieldPlace& place = places_[slot];
    const uint8_t* bytes = bytes_ + place.offset;
    // A whole number is blank exactly when its bytes decode to the smallest
    // value, which the all-zero bytes are.
    switch (place.type) {
      case 'N':
      case '$':
        return DecodeNumber(bytes);
      case 'S': {
        const int16_t value = DecodeShort(bytes);
        return value == kBlankShort ? BlankNumber() : value;
      }
      default: {
        const int32_t value = DecodeLong(bytes);
        return value == INT32_MIN ? BlankNumber() : value;
      }
    }
  }
  EngineDate Date(uint16_t slot) const { return DecodeDate(bytes_ + places_[slot].offset); }

 private:
  friend class TableScan;
  ScannedRecord(const uint8_t* bytes, const ScanFieldPlace* places)
      : bytes_(bytes), places_(places) {}

  const uint8_t* bytes_;
  const ScanFieldPlace* places_;
};

class TableScan {
 public:
  // A scan over the open table `table`: its records as they are when Run
  // starts (changes made through any handle since the open included).
  explicit TableScan(TableHandle table) : table_(table) {}

  // Names field `field` to be read as `read`; *slot is what ScannedRecord
  // reads it by. 78 before EngineInit, 76 for a table that is not open, 75
  // for a field number out of range, 30 for a field that cannot be read so
  // (Text: alpha; Number: number, money, short, long, autoincrement; Date:
  // date).
  [[nodiscard]] ErrorCode Read(uint16_t field, ScanRead read, uint16_t* slot);

  // The open table taken records are inserted into: each record whole when
  // `fields` is empty (the result must have the table's structure), else
  // the fields listed, in that order, as the result's fields 1, 2, ... (the
  // result has exactly those, each of the same type and size). 81 when the
  // result does not fit so, 33 when it is the scanned table itself, 75 for
  // a field number out of range, 76 for a table that is not open.
  [[nodiscard]] ErrorCode TakeInto(TableHandle result, const std::vector<uint16_t>& fields = {});

  // Hands every record, in table order, to take(const ScannedRecord&),
  // which answers whether the record goes into the result table (without a
  // result table the answer only counts). The table must not be changed
  // during the run. 0, the handle errors, or the first error of an insert
  // into the result (which ends the run; the records taken before it stay
  // in the result as unsaved changes).
  template <typename Take>
  [[nodiscard]] ErrorCode Run(Take take) {
    // The loop over each block's records is here, in the caller's code, so
    // that `take` and the field reads are compiled into it.
    return RunWith(
        [](void* context, TableScan& scan, const uint8_t* records, size_t count) -> ErrorCode {
          Take& decide = *static_cast<Take*>(context);
          for (size_t i = 0; i < count; ++i, records += scan.recordSize_) {
            scan.FetchAhead(records);
            if (!decide(ScannedRecord(records, scan.places_.data()))) continue;
            if (ErrorCode e = scan.TakeRecord(records)) return e;
          }
          return ErrorCode{0};
        },
        &take);
  }

  // As Run, with the records tested on several threads at once, each a
  // stretch of the table, so that a large table is tested in a fraction of
  // the time: test(const ScannedRecord&) answers as take does for Run and
  // must only read, as it is called on several threads; progress() is
  // called on the calling thread between the stretches it tests, and once
  // when they are all tested. The
  // records that passed are then taken in table order on the calling
  // thread, exactly as Run takes them. The table must not be changed during
  // the run. 0, the handle errors, 40 when memory runs out, or the first
  // error of an insert into the result (as for Run).
  template <typename Test, typename Progress>
  [[nodiscard]] ErrorCode RunSideBySide(Test test, Progress progress) {
    return RunSideBySideWith(
        [](void* context, const TableScan& scan, const uint8_t* records, size_t count,
           std::vector<const uint8_t*>& passed) {
          Test& decide = *static_cast<Test*>(context);
          for (size_t i = 0; i < count; ++i, records += scan.recordSize_) {
            scan.FetchAhead(records);
            if (decide(ScannedRecord(records, scan.places_.data()))) passed.push_back(records);
          }
        },
        &test, [](void* context) { (*static_cast<Progress*>(context))(); }, &progress);
  }

  // Hands look(const ScannedRecord&) up to `count` records spread evenly
  // over the table in runs of a few consecutive records, in table order
  // (every record of a table of no more):
  // a cheap look at what a run will see, such as how many records each of
  // its tests turns down. 0, or the handle errors.
  template <typename Look>
  [[nodiscard]] ErrorCode Sample(size_t count, Look look) {
    return SampleWith(
        count,
        [](void* context, const ScannedRecord& record) { (*static_cast<Look*>(context))(record); },
        &look);
  }

  // The records taken by the last run.
  int32_t Taken() const { return taken_; }

 private:
  using RunFunction = ErrorCode (*)(void* context, TableScan& scan, const uint8_t* records,
                                    size_t count);
  [[nodiscard]] ErrorCode RunWith(RunFunction run, void* context);
  using LookFunction = void (*)(void* context, const ScannedRecord& record);
  [[nodiscard]] ErrorCode SampleWith(size_t count, LookFunction look, void* context) const;
  // Tests one run of records, adding those that pass to `passed` (which
  // may throw std::bad_alloc).
  using SelectFunction = void (*)(void* context, const TableScan& scan, const uint8_t* records,
                                  size_t count, std::vector<const uint8_t*>& passed);
  using ProgressFunction = void (*)(void* context);
  [[nodiscard]] ErrorCode RunSideBySideWith(SelectFunction select, void* context,
                                            ProgressFunction progress, void* progressContext);
  // What both kinds of run do around their pass: the handles checked, the
  // records' size, the span fetched ahead and the result's structure set,
  // then body over the table's blocks, out of memory caught.
  [[nodiscard]] ErrorCode OverBlocks(const std::function<ErrorCode(const TableBlocks&)>& body);

  // A record taken: counted, and put into the result when there is one.
  [[nodiscard]] ErrorCode TakeRecord(const uint8_t* record);

  // The part of the record that holds the named fields (up to four cache
  // lines), fetched a few records ahead: the scan is bound by memory, and
  // the processor does not foresee the stride of the fields alone. The
  // records of a table's blocks lie one after the other in memory (in a
  // table read or written packed); a fetch beyond the table is harmless, as
  // a prefetch never faults.
  void FetchAhead(const uint8_t* record) const {
    const uint8_t* first = record + fetchAhead_;
    if (fetchLines_ == 0) return;
    FetchLine(first);
    if (fetchLines_ == 1) return;
    FetchLine(first + 64);
    if (fetchLines_ == 2) return;
    FetchLine(first + 128);
    if (fetchLines_ == 3) return;
    FetchLine(first + 192);
  }
  // An asm statement: GCC drops its own prefetch from such code as having
  // no effect.
  static void FetchLine(const uint8_t* at) {
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("prefetcht0 %0" : : "m"(*at));
#else
    __builtin_prefetch(at);
#endif
  }

  TableHandle table_;
  TableHandle result_ = 0;
  std::vector<ScanFieldPlace> places_;
  // Result fields in order: where each comes from in the scanned record.
  std::vector<ScanFieldPlace> takenFields_;
  bool whole_ = true;
  int32_t taken_ = 0;
  // Set for a run: the records' size, the span fetched ahead and how far,
  // the result's structure when the run began, a taken record's chosen
  // fields.
  size_t recordSize_ = 0;
  size_t fetchLines_ = 0, fetchAhead_ = 0;
  std::shared_ptr<const void> resultLayout_;
  std::vector<uint8_t> chosen_;
};

}  // namespace qh
