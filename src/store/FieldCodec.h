// Field values <-> the bytes a Paradox record stores them as. All-zero bytes
// are a blank field on disk; the engine reports blanks as -32768 (short),
// 0x80000000 (date) and the all-0xFF number.
#pragma once
#include <cstdint>
#include <string>

#include "store/ParadoxFile.h"
#include "store/TableStore.h"

namespace qh {

bool FieldBytesBlank(const uint8_t* bytes, uint16_t size);

int16_t DecodeShort(const uint8_t* bytes);            // blank -> kBlankShort
void EncodeShort(uint8_t* bytes, int16_t value);      // kBlankShort -> blank
EngineDate DecodeDate(const uint8_t* bytes);          // blank -> kBlankDate
void EncodeDate(uint8_t* bytes, EngineDate value);    // kBlankDate -> blank
double DecodeNumber(const uint8_t* bytes);            // blank -> BlankNumber()
void EncodeNumber(uint8_t* bytes, double value);      // BlankNumber() -> blank
int32_t DecodeLong(const uint8_t* bytes);
void EncodeLong(uint8_t* bytes, int32_t value);

// Alpha text: up to size bytes, NUL padded. A longer text is cut on a
// GB2312 character boundary.
std::string DecodeAlpha(const uint8_t* bytes, uint16_t size);
void EncodeAlpha(uint8_t* bytes, uint16_t size, const std::string& text);

// Compares two field values in the field's sort order (blank first);
// keyed tables and searches order records with it.
int CompareField(const FieldSpec& field, const uint8_t* a, const uint8_t* b);

}  // namespace qh
