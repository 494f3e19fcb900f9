// Field values <-> the bytes a Paradox record stores them as. All-zero bytes
// are a blank field on disk; the engine reports blanks as -32768 (short),
// 0x80000000 (date) and the all-0xFF number.
//
// Every encoding sorts like its values when the bytes are compared as
// unsigned bytes, blank first: numbers, dates and shorts are big-endian
// with the sign flipped, and alpha text is GB2312 bytes padded with NULs.
// So the engine orders keys and searches with plain byte comparison, which
// puts GB2312 characters in code order (the Paradox "ascii" sort order) and
// is case-sensitive for Latin letters, as a prefix search needs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/FieldBytes.h"
#include "store/TableStore.h"
#include "store/internal/ParadoxFile.h"

namespace qh {

bool FieldBytesBlank(const uint8_t* bytes, uint16_t size);

// The decoders of shorts, longs, dates and numbers are in FieldBytes.h.
void EncodeShort(uint8_t* bytes, int16_t value);    // kBlankShort -> blank
void EncodeDate(uint8_t* bytes, EngineDate value);  // kBlankDate -> blank
void EncodeNumber(uint8_t* bytes, double value);    // BlankNumber() -> blank; -0 -> 0
void EncodeLong(uint8_t* bytes, int32_t value);

// Alpha text: up to size bytes, NUL padded. A longer text is cut on a
// GB2312 character boundary.
std::string DecodeAlpha(const uint8_t* bytes, uint16_t size);
void EncodeAlpha(uint8_t* bytes, uint16_t size, const std::string& text);

// Compares two field values in the field's sort order (blank first);
// keyed tables and searches order records with it.
int CompareField(const FieldSpec& field, const uint8_t* a, const uint8_t* b);

// A non-alpha field as text: shorts and longs in decimal, numbers and money
// in the shortest form that reads back exactly, dates as MM/DD/YYYY, times
// as HH:MM:SS, logicals as True/False, blanks as "". out holds at least
// kFieldTextSize bytes; the result is the text's length, or -1 for a type
// that has no text form (bytes, BCD, binary and pointer fields).
constexpr size_t kFieldTextSize = 40;
int FormatFieldText(const FieldSpec& field, const uint8_t* bytes, char* out);
// The reverse for FieldPutText on a non-alpha field: "" (or blanks) puts a
// blank; 30 when the text is not such a value or the type has no text form,
// 31 when a short is out of range, 73 for an impossible date.
ErrorCode ParseFieldText(const FieldSpec& field, const char* text, uint8_t* bytes);

}  // namespace qh
