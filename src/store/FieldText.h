// Field values as the screen and the printer show them, and typed dates
// back to values: the one place every form, list, report, query and
// statistic turns a value into text. A blank value of any type (the
// engine's blank short, date and number) shows as an empty text. Types are
// the letters the dictionary and the engine's type texts use: "A" text,
// "N" number, "$" money, "D" date, "S" short.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/Types.h"
#include "store/TableStore.h"

namespace qh {

// N and $: the shortest general form of up to 10 significant digits that
// fits in size - 1 bytes (fewer digits when it must be shorter); no "-0".
void FormatNumberText(double value, char* out, size_t size);
// D as dates are typed: YYYY.MM.DD.
void FormatDateText(EngineDate date, char* out, size_t size);
// D as the pick lists show it: year.month.day without leading zeros, a
// year below 100 taken as 1900 + year.
void FormatListDateText(EngineDate date, char* out, size_t size);
// S: the decimal number.
void FormatShortText(int16_t value, char* out, size_t size);

// A YYYY.MM.DD text (characters 1-4 the year, below 100 meaning 1900 +
// year, 6-7 the month, 9-10 the day) encoded by DateEncode.
[[nodiscard]] ErrorCode EncodeDateText(const char* text, EngineDate* date);

enum class DateForm : uint8_t { Typed, List };

// Field `field` of a record buffer as text by its type letter, into out
// (size bytes, always terminated): N and $ with 10 significant digits, D in
// the given form, S in decimal; "A" and any other letter as the stored
// text. The engine's error when the field cannot be read (out is then
// empty).
[[nodiscard]] ErrorCode FieldGetShownText(RecordHandle buffer, uint16_t field, char type, char* out,
                                          size_t size, DateForm dates = DateForm::Typed);

}  // namespace qh
