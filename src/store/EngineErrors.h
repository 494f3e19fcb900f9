// The table engine's error numbers that callers test by name. The file
// layer and the engine above it share them; they are 16-bit codes from
// 1 to 139, 0 meaning success.
#pragma once
#include "platform/Types.h"

namespace qh {

namespace EngineError {
constexpr ErrorCode FileBusy = 3, FileNotFound = 5, TableCorrupt = 6, TypeMismatch = 30,
                    OutOfRange = 31, InvalidParameter = 33, OutOfMemory = 40, DiskFull = 41,
                    NoTableHandles = 72, InvalidDate = 73, InvalidFieldName = 74,
                    InvalidFieldHandle = 75, InvalidTableHandle = 76, NotInitialized = 78,
                    StructureDiffers = 81, AlreadyInitialized = 82, TableIsOpen = 83,
                    RecordNotFound = 89, KeyViolation = 97, InvalidTableName = 99, EndOfTable = 101,
                    StartOfTable = 102, NoRecordHandles = 103, InvalidRecordHandle = 104,
                    EmptyTable = 105, InvalidFileName = 108, InvalidDirectory = 114,
                    TableBusy = 118, TableNotFound = 120, WriteProtected = 124, TableFull = 128;
}

}  // namespace qh
