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
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/TableStore.h"
#include "store/internal/ParadoxFile.h"

namespace qh {

bool FieldBytesBlank(const uint8_t* bytes, uint16_t size);

namespace codec {
constexpr uint64_t kSign64 = 0x8000000000000000ull;
inline uint64_t GetBig64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}
inline uint32_t GetBig32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
}  // namespace codec

// The decoders are inline: a scan decodes a field of every record.
// Shorts, longs and dates: big-endian with the sign bit flipped, so that the
// blank values (-32768, 0x80000000) are exactly the all-zero bytes.
inline int16_t DecodeShort(const uint8_t* bytes) {  // blank -> kBlankShort
  return static_cast<int16_t>(((bytes[0] << 8) | bytes[1]) ^ 0x8000);
}
inline int32_t DecodeLong(const uint8_t* bytes) {
  return static_cast<int32_t>(codec::GetBig32(bytes) ^ 0x80000000u);
}
inline EngineDate DecodeDate(const uint8_t* bytes) {  // blank -> kBlankDate
  return DecodeLong(bytes);
}
// Numbers: a positive value gets its sign bit set, a negative one has all
// its bits inverted; the all-0xFF blank thus becomes all zeros.
inline double DecodeNumber(const uint8_t* bytes) {  // blank -> BlankNumber()
  uint64_t bits = codec::GetBig64(bytes);
  bits = (bits & codec::kSign64) ? (bits & ~codec::kSign64) : ~bits;
  return std::bit_cast<double>(bits);
}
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
