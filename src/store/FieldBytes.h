// How the table files' records hold short, long, date and number values,
// read back: the codec's decoders (FieldCodec.h in the store has the rest of
// it). They are inline and public because a scan (TableScan.h) decodes a
// field of every record of a table in the caller's own loop. All-zero bytes
// are a blank field: they decode to kBlankShort, kBlankDate (and the
// smallest long) and the all-0xFF number.
#pragma once
#include <bit>
#include <cstdint>

#include "store/TableStore.h"

namespace qh {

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
