// Field encodings of Paradox records, the engine's blank values, text forms
// of non-alpha fields and the day numbers of dates.
#include "store/internal/FieldCodec.h"

#include <strings.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Gb2312.h"

namespace qh {

namespace {

constexpr int32_t kMaxYear = 9999;

// The highest byte goes first, so that memcmp on stored fields orders them as numbers.
void PutBig64(uint8_t* p, uint64_t v) {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}
void PutBig32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

bool IsLeapYear(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DaysInMonth(int32_t month, int32_t year) {
  static constexpr int8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days of the years before `year` (proleptic Gregorian, from year 1).
int32_t DaysBeforeYear(int32_t year) {
  // Leap days are those of the completed years: for 2001, y is 2000 and the sum is 730000 + 500 -
  // 20 + 5 = 730485. Year 1 gives 0.
  const int32_t y = year - 1;
  return 365 * y + y / 4 - y / 100 + y / 400;
}

int32_t DaysBeforeMonth(int32_t month, int32_t year) {
  // Sums for a common year; from March on a leap year adds one day, so March 2024 has 59 + 1 = 60
  // days before it.
  static constexpr int16_t kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  return kBefore[month - 1] + (month > 2 && IsLeapYear(year) ? 1 : 0);
}

const char* SkipSpaces(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

// True when only spaces follow p.
bool OnlySpaces(const char* p) {
  return *SkipSpaces(p) == '\0';
}

bool ParseInt(const char* text, long min, long max, long* value, ErrorCode* error) {
  const char* start = SkipSpaces(text);
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old ERANGE would be taken for a new
  // one.
  errno = 0;
  long v = std::strtol(start, &end, 10);
  if (end == start || !OnlySpaces(end)) {
    *error = EngineError::TypeMismatch;
    return false;
  }
  // On overflow strtol returns the limit of long. Where long has 32 bits that limit can lie within
  // the allowed range, so errno has to be tested as well.
  if (errno == ERANGE || v < min || v > max) {
    *error = EngineError::OutOfRange;
    return false;
  }
  *value = v;
  return true;
}

constexpr int32_t kMillisecondsPerDay = 24 * 60 * 60 * 1000;

}  // namespace

// All bits set is a NaN, which compares unequal even to itself; IsBlankNumber therefore compares
// the bits.
double BlankNumber() {
  return std::bit_cast<double>(~uint64_t{0});
}

bool IsBlankNumber(double value) {
  return std::bit_cast<uint64_t>(value) == ~uint64_t{0};
}

bool FieldBytesBlank(const uint8_t* bytes, uint16_t size) {
  for (uint16_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// The encoders of the decoders in FieldCodec.h.
void EncodeShort(uint8_t* bytes, int16_t value) {
  // Flipping the sign bit puts negative values below positive ones in byte order: -1 becomes 7F
  // FF, 0 becomes 80 00 and 1 becomes 80 01.
  const uint16_t u = static_cast<uint16_t>(value) ^ 0x8000u;
  bytes[0] = static_cast<uint8_t>(u >> 8);
  bytes[1] = static_cast<uint8_t>(u);
}

void EncodeLong(uint8_t* bytes, int32_t value) {
  PutBig32(bytes, static_cast<uint32_t>(value) ^ 0x80000000u);
}

void EncodeDate(uint8_t* bytes, EngineDate value) {
  EncodeLong(bytes, value);
}

void EncodeNumber(uint8_t* bytes, double value) {
  // Negative zero also equals 0 and is stored as plain zero, so both have the same bytes in keys
  // and searches.
  uint64_t bits = value == 0 ? 0 : std::bit_cast<uint64_t>(value);
  // Negative numbers have all bits inverted, so that larger magnitudes sort lower; others only get
  // the sign bit set. 1.0 starts with BF F0 and -1.0 with 40 0F, on either side of zero at 80 00.
  bits = (bits & codec::kSign64) ? ~bits : (bits | codec::kSign64);
  PutBig64(bytes, bits);
}

std::string DecodeAlpha(const uint8_t* bytes, uint16_t size) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  return std::string(text, strnlen(text, size));
}

void EncodeAlpha(uint8_t* bytes, uint16_t size, const std::string& text) {
  // Text ends at its first NUL, as DecodeAlpha would stop there anyway, and is then cut to the
  // field on a character boundary.
  const size_t length = Gb2312PrefixLength(text.data(), strnlen(text.data(), text.size()), size);
  std::memcpy(bytes, text.data(), length);
  std::memset(bytes + length, 0, size - length);
}

// Byte order is value order because of how the encoders store numbers; blanks, being all zero,
// come first.
int CompareField(const FieldSpec& field, const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a, b, field.size);
}

// Returns the length without the NUL, or -1 when there is no text form. out must hold
// kFieldTextSize bytes.
int FormatFieldText(const FieldSpec& field, const uint8_t* bytes, char* out) {
  // strchr also finds the terminating NUL, so a type of 0 would pass without its own test.
  if (field.type == '\0' || std::strchr("SLIN$@DTB", field.type) == nullptr) return -1;
  if (FieldBytesBlank(bytes, field.size)) {
    out[0] = '\0';
    return 0;
  }
  switch (field.type) {
    case 'S':
      return std::snprintf(out, kFieldTextSize, "%d", DecodeShort(bytes));
    case 'L':
    case 'I':
      return std::snprintf(out, kFieldTextSize, "%ld", static_cast<long>(DecodeLong(bytes)));
    case 'N':
    case '$':
    case '@': {
      // to_chars gives the shortest text that reads back as the same double. It writes no NUL, so
      // one byte is held back for it.
      auto result = std::to_chars(out, out + kFieldTextSize - 1, DecodeNumber(bytes));
      *result.ptr = '\0';
      return static_cast<int>(result.ptr - out);
    }
    case 'D': {
      int16_t month = 0, day = 0, year = 0;
      if (DateDecode(DecodeDate(bytes), &month, &day, &year) != 0) return -1;
      return std::snprintf(out, kFieldTextSize, "%02d/%02d/%04d", month, day, year);
    }
    case 'T': {
      const int32_t ms = DecodeLong(bytes);
      if (ms < 0 || ms >= kMillisecondsPerDay) return -1;
      // Parts of a second are dropped: 45296789 ms is 45296 s, shown as 12:34:56.
      const int32_t seconds = ms / 1000;
      return std::snprintf(out, kFieldTextSize, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                           seconds % 60);
    }
    case 'B':
      return std::snprintf(out, kFieldTextSize, "%s", bytes[0] == 0x80 ? "False" : "True");
    default:
      return -1;
  }
}

ErrorCode ParseFieldText(const FieldSpec& field, const char* text, uint8_t* bytes) {
  // Comes before the type is looked at, so blank text clears a field of any type, even one that
  // the switch refuses.
  if (OnlySpaces(text)) {
    std::memset(bytes, 0, field.size);
    return 0;
  }
  ErrorCode error = 0;
  switch (field.type) {
    case 'S': {
      long v = 0;
      // -32768 is left out because it would encode to zero bytes and read as blank. The long
      // fields leave out their lowest value for the same reason.
      if (!ParseInt(text, -32767, 32767, &v, &error)) return error;
      EncodeShort(bytes, static_cast<int16_t>(v));
      return 0;
    }
    case 'L':
    case 'I': {
      long v = 0;
      if (!ParseInt(text, -2147483647L, 2147483647L, &v, &error)) return error;
      EncodeLong(bytes, static_cast<int32_t>(v));
      return 0;
    }
    case 'N':
    case '$':
    case '@': {
      const char* start = SkipSpaces(text);
      char* end = nullptr;
      const double v = std::strtod(start, &end);
      if (end == start || !OnlySpaces(end)) return EngineError::TypeMismatch;
      EncodeNumber(bytes, v);
      return 0;
    }
    case 'D': {
      int month = 0, day = 0, year = 0, used = 0;
      // %n stores how many characters were read and is not counted in the result, so 3 means all
      // numbers were found. Whatever follows must be spaces.
      if (std::sscanf(text, " %2d/%2d/%4d%n", &month, &day, &year, &used) != 3 ||
          !OnlySpaces(text + used)) {
        return EngineError::TypeMismatch;
      }
      EngineDate date = 0;
      if (ErrorCode e = DateEncode(static_cast<int16_t>(month), static_cast<int16_t>(day),
                                   static_cast<int16_t>(year), &date)) {
        return e;
      }
      EncodeDate(bytes, date);
      return 0;
    }
    case 'T': {
      int hours = 0, minutes = 0, seconds = 0, used = 0;
      if (std::sscanf(text, " %2d:%2d:%2d%n", &hours, &minutes, &seconds, &used) != 3 ||
          !OnlySpaces(text + used) || hours > 23 || minutes > 59 || seconds > 59 || hours < 0 ||
          minutes < 0 || seconds < 0) {
        return EngineError::TypeMismatch;
      }
      // Milliseconds since midnight; the largest, 23:59:59, gives 86399000 and fits 32 bits.
      EncodeLong(bytes, ((hours * 60 + minutes) * 60 + seconds) * 1000);
      return 0;
    }
    case 'B': {
      const char* start = SkipSpaces(text);
      size_t length = std::strlen(start);
      while (length > 0 && start[length - 1] == ' ') --length;
      const std::string word(start, length);
      if (strcasecmp(word.c_str(), "True") == 0) {
        // Both truth values are nonzero bytes, which keeps False apart from a blank field.
        bytes[0] = 0x81;
      } else if (strcasecmp(word.c_str(), "False") == 0) {
        bytes[0] = 0x80;
      } else {
        return EngineError::TypeMismatch;
      }
      return 0;
    }
    default:
      return EngineError::TypeMismatch;
  }
}

ErrorCode DateEncode(int16_t month, int16_t day, int16_t year, EngineDate* date) {
  if (!date) return EngineError::InvalidParameter;
  // The month is tested before DaysInMonth uses it as a table index; the order of these tests
  // matters.
  if (year < 1 || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(month, year)) {
    return EngineError::InvalidDate;
  }
  *date = DaysBeforeYear(year) + DaysBeforeMonth(month, year) + day;
  return 0;
}

ErrorCode DateDecode(EngineDate date, int16_t* month, int16_t* day, int16_t* year) {
  if (!month || !day || !year) return EngineError::InvalidParameter;
  if (date < 1 || date > DaysBeforeYear(kMaxYear + 1)) return EngineError::InvalidDate;
  // 146097 days make 400 years; the estimate is at most one year off.
  int32_t y = static_cast<int32_t>((int64_t{date} - 1) * 400 / 146097) + 1;
  // Day 366 is 1 January of year 2: the estimate gives year 1, and as only 365 days come before
  // year 2, the second test raises it to 2. In the end the date lies after all days before y and
  // not after the end of y.
  if (DaysBeforeYear(y) >= date) --y;
  if (DaysBeforeYear(y + 1) < date) ++y;
  // The day within the year, from 1. Day 60 of 2024 is not past the 60 days before March, so the
  // month stays at 2 and the day is 60 - 31 = 29.
  int32_t rest = date - DaysBeforeYear(y);
  int32_t m = 1;
  while (m < 12 && DaysBeforeMonth(m + 1, y) < rest) ++m;
  *year = static_cast<int16_t>(y);
  *month = static_cast<int16_t>(m);
  *day = static_cast<int16_t>(rest - DaysBeforeMonth(m, y));
  return 0;
}

}  // namespace qh
