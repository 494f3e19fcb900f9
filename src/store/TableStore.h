// The table engine: Paradox tables opened by path, record buffers, record
// navigation, insert, update, delete, field search and typed field access.
// Every operation returns an engine error code, 0 for success. Handles are
// 16-bit; record and field numbers count from 1.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "platform/Types.h"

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

// Engine error numbers the callers test.
namespace EngineError {
constexpr ErrorCode FileBusy = 3, FileNotFound = 5, TableCorrupt = 6, TypeMismatch = 30,
                    OutOfRange = 31, InvalidParameter = 33, OutOfMemory = 40, DiskFull = 41,
                    NoTableHandles = 72, InvalidDate = 73, InvalidFieldName = 74,
                    InvalidFieldHandle = 75, InvalidTableHandle = 76, NotInitialized = 78,
                    StructureDiffers = 81, AlreadyInitialized = 82, TableIsOpen = 83,
                    RecordNotFound = 89, KeyViolation = 97, InvalidTableName = 99,
                    EndOfTable = 101, StartOfTable = 102, NoRecordHandles = 103,
                    InvalidRecordHandle = 104, EmptyTable = 105, InvalidFileName = 108,
                    InvalidDirectory = 114, TableBusy = 118, TableNotFound = 120,
                    WriteProtected = 124, TableFull = 128;
}

// What DOS drive letters in table paths mean (from the settings), for
// example 'C' -> "/srv/qiheng/c". Without an entry a drive letter is refused
// with 114.
void SetDriveMap(const std::map<char, std::string>& driveMap);

ErrorCode EngineInit();
ErrorCode EngineExit();
ErrorCode PasswordAdd(const char* password);

// path: a table name with an optional DOS or Unix directory ("DBF\MONYRATE",
// "C:\DATA\SALECNTC", "d3/SALECNTC"); files are found without regard to case
// and drive letters are mapped through the settings.
ErrorCode TableOpen(const char* path, TableHandle* table, uint16_t index = 0,
                    uint16_t saveFlag = 0);
ErrorCode TableClose(TableHandle table);
ErrorCode TableExists(const char* path, bool* exists);
// types: "A<width>" (1-255), "N", "$", "D" or "S". The first keyFields fields
// form the primary key (0: an unkeyed table that keeps insertion order).
ErrorCode TableCreate(const char* path, uint16_t fieldCount, const char* const* names,
                      const char* const* types, uint16_t keyFields = 0);
ErrorCode TableDelete(const char* path);
ErrorCode TableEmpty(const char* path);
ErrorCode TableCopy(const char* source, const char* target);

ErrorCode RecordBufferOpen(TableHandle table, RecordHandle* buffer);
ErrorCode RecordBufferClose(RecordHandle buffer);
ErrorCode RecordBufferClear(RecordHandle buffer);
ErrorCode RecordBufferCopy(RecordHandle from, RecordHandle to);

ErrorCode RecordGet(TableHandle table, RecordHandle buffer);
ErrorCode RecordGoto(TableHandle table, int32_t number);
ErrorCode RecordFirst(TableHandle table);
ErrorCode RecordNext(TableHandle table);
ErrorCode RecordPrev(TableHandle table);
ErrorCode RecordInsert(TableHandle table, RecordHandle buffer);
ErrorCode RecordUpdate(TableHandle table, RecordHandle buffer);
// The following record becomes current (the last one when the deleted
// record was the last).
ErrorCode RecordDelete(TableHandle table);
// mode 0 first match, 1 next match after the current record, 2 closest
// record at or after the value (key order on a keyed table).
ErrorCode FieldSearch(TableHandle table, RecordHandle buffer, uint16_t field, uint16_t mode);
ErrorCode TableRecordCount(TableHandle table, int32_t* count);
ErrorCode RecordNumber(TableHandle table, int32_t* number);

ErrorCode FieldCount(TableHandle table, uint16_t* count);
ErrorCode FieldName(TableHandle table, uint16_t field, uint16_t size, char* name);
ErrorCode FieldType(TableHandle table, uint16_t field, uint16_t size, char* type);

ErrorCode FieldGetText(RecordHandle buffer, uint16_t field, uint16_t size, char* text);
ErrorCode FieldPutText(RecordHandle buffer, uint16_t field, const char* text);
ErrorCode FieldGetShort(RecordHandle buffer, uint16_t field, int16_t* value);
ErrorCode FieldPutShort(RecordHandle buffer, uint16_t field, int16_t value);
ErrorCode FieldGetNumber(RecordHandle buffer, uint16_t field, double* value);
ErrorCode FieldPutNumber(RecordHandle buffer, uint16_t field, double value);
ErrorCode FieldGetDate(RecordHandle buffer, uint16_t field, EngineDate* value);
ErrorCode FieldPutDate(RecordHandle buffer, uint16_t field, EngineDate value);
ErrorCode FieldIsBlank(RecordHandle buffer, uint16_t field, bool* blank);

ErrorCode DateDecode(EngineDate date, int16_t* month, int16_t* day, int16_t* year);
ErrorCode DateEncode(int16_t month, int16_t day, int16_t year, EngineDate* date);

}  // namespace qh
