/*
 * Reads typed conditions into arrays of terms and tests field values against them. Parsing comes
 * first and clears all five terms, so nothing of an earlier condition remains. The terms can then
 * be tested directly by the Match functions or copied into a CompiledCondition, which a scan tests
 * record by record through the inline Meets functions of the header. Both ways must give the same
 * answers, so a change to a Match function has to be carried into the matching Compile function.
 * Throughout, termCount is the index of the last term, not the number of terms.
 */
#include "query/ConditionGrammar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/Gb2312.h"
#include "screen/SystemErrors.h"

namespace qh {
namespace {

bool IsConnector(char c) {
  return c == '&' || c == '|';
}

// Bytes the text language skips: spaces, control bytes and 127.
bool IsSkipped(unsigned char c) {
  // The parameter is unsigned because GB2312 bytes, from 128 up, would be negative as signed chars
  // and be skipped as below "!".
  return c < '!' || c == 127;
}

// Term results joined strictly from left to right by the connector stored
// after each term.
template <typename Term, typename Test>
bool CombineLeftToRight(const Term* terms, uint16_t termCount, Test test) {
  bool result = test(terms[0]);
  // The loop includes termCount itself, the index of the last term. With results true, true,
  // false, "a|b&c" gives (true or true) and false, which is false; giving "&" precedence would
  // make it true.
  for (uint16_t k = 1; k <= termCount; ++k) {
    const bool term = test(terms[k]);
    result = terms[k - 1].connector == '&' ? (result && term) : (result || term);
  }
  return result;
}

// The number of a term: its digits (with the sign of a leading minus) in
// the form strtod reads, so that 1.25 is the same double as typed.
struct NumberReader {
  std::string digits;
  bool negative = false;
  bool fraction = false;

  void Add(char c) {
    // A "-" after a digit or the point is dropped, not taken as a minus: "5-3" reads as 53.
    if (c == '-' && digits.empty() && !fraction) {
      negative = true;
    } else if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '.' && !fraction) {
      fraction = true;
      digits += '.';
    }
  }
  bool HasDigits() const { return digits.find_first_of("0123456789") != std::string::npos; }
  double Value() const {
    if (!HasDigits()) return 0;
    const double value = std::strtod(digits.c_str(), nullptr);
    return negative ? -value : value;
  }
};

bool TestNumber(const NumberTerm& term, double value) {
  // Blanks must be caught before the switch, where Relation::None would accept them.
  if (IsBlankNumber(value)) return term.relation == Relation::NotEqual;
  switch (term.relation) {
    case Relation::None:
      return true;
    case Relation::Equal:
      return value == term.value;
    case Relation::NotEqual:
      return value != term.value;
    case Relation::Less:
      return value < term.value;
    case Relation::Greater:
      return value > term.value;
    case Relation::AtMost:
      return value <= term.value;
    case Relation::AtLeast:
      return value >= term.value;
    default:
      return false;
  }
}

}  // namespace

ErrorCode ParseTextCondition(const char* text, TextTerm (&terms)[kMaxConditionTerms],
                             uint16_t* termCount) {
  for (TextTerm& term : terms) term = TextTerm{};
  uint16_t k = 0;
  size_t length = 0;
  // Going byte by byte is enough: both bytes of a GB2312 character are 0xA1 or above, so neither
  // can be taken for a connector or "#".
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    const char c = *p;
    if (IsConnector(c)) {
      // At the fifth connector k is 4, so the call fails with all five terms kept and termCount 4;
      // the connector itself is not stored.
      if (k + 1 >= kMaxConditionTerms) {
        *termCount = k;
        return SystemError::TooManyRelations;
      }
      terms[k].connector = c;
      ++k;
      length = 0;
    } else if (c == '#') {
      terms[k].negated = '#';
    } else if (!IsSkipped(static_cast<unsigned char>(c)) && length < kConditionTextBytes) {
      terms[k].text[length++] = c;
    }
  }
  *termCount = k;
  return 0;
}

ErrorCode ParseNumberCondition(const char* text, NumberTerm (&terms)[kMaxConditionTerms],
                               uint16_t* termCount) {
  for (NumberTerm& term : terms) term = NumberTerm{};
  uint16_t k = 0;
  char relation = Relation::None;
  NumberReader number;
  auto finish = [&] {
    // Only a digit brings in the implied "=": "5" becomes "=5", while a lone "-" stays None and
    // takes every value but a blank.
    if (relation == Relation::None && number.HasDigits()) relation = Relation::Equal;
    terms[k].relation = relation;
    terms[k].value = number.Value();
    relation = Relation::None;
    number = NumberReader{};
  };
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    const char c = *p;
    // p[1] exists because *p is not the terminator; at the last character it is the terminator
    // itself.
    const bool equalFollows = p[1] == '=';
    if (IsConnector(c)) {
      // Closing the term before the limit check keeps the fifth term when a sixth is refused.
      finish();
      if (k + 1 >= kMaxConditionTerms) {
        *termCount = k;
        return SystemError::TooManyRelations;
      }
      terms[k].connector = c;
      ++k;
    } else if (c == '<' || c == '>' || c == '#') {
      if (equalFollows) {
        relation = c == '<' ? Relation::AtMost : c == '>' ? Relation::AtLeast : Relation::NotEqual;
        // Steps over the "=" so that the next round does not read it as a relation of its own and
        // turn "<=5" into "=5".
        ++p;
      } else {
        relation = c;
      }
    } else if (c == '=') {
      relation = Relation::Equal;
    } else {
      number.Add(c);
    }
  }
  finish();
  *termCount = k;
  return 0;
}

ErrorCode ParseConditionDate(const char* text, EngineDate* date) {
  // The zero fill ends every part, and missing parts read as 0: "2024.05" gives year 2024, month
  // 5, day 0, and DateEncode judges the result.
  char padded[11] = {};
  std::strncpy(padded, text != nullptr ? text : "", 10);
  auto part = [&](int from, int count) {
    char digits[5] = {};
    std::memcpy(digits, padded + from, static_cast<size_t>(count));
    return static_cast<int16_t>(std::atoi(digits));
  };
  return DateEncode(part(5, 2), part(8, 2), part(0, 4), date);
}

bool ContainsAtCharacterStart(const char* value, size_t length, const char* term,
                              size_t termLength) {
  if (termLength == 0) return true;
  // The sum is compared, not length - termLength, which would wrap for a term longer than the
  // value.
  for (size_t at = 0; at + termLength <= length;) {
    if (std::memcmp(value + at, term, termLength) == 0) return true;
    // Moving by whole characters keeps the bytes A1 B0 from being found inside the two characters
    // B0 A1 and B0 A2.
    at += Gb2312CharacterWidth(value, at, length);
  }
  return false;
}

bool MatchTextTerms(const TextTerm* terms, uint16_t termCount, bool fuzzy, const char* value,
                    size_t length) {
  return CombineLeftToRight(terms, termCount, [&](const TextTerm& term) {
    const size_t termLength = std::strlen(term.text);
    // In the exact test the lengths are compared first, so memcmp stays within both texts.
    const bool found = fuzzy ? ContainsAtCharacterStart(value, length, term.text, termLength)
                             : length == termLength && std::memcmp(value, term.text, length) == 0;
    return term.negated == '#' ? !found : found;
  });
}

bool MatchNumberTerms(const NumberTerm* terms, uint16_t termCount, double value) {
  return CombineLeftToRight(terms, termCount,
                            [&](const NumberTerm& term) { return TestNumber(term, value); });
}

bool MatchDateRange(EngineDate from, EngineDate to, EngineDate value) {
  return value != kBlankDate && from <= value && value <= to;
}

CompiledCondition CompileTextCondition(const TextTerm* terms, uint16_t termCount, bool fuzzy) {
  CompiledCondition condition;
  // One plain fuzzy term needs neither joining nor negation, so MeetsText can go straight to the
  // search. An exact or negated term keeps the general kind.
  condition.kind = fuzzy && termCount == 0 && terms[0].negated != '#'
                       ? CompiledCondition::Kind::TextContains
                       : CompiledCondition::Kind::Text;
  condition.fuzzy = fuzzy;
  condition.termCount = termCount;
  std::copy(terms, terms + termCount + 1, condition.textTerms);
  condition.textLength = std::strlen(terms[0].text);
  return condition;
}

// A strict bound becomes the inclusive bound of the next double towards the
// range, which the same values meet (a NaN meets neither).
CompiledCondition CompileNumberCondition(const NumberTerm* terms, uint16_t termCount) {
  // The kind starts as NumberTerms and the terms are copied before the loop, so each early return
  // below hands back a complete condition that is tested term by term.
  CompiledCondition condition;
  condition.termCount = termCount;
  std::copy(terms, terms + termCount + 1, condition.numberTerms);
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  bool bounded = false;
  for (uint16_t k = 0; k <= termCount; ++k) {
    const NumberTerm& term = terms[k];
    // One "|" rules out a single range. The last term's connector is not looked at, since nothing
    // follows it.
    if (k < termCount && term.connector != '&') return condition;
    const double value = term.value;
    switch (term.relation) {
      case Relation::None:
        // Every value but a blank one, which no bound lets through.
        continue;
      case Relation::Equal:
        // Bounds only ever tighten. "=1&=2" ends with low 2 and high 1, which no value meets, just
        // as no value meets both terms.
        low = std::max(low, value);
        high = std::min(high, value);
        break;
      case Relation::Less:
        // "<10" gives a high bound of 9.999999999999998, the double just below 10.
        high = std::min(high, std::nextafter(value, -std::numeric_limits<double>::infinity()));
        break;
      case Relation::AtMost:
        high = std::min(high, value);
        break;
      case Relation::Greater:
        low = std::max(low, std::nextafter(value, std::numeric_limits<double>::infinity()));
        break;
      case Relation::AtLeast:
        low = std::max(low, value);
        break;
      default:
        // "#" comes here: a range with one value cut out cannot be held in two bounds.
        return condition;
    }
    bounded = true;
  }
  // Terms without a bound take every value that is not blank, NaNs other
  // than the blank one included, which no range does.
  if (!bounded) return condition;
  condition.kind = CompiledCondition::Kind::NumberRange;
  condition.low = low;
  condition.high = high;
  return condition;
}

CompiledCondition CompileDateCondition(EngineDate from, EngineDate to) {
  CompiledCondition condition;
  condition.kind = CompiledCondition::Kind::DateRange;
  // Lifting the lower bound past the blank date builds the blank test of MatchDateRange into the
  // range, so MeetsDate needs only two comparisons.
  condition.from = std::max(from, kBlankDate + 1);
  condition.to = to;
  return condition;
}

}  // namespace qh
