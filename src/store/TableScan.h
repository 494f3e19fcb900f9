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
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/TableStore.h"

namespace qh {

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
  std::string_view Text(uint16_t slot) const;
  double Number(uint16_t slot) const;
  EngineDate Date(uint16_t slot) const;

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
    return RunWith(
        [](void* context, const ScannedRecord& record) {
          return (*static_cast<Take*>(context))(record);
        },
        &take);
  }

  // The records taken by the last run.
  int32_t Taken() const { return taken_; }

 private:
  using TakeFunction = bool (*)(void* context, const ScannedRecord& record);
  [[nodiscard]] ErrorCode RunWith(TakeFunction take, void* context);

  TableHandle table_;
  TableHandle result_ = 0;
  std::vector<ScanFieldPlace> places_;
  // Result fields in order: where each comes from in the scanned record.
  std::vector<ScanFieldPlace> takenFields_;
  bool whole_ = true;
  int32_t taken_ = 0;
};

}  // namespace qh
