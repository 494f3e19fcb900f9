/*
 * Turns field values into the texts shown to the user, and typed dates back into values.
 * FieldGetShownText chooses the engine's read function by the type letter and gives the value to
 * the formatter of that type. The formatters empty the output first and return at once for a blank
 * value, so the caller finds a terminated text in both cases.
 */
#include "store/FieldText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qh {

namespace {

// Reads the number in at most count characters of text from position from.
int NumberAt(const char* text, size_t length, size_t from, size_t count) {
  // A position past the end counts as 0, so a text that stops after the year yields month 0 and
  // day 0.
  if (from >= length) return 0;
  // Room for four digits and the terminating zero, so count must not exceed 4.
  char part[5] = {};
  std::memcpy(part, text + from, std::min(count, length - from));
  return std::atoi(part);
}

}  // namespace

void FormatNumberText(double value, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (IsBlankNumber(value) || !std::isfinite(value)) return;
  if (value == 0) value = 0;  // no "-0"
  // Ten significant digits when they fit, fewer when the text must be shorter.
  char text[32] = {};
  // With size 8, 1234567.891 is too long at 10, 9 and 8 digits and fits at 7 as "1234568".
  for (int digits = 10; digits >= 1; --digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strlen(text) < size) break;
  }
  const size_t length = std::min(std::strlen(text), size - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

void FormatDateText(EngineDate date, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  int16_t month = 0, day = 0, year = 0;
  if (date == kBlankDate || DateDecode(date, &month, &day, &year) != 0) return;
  std::snprintf(out, size, "%04d.%02d.%02d", year, month, day);
}

void FormatListDateText(EngineDate date, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  int16_t month = 0, day = 0, year = 0;
  if (date == kBlankDate || DateDecode(date, &month, &day, &year) != 0) return;
  std::snprintf(out, size, "%d.%d.%d", year < 100 ? year + 1900 : year, month, day);
}

void FormatShortText(int16_t value, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (value != kBlankShort) std::snprintf(out, size, "%d", value);
}

ErrorCode EncodeDateText(const char* text, EngineDate* date) {
  if (text == nullptr || date == nullptr) return EngineError::InvalidParameter;
  const size_t length = std::strlen(text);
  // In "2024.03.15" the year starts at 0, the month at 5 and the day at 8. The characters at 4 and
  // 7 are skipped unread, so any separator will do.
  int year = NumberAt(text, length, 0, 4);
  // An empty text also comes through here, as year 1900 with month 0 and day 0; judging that is
  // left to DateEncode.
  if (year < 100) year += 1900;
  const int month = NumberAt(text, length, 5, 2);
  const int day = NumberAt(text, length, 8, 2);
  return DateEncode(static_cast<int16_t>(month), static_cast<int16_t>(day),
                    static_cast<int16_t>(year), date);
}

ErrorCode FieldGetShownText(RecordHandle buffer, uint16_t field, char type, char* out, size_t size,
                            DateForm dates) {
  if (out == nullptr || size == 0) return EngineError::InvalidParameter;
  out[0] = '\0';
  switch (type) {
    case 'N':
    case '$': {
      double number = 0;
      if (ErrorCode error = FieldGetNumber(buffer, field, &number)) return error;
      FormatNumberText(number, out, size);
      return 0;
    }
    case 'D': {
      EngineDate date = 0;
      if (ErrorCode error = FieldGetDate(buffer, field, &date)) return error;
      if (dates == DateForm::List) {
        FormatListDateText(date, out, size);
      } else {
        FormatDateText(date, out, size);
      }
      return 0;
    }
    case 'S': {
      int16_t value = 0;
      if (ErrorCode error = FieldGetShort(buffer, field, &value)) return error;
      FormatShortText(value, out, size);
      return 0;
    }
    default: {
      // The engine takes a 16-bit size; a larger buffer is capped at 65535, where a plain cast
      // would turn 65536 into 0.
      const uint16_t room = static_cast<uint16_t>(std::min<size_t>(size, UINT16_MAX));
      ErrorCode error = FieldGetText(buffer, field, room, out);
      if (error != 0) out[0] = '\0';
      return error;
    }
  }
}

}  // namespace qh
