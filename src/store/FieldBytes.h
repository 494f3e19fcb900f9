// How the table files' records hold short, long, date and number values,
// read back: the codec's decoders (FieldCodec.h in the store has the rest of
// it). They are inline and public because a scan (TableScan.h) decodes a
// field of every record of a table in the caller's own loop. All-zero bytes
// are a blank field: they decode to kBlankShort, kBlankDate (and the
// smallest long) and the all-0xFF number.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "store/TableStore.h"

namespace qh {

namespace codec {
constexpr uint64_t kSign64 = 0x8000000000000000ull;
// One load and a byte swap: a scan decodes a field of every record, and
// GCC does not make the byte-by-byte loop one.
inline uint64_t GetBig64(const uint8_t* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}
inline uint32_t GetBig32(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}
}  // namespace codec

// Shorts, longs and dates: big-endian with the sign bit flipped, so that the
// blank values (-32768, 0x80000000) are exactly the all-zero bytes.
inline int16_t DecodeShort(const uint8_t* bytes) {
  return static_cast<int16_t>(((bytes[0] << 8) | bytes[1]) ^ 0x8000);
}
inline int32_t DecodeLong(const uint8_t* bytes) {
  return static_cast<int32_t>(codec::GetBig32(bytes) ^ 0x80000000u);
}
inline EngineDate DecodeDate(const uint8_t* bytes) {
  return DecodeLong(bytes);
}
// Numbers: a positive value gets its sign bit set, a negative one has all
// its bits inverted; the all-0xFF blank thus becomes all zeros.
inline double DecodeNumber(const uint8_t* bytes) {
  uint64_t bits = codec::GetBig64(bytes);
  bits = (bits & codec::kSign64) ? (bits & ~codec::kSign64) : ~bits;
  return std::bit_cast<double>(bits);
}

}  // namespace qh
