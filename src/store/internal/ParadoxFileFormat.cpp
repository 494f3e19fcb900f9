// Header layout of Paradox table and primary index files.
#include "store/internal/ParadoxFileFormat.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace qh {

namespace {
// Builds the header bytes of a table or primary index, checks field types and sizes against one
// list, and fills in the links at the start of a block. BuildHeader works out the place of each
// variable part first, then fills a zeroed buffer, taking type codes from TypeCode and the update
// time from WriteTime. No file is touched: the header is returned as bytes, and block links go
// into the caller's buffer. The only shared state is this fixed time, where 0 means that the clock
// is used.
uint32_t g_fixedWriteTime = 0;
}

void SetTableWriteTime(uint32_t secondsSince1970) {
  g_fixedWriteTime = secondsSince1970;
}

}  // namespace qh

namespace qh::paradox {

namespace {

uint32_t WriteTime() {
  return g_fixedWriteTime != 0 ? g_fixedWriteTime : static_cast<uint32_t>(std::time(nullptr));
}

struct TypeEntry {
  char letter;
  uint8_t code;
  uint8_t fixedSize;  // 0: the size byte gives the size
};

// Letters and codes are each unique here, so lookups work in both directions, and no entry has
// code 0, which leaves 0 free to mean unknown in TypeCode.
constexpr TypeEntry kTypes[] = {
    {'A', 0x01, 0}, {'D', 0x02, 4}, {'S', 0x03, 2}, {'L', 0x04, 4},  {'$', 0x05, 8}, {'N', 0x06, 8},
    {'B', 0x09, 1}, {'M', 0x0C, 0}, {'X', 0x0D, 0}, {'F', 0x0E, 0},  {'O', 0x0F, 0}, {'G', 0x10, 0},
    {'T', 0x14, 4}, {'@', 0x15, 8}, {'I', 0x16, 4}, {'#', 0x17, 17}, {'Y', 0x18, 0}};

const TypeEntry* FindCode(uint8_t code) {
  for (const TypeEntry& t : kTypes) {
    if (t.code == code) return &t;
  }
  return nullptr;
}

bool IsMemoFamily(uint8_t code) {
  return code >= 0x0C && code <= 0x10;
}

// A field's name as stored: up to its first NUL.
size_t StoredNameLength(const std::string& name) {
  // A name holding "ab", a NUL and "c" counts as 2. BuildHeader sizes and copies names by this
  // same length, so its offsets and its bytes agree.
  return std::strlen(name.c_str());
}

}  // namespace

uint8_t TypeCode(char letter) {
  for (const TypeEntry& t : kTypes) {
    if (t.letter == letter) return t.code;
  }
  return 0;
}

char TypeLetter(uint8_t code) {
  const TypeEntry* t = FindCode(code);
  return t ? t->letter : '\0';
}

// recordBytes can be set even when the answer is false, and is untouched for an unknown code, so
// use it only after true.
bool FieldSizeValid(uint8_t code, uint8_t sizeByte, uint16_t* recordBytes) {
  const TypeEntry* t = FindCode(code);
  if (!t) return false;
  if (code == 0x17) {  // BCD: the size byte counts the decimals
    *recordBytes = 17;
    return sizeByte <= 32;
  }
  if (t->fixedSize) {
    *recordBytes = t->fixedSize;
    // The size byte must repeat the fixed size: a 'D' field is accepted only with 4.
    return sizeByte == t->fixedSize;
  }
  // Memo-file fields end in a 10-byte reference to the memo file.
  if (IsMemoFamily(code) ? sizeByte < 10 : sizeByte < 1) return false;
  *recordBytes = sizeByte;
  return true;
}

// Needs at least fieldCount entries in f.fields, for an index as well as a table. An empty result
// means the header would be too large.
std::vector<uint8_t> BuildHeader(const HeaderFacts& f) {
  const bool isTable = f.fileType != kPrimaryIndex;
  const bool dataHeader = isTable && HasDataHeader(f.version);
  const size_t fieldInfoAt = kCommonHeaderSize + (dataHeader ? kDataHeaderSize : 0);
  const size_t nameLength = TableNameLength(f.version);
  const size_t n = f.fieldCount;

  size_t namesSize = 0;
  if (isTable) {
    for (size_t i = 0; i < n; ++i) namesSize += StoredNameLength(f.fields[i].name) + 1;
  }
  const size_t sortNameSize = dataHeader ? StoredNameLength(f.sortOrderName) + 1 : 0;

  // The parts follow one another from here: two bytes per field, the table name's pointer, the
  // name pointers, the table name, the field names, the field numbers and the sort order name. A
  // part that the file type or version lacks has size 0, so later offsets close up.
  const size_t tableNamePtrAt = fieldInfoAt + 2 * n;
  const size_t namePtrsAt = tableNamePtrAt + 4;
  const size_t tableNameAt = namePtrsAt + (isTable ? 4 * n : 0);
  const size_t namesAt = tableNameAt + nameLength;
  const size_t numbersAt = namesAt + namesSize;
  const size_t sortNameAt = numbersAt + (dataHeader ? 2 * n : 0);
  const size_t realSize = sortNameAt + sortNameSize;
  // Rounds up to whole units; a real size one byte past a multiple takes a full further unit.
  const size_t headerSize = (realSize + kHeaderUnit - 1) / kHeaderUnit * kHeaderUnit;
  // Checked before anything is allocated; the limit also keeps the size within its 16-bit field.
  if (headerSize > 0xF800) return {};

  // The zero fill supplies the NUL after each name, the padding and the fields not set below.
  std::vector<uint8_t> h(headerSize, 0);
  uint8_t* p = h.data();
  Put16(p + at::recordSize, f.recordSize);
  Put16(p + at::headerSize, static_cast<uint32_t>(headerSize));
  p[at::fileType] = f.fileType;
  p[at::blockKiB] = f.blockKiB;
  Put32(p + at::recordCount, f.recordCount);
  Put16(p + at::nextBlock, f.fileBlocks);
  Put16(p + at::fileBlocks, f.fileBlocks);
  Put16(p + at::firstBlock, f.firstBlock);
  Put16(p + at::lastBlock, f.lastBlock);
  if (f.fileType == kKeyedTable) Put16(p + at::changeMark, 12);
  if (f.fileType == kPrimaryIndex) Put16(p + at::changeMark, 17);
  Put16(p + at::indexRoot, f.indexRoot);
  p[at::indexLevels] = f.indexLevels;
  Put16(p + at::fieldCount, static_cast<uint32_t>(n));
  if (f.fileType == kKeyedTable) Put16(p + at::keyFields, f.keyFields);
  // With a data header the real checksum goes into checksum2 below, and this place only holds the
  // marker.
  Put32(p + at::checksum, dataHeader ? kChecksumElsewhere : f.checksum);
  p[at::sortOrder] = f.sortOrder;
  if (f.fileType == kPrimaryIndex) p[at::indexMark] = 102;
  if (isTable) {
    p[at::changeCount1] = 2;
    p[at::changeCount2] = 1;
    p[at::fixedMarks] = 0x1F;
    p[at::fixedMarks + 1] = 0x0F;
    p[at::tableMark] = 0x20;
  }
  // Pointers of the writer's memory in other writers; offsets here.
  Put32(p + at::tableNamePtrPtr, static_cast<uint32_t>(tableNamePtrAt));
  Put32(p + at::fieldInfoPtr, static_cast<uint32_t>(fieldInfoAt));
  p[at::fileVersion] = f.version;
  Put16(p + at::maxBlocks, f.fileBlocks);
  Put32(p + at::autoIncrement, static_cast<uint32_t>(f.autoIncrement));
  Put16(p + at::realHeaderSize, static_cast<uint32_t>(realSize));

  if (dataHeader) {
    Put16(p + at::versionMark, 0x0100u | f.version);
    Put16(p + at::versionMark2, 0x0100u | f.version);
    Put32(p + at::checksum2, f.checksum);
    Put32(p + at::updateTime, WriteTime());
    Put16(p + at::nextFieldId, static_cast<uint32_t>(n + 1));
    // The 6 bytes per field are 2 of type and size and 4 of name pointer; the 4 after them is the
    // table name's pointer. The name area below takes 8 per field, since it also counts the 2-byte
    // field number, and leaves out the sort order name's NUL.
    Put16(p + at::fieldInfoSize, static_cast<uint32_t>(0x20 + 6 * n + 4 + nameLength + namesSize));
    Put16(p + at::codePage, f.codePage);
    p[at::tableMarks] = 1;
    p[at::tableMarks + 1] = 1;
    Put16(p + at::nameAreaSize,
          static_cast<uint32_t>(0x18 + 8 * n + 4 + nameLength + namesSize + sortNameSize - 1));
  }

  for (size_t i = 0; i < n; ++i) {
    const FieldSpec& field = f.fields[i];
    p[fieldInfoAt + 2 * i] = TypeCode(field.type);
    // For '#' the size byte carries the decimals, which is how FieldSizeValid reads it back.
    p[fieldInfoAt + 2 * i + 1] =
        static_cast<uint8_t>(field.type == '#' ? field.decimals : field.size);
  }
  Put32(p + tableNamePtrAt, static_cast<uint32_t>(tableNameAt));
  // Cut to one byte less than the space, so a long table name still ends in a NUL.
  std::memcpy(p + tableNameAt, f.tableName.data(), std::min(f.tableName.size(), nameLength - 1));
  if (isTable) {
    size_t nameAt = namesAt;
    for (size_t i = 0; i < n; ++i) {
      Put32(p + namePtrsAt + 4 * i, static_cast<uint32_t>(nameAt));
      const size_t length = StoredNameLength(f.fields[i].name);
      std::memcpy(p + nameAt, f.fields[i].name.data(), length);
      // Names are packed with one NUL between them: "No" and "City" starting at 200 get the
      // pointers 200 and 203.
      nameAt += length + 1;
    }
  }
  if (dataHeader) {
    for (size_t i = 0; i < n; ++i) Put16(p + numbersAt + 2 * i, static_cast<uint32_t>(i + 1));
    // sortNameSize is at least 1 in this branch, so the subtraction cannot wrap.
    std::memcpy(p + sortNameAt, f.sortOrderName.data(), sortNameSize - 1);
  }
  return h;
}

void PutBlockLinks(uint8_t* block, uint16_t next, uint16_t previous, size_t records,
                   uint16_t recordSize) {
  Put16(block, next);
  Put16(block + 2, previous);
  // The offset of the last record from the first, worked out as a signed number so that an empty
  // block goes below zero. With 100-byte records, three give 200 and none gives -100, stored as
  // 0xFF9C.
  const int lastRecordOffset = (static_cast<int>(records) - 1) * recordSize;
  Put16(block + 4, static_cast<uint16_t>(static_cast<int16_t>(lastRecordOffset)));
}

void PutBlockHead(uint8_t* block, uint16_t number, uint16_t blocks, size_t records,
                  uint16_t recordSize) {
  // Links blocks in file order, numbered from 1, with 0 for no neighbour: of three blocks, the
  // first gets next 2 and previous 0, the last next 0 and previous 2.
  PutBlockLinks(block, number < blocks ? number + 1u : 0u, number - 1u, records, recordSize);
}

}  // namespace qh::paradox
