// The condition language of a query's condition rows, in one place: how a
// typed condition is read into terms (once per query, before the scan) and
// how a field value is tested against the terms.
//
// Text condition (alpha fields), at most 40 bytes as typed:
//   condition := term { connector term }      at most 5 terms; a connector
//                                             that would start a sixth: 147
//                                             (SystemError::TooManyRelations)
//   connector := "&" (and) | "|" (or)
//   term      := { "#" | byte }               "#" anywhere negates the term;
//                                             spaces, control bytes (below
//                                             "!") and 127 are skipped;
//                                             GB2312 pairs are kept whole
//   A term matches a value: fuzzy, when it occurs in the value starting at
//   a character start (an empty term always does); exact, when the value is
//   the term. A blank alpha value is the empty text.
//
// Number condition (number, money and short fields), at most 40 bytes:
//   condition := term { connector term }      the same limit and error 147
//   term      := { relation | "-" | digit | "." | other }
//   relation  := "=" | "#" | "#=" | "<" | "<=" | ">" | ">="
//                                             "#" and "#=" both "not equal";
//                                             the last relation of a term
//                                             counts
//   The digits are the term's number, read as a double: digits before the
//   first "." the integer part, digits after it the fraction. A "-" before
//   the first digit makes the number negative; other characters are
//   ignored. A number without a relation means "="; a term with neither a
//   relation nor a digit matches every value. A blank value matches only
//   "not equal" terms.
//
// Terms combine strictly from left to right: result = term 1, then each
// following term joins by the connector before it ("&" and, "|" or), with
// no precedence of "&" over "|".
//
// Date condition (date fields): a from and a to date, each "YYYY.MM.DD"
// read at fixed places (year 1-4, month 6-7, day 9-10); the range includes
// both days; a from date after the to date is error 148
// (SystemError::DatesOutOfOrder). A blank date is in no range.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/Types.h"
#include "store/TableStore.h"

namespace qh {

constexpr int kMaxConditionTerms = 5;
constexpr int kConditionTextBytes = 40;

// Relations as a number term stores them.
namespace Relation {
constexpr char None = 0, Equal = '=', NotEqual = '#', Less = '<', Greater = '>', AtMost = '\\',
               AtLeast = '/';
}

// One text term: its text, the connector after it ("&", "|" or 0) and its
// negation ("#" or 0); 43 bytes as the row keeps them.
struct TextTerm {
  char text[kConditionTextBytes + 1] = {};
  char connector = 0;
  char negated = 0;
};

// One number term: relation, the connector after it, the number.
struct NumberTerm {
  char relation = Relation::None;
  char connector = 0;
  double value = 0;
};

// Reads a text condition into terms; termCount is the number of terms less
// one. 0, or 147 for a sixth term (the terms read so far are kept).
ErrorCode ParseTextCondition(const char* text, TextTerm (&terms)[kMaxConditionTerms],
                             uint16_t* termCount);
ErrorCode ParseNumberCondition(const char* text, NumberTerm (&terms)[kMaxConditionTerms],
                               uint16_t* termCount);
// A "YYYY.MM.DD" text as an engine date; the engine's error for a day that
// does not exist.
ErrorCode ParseConditionDate(const char* text, EngineDate* date);

// Whether the value (length bytes of GB2312) meets the terms.
bool MatchTextTerms(const TextTerm* terms, uint16_t termCount, bool fuzzy, const char* value,
                    size_t length);
// Whether the number (BlankNumber() for a blank value) meets the terms.
bool MatchNumberTerms(const NumberTerm* terms, uint16_t termCount, double value);
// Whether the date lies in from ... to, both included (never for a blank).
bool MatchDateRange(EngineDate from, EngineDate to, EngineDate value);

// Whether `term` occurs in value[0, length) starting at a character start:
// a two-byte GB2312 character is never matched from its second byte.
bool ContainsAtCharacterStart(const char* value, size_t length, const char* term,
                              size_t termLength);

// A condition compiled for testing the values of many records (a scan):
// the answers of the Match functions above, blanks included, in the form
// that is quickest to test. A number condition that is a plain range (its
// terms "=", "<", "<=", ">" or ">=" joined by "&") becomes two bounds
// tested directly, a date condition the days it takes (a blank date lies
// below them), a fuzzy text condition of one term without "#" the search
// for that term; any other condition keeps its terms.
struct CompiledCondition {
  enum class Kind : uint8_t { NumberRange, NumberTerms, DateRange, TextContains, Text };
  Kind kind = Kind::NumberTerms;
  bool fuzzy = false;
  uint16_t termCount = 0;
  // TextContains: the term's length (the term is textTerms[0]).
  size_t textLength = 0;
  // NumberRange: low <= value <= high; a blank number (a NaN) is in no
  // range.
  double low = 0, high = 0;
  // DateRange: from <= value <= to.
  EngineDate from = 0, to = 0;
  NumberTerm numberTerms[kMaxConditionTerms];
  TextTerm textTerms[kMaxConditionTerms];
};

CompiledCondition CompileTextCondition(const TextTerm* terms, uint16_t termCount, bool fuzzy);
CompiledCondition CompileNumberCondition(const NumberTerm* terms, uint16_t termCount);
CompiledCondition CompileDateCondition(EngineDate from, EngineDate to);

// Whether a value meets a compiled condition of its kind; inline, as a scan
// calls them for every record.
inline bool MeetsNumber(const CompiledCondition& condition, double value) {
  if (condition.kind == CompiledCondition::Kind::NumberRange) {
    return condition.low <= value && value <= condition.high;
  }
  return MatchNumberTerms(condition.numberTerms, condition.termCount, value);
}
inline bool MeetsDate(const CompiledCondition& condition, EngineDate value) {
  return condition.from <= value && value <= condition.to;
}
inline bool MeetsText(const CompiledCondition& condition, const char* value, size_t length) {
  if (condition.kind == CompiledCondition::Kind::TextContains) {
    return ContainsAtCharacterStart(value, length, condition.textTerms[0].text,
                                    condition.textLength);
  }
  return MatchTextTerms(condition.textTerms, condition.termCount, condition.fuzzy, value, length);
}

}  // namespace qh
