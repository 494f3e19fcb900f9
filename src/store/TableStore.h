// The table engine: Paradox tables opened by path, record buffers, record
// navigation, insert, update, delete, field search and typed field access.
// Every operation returns an engine error code, 0 for success. Handles are
// 16-bit; record and field numbers count from 1.
//
// A table is read into memory when it is opened (shared by every handle on
// it in this process, and kept after the last close while its file stays
// unchanged) and written back when a handle on it is closed after a change,
// and by EngineExit: the blocks the change touched when they are few, else
// the whole table as a new file. A write that fails (41 when the disk is
// full) leaves the table's files as they were, and its changes are given
// up with the last handle on the table; a write that has committed
// stands, even when a failure leaves the last of it for the next open to
// finish. Another process that is changing a table holds this one's
// changes off: a change waits about 1.5 s for it, then gives 118; a change
// first reads what another process wrote since, and a table another
// process deleted meanwhile gives 120 rather than coming back. Reading never waits for another
// process's change, only for the moment in which one is written into the file (118 when that does
// not end within the same wait). Keyed tables keep their records in key order (unsigned byte order
// of the stored values, see FieldCodec.h); unkeyed tables keep the order of insertion. Everything
// but DateEncode and DateDecode needs EngineInit first (78).
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "platform/Types.h"
#include "store/EngineErrors.h"

namespace qh {

using TableHandle = uint16_t;
using RecordHandle = uint16_t;
// Day number as stored in the table files: day 1 = 1 January of year 1.
using EngineDate = int32_t;

constexpr int16_t kBlankShort = -32768;
constexpr EngineDate kBlankDate = static_cast<EngineDate>(0x80000000u);
// The number whose eight bytes are all 0xFF.
double BlankNumber();
bool IsBlankNumber(double value);

// What DOS drive letters in table paths mean (from the settings), for
// example 'C' -> "/srv/qiheng/c". Without an entry a drive letter is refused
// with 114.
void SetDriveMap(const std::map<char, std::string>& driveMap);

[[nodiscard]] ErrorCode EngineInit();
[[nodiscard]] ErrorCode EngineExit();
[[nodiscard]] ErrorCode PasswordAdd(const char* password);

// path: a table name with an optional DOS or Unix directory ("DBF\MONYRATE",
// "C:\DATA\SALECNTC", "d3/SALECNTC"); files are found without regard to case
// and drive letters are mapped through the settings. A name is 1-8
// characters of a DOS file name, ".DB" allowed (else 99); an unmapped drive
// gives 114. The first record is current after the open; a missing table or
// directory gives 120, a damaged file 6, a protected table none of whose
// passwords was added the access error 12. index must be 0.
[[nodiscard]] ErrorCode TableOpen(const char* path, TableHandle* table, uint16_t index = 0,
                                  uint16_t saveFlag = 0);
[[nodiscard]] ErrorCode TableClose(TableHandle table);
// 99 / 114 for a name the engine refuses; a missing directory is no error.
[[nodiscard]] ErrorCode TableExists(const char* path, bool* exists);
// types: "A<width>" (1-255), "N", "$", "D" or "S". The first keyFields fields
// form the primary key (0: an unkeyed table that keeps insertion order).
// Overwrites a closed table of that name. 31 for a width out of range, 33
// for another type or a record too long, 74 for an empty, over-long (25) or
// repeated field name, 114 for a missing directory.
//
// TableCreate, TableDelete, TableEmpty and TableCopy (its target) refuse a
// table open in this process with 83.
[[nodiscard]] ErrorCode TableCreate(const char* path, uint16_t fieldCount, const char* const* names,
                                    const char* const* types, uint16_t keyFields = 0);
[[nodiscard]] ErrorCode TableDelete(const char* path);
[[nodiscard]] ErrorCode TableEmpty(const char* path);
[[nodiscard]] ErrorCode TableCopy(const char* source, const char* target);

[[nodiscard]] ErrorCode RecordBufferOpen(TableHandle table, RecordHandle* buffer);
[[nodiscard]] ErrorCode RecordBufferClose(RecordHandle buffer);
[[nodiscard]] ErrorCode RecordBufferClear(RecordHandle buffer);
[[nodiscard]] ErrorCode RecordBufferCopy(RecordHandle from, RecordHandle to);

[[nodiscard]] ErrorCode RecordGet(TableHandle table, RecordHandle buffer);
// 31 for a number outside 1 ... count, 105 on an empty table.
[[nodiscard]] ErrorCode RecordGoto(TableHandle table, int32_t number);
[[nodiscard]] ErrorCode RecordFirst(TableHandle table);
[[nodiscard]] ErrorCode RecordNext(TableHandle table);
[[nodiscard]] ErrorCode RecordPrev(TableHandle table);
// The new record becomes current: at its key's place on a keyed table (97
// when the key is there already), appended on an unkeyed one.
[[nodiscard]] ErrorCode RecordInsert(TableHandle table, RecordHandle buffer);
// A changed key moves the record to its place, where it stays current (97
// when the new key is taken).
[[nodiscard]] ErrorCode RecordUpdate(TableHandle table, RecordHandle buffer);
// The following record becomes current (the last one when the deleted
// record was the last). Another handle that stood on the deleted record is
// left on the one in its place; updating or deleting through it gives 89
// until it is moved, as after another process removed its record.
[[nodiscard]] ErrorCode RecordDelete(TableHandle table);
// mode 0 first match, 1 next match after the current record (from the
// current record on when a delete made it current), 2 closest record at or
// after the value (key order on a keyed table).
// Mode 2 makes the record with the smallest value at or after the search
// value current (the first in record order among equal ones) and gives 0
// when it equals the value, 89 when it is only the closest. Field 1 of a
// keyed table is searched by halving; other fields are scanned in record
// order. When nothing matches (nothing at or after the value for mode 2),
// 89 and the current record stays.
[[nodiscard]] ErrorCode FieldSearch(TableHandle table, RecordHandle buffer, uint16_t field,
                                    uint16_t mode);
[[nodiscard]] ErrorCode TableRecordCount(TableHandle table, int32_t* count);
[[nodiscard]] ErrorCode RecordNumber(TableHandle table, int32_t* number);

[[nodiscard]] ErrorCode FieldCount(TableHandle table, uint16_t* count);
[[nodiscard]] ErrorCode FieldName(TableHandle table, uint16_t field, uint16_t size, char* name);
[[nodiscard]] ErrorCode FieldType(TableHandle table, uint16_t field, uint16_t size, char* type);

// Alpha text is copied cut to size - 1 bytes on a GB2312 character boundary;
// other fields read as text: numbers in the shortest exact form, dates as
// MM/DD/YYYY, blanks as "" (see FormatFieldText). Putting text into an
// alpha field cuts an over-long text on a character boundary; into another
// field the text is read back in that form ("" puts a blank; 30 when it is
// not such a value).
[[nodiscard]] ErrorCode FieldGetText(RecordHandle buffer, uint16_t field, uint16_t size,
                                     char* text);
[[nodiscard]] ErrorCode FieldPutText(RecordHandle buffer, uint16_t field, const char* text);
[[nodiscard]] ErrorCode FieldGetShort(RecordHandle buffer, uint16_t field, int16_t* value);
[[nodiscard]] ErrorCode FieldPutShort(RecordHandle buffer, uint16_t field, int16_t value);
// Reads number and money fields, and also short fields as numbers.
[[nodiscard]] ErrorCode FieldGetNumber(RecordHandle buffer, uint16_t field, double* value);
[[nodiscard]] ErrorCode FieldPutNumber(RecordHandle buffer, uint16_t field, double value);
[[nodiscard]] ErrorCode FieldGetDate(RecordHandle buffer, uint16_t field, EngineDate* value);
[[nodiscard]] ErrorCode FieldPutDate(RecordHandle buffer, uint16_t field, EngineDate value);
[[nodiscard]] ErrorCode FieldIsBlank(RecordHandle buffer, uint16_t field, bool* blank);

[[nodiscard]] ErrorCode DateDecode(EngineDate date, int16_t* month, int16_t* day, int16_t* year);
[[nodiscard]] ErrorCode DateEncode(int16_t month, int16_t day, int16_t year, EngineDate* date);

}  // namespace qh
