// Field descriptions of open tables and typed access to the fields of a
// record buffer.
#include <algorithm>
#include <cstdio>

#include "platform/Gb2312.h"
#include "store/TableStore.h"
#include "store/internal/FieldCodec.h"
#include "store/internal/TableEngine.h"

namespace qh {

using namespace engine;

namespace {

// The in-record part of a memo: its first bytes, before the 10 bytes that
// point into the memo file.
constexpr uint16_t kMemoPointerSize = 10;

// Counted with 1 January of year 1 as day 1: 365 * 9999 + 2499 - 99 + 24 = 3652059. DateDecode has
// the same upper bound, so a date let in by FieldPutDate can be turned into text again.
constexpr EngineDate kLastDate = 3652059;  // 31 December 9999

// Field numbers start at 1, so field 1 is fields[0]; 0 is refused before the subtraction could
// wrap. The fields come from the layout the buffer was opened with. Use record and info only when
// the result is 0.
ErrorCode CheckField(RecordHandle buffer, uint16_t field, RecordBuffer*& record,
                     const FieldInfo*& info) {
  if (ErrorCode e = CheckBuffer(buffer, record)) return e;
  if (field == 0 || field > record->layout->fields.size()) return EngineError::InvalidFieldHandle;
  info = &record->layout->fields[field - 1];
  return 0;
}

// The same range rule for a table handle, answered from specs, which hold the name and type that
// FieldName and FieldType need.
ErrorCode CheckTableField(TableHandle table, uint16_t field, const FieldSpec*& spec) {
  OpenTable* handle = nullptr;
  if (ErrorCode e = CheckTable(table, handle)) return e;
  const auto& specs = handle->table->layout->specs;
  if (field == 0 || field > specs.size()) return EngineError::InvalidFieldHandle;
  spec = &specs[field - 1];
  return 0;
}

// Copies text of `length` bytes into out of `size` bytes, cut on a GB2312
// character boundary, NUL-terminated.
void CopyText(const char* text, size_t length, uint16_t size, char* out) {
  // One byte is kept for the NUL. size must be at least 1, as size - 1u would wrap to a huge limit
  // for 0; the callers refuse that size first.
  const size_t n = Gb2312PrefixLength(text, length, size - 1u);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

bool IsAlpha(char type) {
  return type == 'A';
}
bool IsMemo(char type) {
  return type == 'M' || type == 'F';
}

}  // namespace

ErrorCode FieldCount(TableHandle table, uint16_t* count) {
  OpenTable* handle = nullptr;
  if (ErrorCode e = CheckTable(table, handle)) return e;
  if (!count) return EngineError::InvalidParameter;
  *count = static_cast<uint16_t>(handle->table->layout->fields.size());
  return 0;
}

ErrorCode FieldName(TableHandle table, uint16_t field, uint16_t size, char* name) {
  const FieldSpec* spec = nullptr;
  if (ErrorCode e = CheckTableField(table, field, spec)) return e;
  if (!name || size == 0) return EngineError::InvalidParameter;
  CopyText(spec->name.data(), spec->name.size(), size, name);
  return 0;
}

ErrorCode FieldType(TableHandle table, uint16_t field, uint16_t size, char* type) {
  const FieldSpec* spec = nullptr;
  if (ErrorCode e = CheckTableField(table, field, spec)) return e;
  if (!type || size == 0) return EngineError::InvalidParameter;
  char text[8];
  // These letters are followed by the field size: an alpha field of 20 bytes reads A20, while a
  // short field reads just S.
  switch (spec->type) {
    case 'A':
    case 'Y':
    case 'M':
    case 'F':
    case 'X':
    case 'O':
    case 'G':
      std::snprintf(text, sizeof text, "%c%u", spec->type, unsigned{spec->size});
      break;
    default:
      std::snprintf(text, sizeof text, "%c", spec->type);
      break;
  }
  CopyText(text, std::strlen(text), size, type);
  return 0;
}

ErrorCode FieldGetText(RecordHandle buffer, uint16_t field, uint16_t size, char* text) {
  RecordBuffer* record = nullptr;
  const FieldInfo* info = nullptr;
  if (ErrorCode e = CheckField(buffer, field, record, info)) return e;
  if (!text || size == 0) return EngineError::InvalidParameter;
  const auto* bytes = reinterpret_cast<const char*>(record->bytes.data() + info->offset);
  if (IsAlpha(info->type) || IsMemo(info->type)) {
    // The last 10 bytes of a memo are no text. std::max keeps the subtraction from wrapping: a
    // size of 25 leaves 15 bytes of text, a size of 6 leaves 0.
    const uint16_t stored =
        IsAlpha(info->type)
            ? info->size
            : static_cast<uint16_t>(std::max(info->size, kMemoPointerSize) - kMemoPointerSize);
    // Text that fills the whole field has no NUL after it, so the search for one must stop at the
    // stored length.
    CopyText(bytes, strnlen(bytes, stored), size, text);
    return 0;
  }
  char formatted[kFieldTextSize];
  // Gives the text length, 0 for a blank field, or a negative number for a type without a text
  // form and for a stored date or time out of range.
  const int length = FormatFieldText(record->layout->specs[field - 1],
                                     record->bytes.data() + info->offset, formatted);
  if (length < 0) return EngineError::TypeMismatch;
  CopyText(formatted, static_cast<size_t>(length), size, text);
  return 0;
}

// Alpha text is stored here and cut without an error when too long. Other types go through
// ParseFieldText, which blanks the field for text of only spaces; an alpha field keeps such spaces
// as they are.
ErrorCode FieldPutText(RecordHandle buffer, uint16_t field, const char* text) {
  RecordBuffer* record = nullptr;
  const FieldInfo* info = nullptr;
  if (ErrorCode e = CheckField(buffer, field, record, info)) return e;
  if (!text) return EngineError::InvalidParameter;
  uint8_t* bytes = record->bytes.data() + info->offset;
  if (IsAlpha(info->type)) {
    const size_t length = Gb2312PrefixLength(text, std::strlen(text), info->size);
    std::memcpy(bytes, text, length);
    // Zero fill to the full size: keys and searches compare whole fields with memcmp, so bytes
    // left from a longer text would make equal texts differ.
    std::memset(bytes + length, 0, info->size - length);
    return 0;
  }
  return ParseFieldText(record->layout->specs[field - 1], text, bytes);
}

ErrorCode FieldGetShort(RecordHandle buffer, uint16_t field, int16_t* value) {
  RecordBuffer* record = nullptr;
  const FieldInfo* info = nullptr;
  if (ErrorCode e = CheckField(buffer, field, record, info)) return e;
  if (!value) return EngineError::InvalidParameter;
  if (info->type != 'S') return EngineError::TypeMismatch;
  *value = DecodeShort(record->bytes.data() + info->offset);
  return 0;
}

// -32768 encodes to two zero bytes, the blank form, so putting it leaves a field for which
// FieldIsBlank answers true.
ErrorCode FieldPutShort(RecordHandle buffer, uint16_t field, int16_t value) {
  RecordBuffer* record = nullptr;
  const FieldInfo* info = nullptr;
  if (ErrorCode e = CheckField(buffer, field, record, info)) return e;
  if (info->type != 'S') return EngineError::TypeMismatch;
  EncodeShort(record->bytes.data() + info->offset, value);
  return 0;
}

// Numbers read from number and money fields, and from the whole-number
// fields (short, long, autoincrement), whose blanks read as the blank number.
ErrorCode FieldGetNumber(RecordHandle buffer, uint16_t field, double* value) {
  RecordBuffer* record = nullptr;
  const FieldInfo* info = nullptr;
  if (ErrorCode e = CheckField(buffer, field, record, info)) return e;
  if (!value) return EngineError::InvalidParameter;
  const uint8_t* bytes = record->bytes.data() + info->offset;
  switch (info->type) {
    case 'N':
    case '$':
      *value = DecodeNumber(bytes);
      return 0;
    case 'S':
    case 'L':
    case 'I':
      // Tested before decoding, as zero bytes would otherwise come out as the lowest whole number.
      if (FieldBytesBlank(bytes, info->size)) {
        *value = BlankNumber();
      } else {
        *value = info->type == 'S' ? DecodeShort(bytes) : DecodeLong(bytes);
      }
      return 0;
    default:
      return EngineError::TypeMismatch;
  }
}

// Takes fewer types than FieldGetNumber: whole-number fields are refused. BlankNumber() encodes to
// eight zero bytes and so blanks the field.
ErrorCode FieldPutNumber(RecordHandle buffer, uint16_t field, double value) {
  RecordBuffer* record = nullptr;
  const FieldInfo* info = nullptr;
  if (ErrorCode e = CheckField(buffer, field, record, info)) return e;
  if (info->type != 'N' && info->type != '$') return EngineError::TypeMismatch;
  EncodeNumber(record->bytes.data() + info->offset, value);
  return 0;
}

ErrorCode FieldGetDate(RecordHandle buffer, uint16_t field, EngineDate* value) {
  RecordBuffer* record = nullptr;
  const FieldInfo* info = nullptr;
  if (ErrorCode e = CheckField(buffer, field, record, info)) return e;
  if (!value) return EngineError::InvalidParameter;
  if (info->type != 'D') return EngineError::TypeMismatch;
  *value = DecodeDate(record->bytes.data() + info->offset);
  return 0;
}

ErrorCode FieldPutDate(RecordHandle buffer, uint16_t field, EngineDate value) {
  RecordBuffer* record = nullptr;
  const FieldInfo* info = nullptr;
  if (ErrorCode e = CheckField(buffer, field, record, info)) return e;
  if (info->type != 'D') return EngineError::TypeMismatch;
  // The blank date is let through on its own, apart from the range. The test comes before
  // encoding, so a refused date leaves the record as it was.
  if (value != kBlankDate && (value < 1 || value > kLastDate)) return EngineError::InvalidDate;
  EncodeDate(record->bytes.data() + info->offset, value);
  return 0;
}

// The type plays no part: blank means that all bytes of the field are zero. The number 0 is not
// blank, as its first byte is stored as 0x80.
ErrorCode FieldIsBlank(RecordHandle buffer, uint16_t field, bool* blank) {
  RecordBuffer* record = nullptr;
  const FieldInfo* info = nullptr;
  if (ErrorCode e = CheckField(buffer, field, record, info)) return e;
  if (!blank) return EngineError::InvalidParameter;
  *blank = FieldBytesBlank(record->bytes.data() + info->offset, info->size);
  return 0;
}

}  // namespace qh
