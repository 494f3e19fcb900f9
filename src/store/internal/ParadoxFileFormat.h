// The byte layout shared by the table file (.DB) and its primary index
// (.PX): the common header, the field descriptors and the 6-byte head of
// every block. Private to the table-file code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/internal/ParadoxFile.h"

namespace qh::paradox {

// File types in the header.
constexpr uint8_t kKeyedTable = 0, kPrimaryIndex = 1, kPlainTable = 2;

constexpr size_t kCommonHeaderSize = 0x58;  // every file
constexpr size_t kDataHeaderSize = 0x20;    // after it in tables of version 5 and later
constexpr size_t kBlockHeadSize = 6;        // next block, previous block, last record offset
constexpr size_t kHeaderUnit = 0x800;       // header sizes are multiples of this
constexpr uint32_t kChecksumElsewhere = 0xFF00FF00;  // "the checksum is in the data header"
constexpr uint16_t kMaxBlocks = 65535;

// Offsets in the common header.
namespace at {
constexpr size_t recordSize = 0x00, headerSize = 0x02, fileType = 0x04, blockKiB = 0x05,
                 recordCount = 0x06, nextBlock = 0x0A, fileBlocks = 0x0C, firstBlock = 0x0E,
                 lastBlock = 0x10, changeMark = 0x12, indexRoot = 0x1E, indexLevels = 0x20,
                 fieldCount = 0x21, keyFields = 0x23, checksum = 0x25, sortOrder = 0x29,
                 indexMark = 0x2C, changeCount1 = 0x2D, changeCount2 = 0x2E, tableNamePtrPtr = 0x30,
                 fieldInfoPtr = 0x34, fileVersion = 0x39, maxBlocks = 0x3A, fixedMarks = 0x3E,
                 autoIncrement = 0x49, realHeaderSize = 0x51, tableMark = 0x56;
// In the data header.
constexpr size_t versionMark = 0x58, versionMark2 = 0x5A, checksum2 = 0x5C, updateTime = 0x60,
                 nextFieldId = 0x64, fieldInfoSize = 0x66, codePage = 0x6A, tableMarks = 0x6C,
                 nameAreaSize = 0x6E;
}  // namespace at

inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// A short in a record: big-endian with the sign bit inverted (so that the
// bytes sort like the numbers).
inline void PutRecordShort(uint8_t* p, int16_t v) {
  uint16_t u = static_cast<uint16_t>(v) ^ 0x8000u;
  p[0] = static_cast<uint8_t>(u >> 8);
  p[1] = static_cast<uint8_t>(u);
}
inline int16_t GetRecordShort(const uint8_t* p) {
  return static_cast<int16_t>(((p[0] << 8) | p[1]) ^ 0x8000);
}

// Tables of version 5 and later carry the data header with the code page.
inline bool HasDataHeader(uint8_t version) {
  return version >= 5;
}
inline size_t TableNameLength(uint8_t version) {
  return version >= 12 ? 261 : 79;
}

// The descriptor type code of a field type letter and back; 0 / '\0' when
// unknown. FieldSizeValid checks a descriptor's size byte for its type and
// gives the bytes the field takes in a record.
uint8_t TypeCode(char letter);
char TypeLetter(uint8_t code);
bool FieldSizeValid(uint8_t code, uint8_t sizeByte, uint16_t* recordBytes);

// What a header says; BuildHeader lays it out.
struct HeaderFacts {
  uint8_t fileType = kPlainTable;
  uint8_t version = 0x0C;
  uint16_t recordSize = 0;
  uint8_t blockKiB = 2;
  uint32_t recordCount = 0;
  uint16_t fileBlocks = 0;
  uint16_t firstBlock = 0, lastBlock = 0;  // the ends of the chain of blocks
  uint16_t keyFields = 0;
  uint16_t indexRoot = 0;
  uint8_t indexLevels = 0;
  uint32_t checksum = 0;
  uint16_t codePage = 936;
  uint8_t sortOrder = 0;
  std::string sortOrderName;
  int32_t autoIncrement = 0;
  std::string tableName;
  const FieldSpec* fields = nullptr;  // the table's fields; an index has only its key fields
  uint16_t fieldCount = 0;
};

// The complete header, padded to its size (a multiple of kHeaderUnit); empty
// when the names do not fit in a header.
std::vector<uint8_t> BuildHeader(const HeaderFacts& facts);

// The head of a block: the next and the previous block in the chain (0 at
// the ends and for a block outside it) and the offset of its last record,
// the block holding `records` records of recordSize bytes.
void PutBlockLinks(uint8_t* block, uint16_t next, uint16_t previous, size_t records,
                   uint16_t recordSize);
// The head of block `number` of `blocks` chained in file order.
void PutBlockHead(uint8_t* block, uint16_t number, uint16_t blocks, size_t records,
                  uint16_t recordSize);

}  // namespace qh::paradox
