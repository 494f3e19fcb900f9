// The condition language against values: one table of cases per kind,
// each condition read once into terms and tested against several values,
// as the scan does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "query/ConditionGrammar.h"
#include "screen/SystemErrors.h"

namespace qh {
namespace {

struct TextCase {
  const char* condition;
  bool fuzzy;
  const char* value;
  bool matches;
};

class TextConditionTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextConditionTest, MatchesAsTheLanguageSays) {
  const TextCase& c = GetParam();
  TextTerm terms[kMaxConditionTerms];
  uint16_t termCount = 99;
  ASSERT_EQ(ParseTextCondition(c.condition, terms, &termCount), 0);
  EXPECT_EQ(MatchTextTerms(terms, termCount, c.fuzzy, c.value, std::strlen(c.value)), c.matches)
      << "condition [" << c.condition << "] value [" << c.value << "]";
  EXPECT_EQ(
      MeetsText(CompileTextCondition(terms, termCount, c.fuzzy), c.value, std::strlen(c.value)),
      c.matches)
      << "compiled: condition [" << c.condition << "] value [" << c.value << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextConditionTest,
    ::testing::Values(
        // Fuzzy: the word anywhere in the value; either of two words.
        TextCase{"北京|上海", true, "北京市五金公司", true},
        TextCase{"北京|上海", true, "上海电器行", true},
        TextCase{"北京|上海", true, "天津化工厂", false},
        // Negation anywhere in a term.
        TextCase{"#北京", true, "北京市五金公司", false},
        TextCase{"北京#", true, "天津化工厂", true},
        TextCase{"北京&#分公司", true, "北京电器分公司", false},
        TextCase{"北京&#分公司", true, "北京电器总公司", true},
        // Strictly left to right: (北京 or 上海) and 分公司.
        TextCase{"北京|上海&分公司", true, "上海电器分公司", true},
        TextCase{"北京|上海&分公司", true, "北京五金总店", false},
        TextCase{"分公司&北京|上海", true, "上海电器行", true},
        // Exact: the whole value.
        TextCase{"北京", false, "北京", true}, TextCase{"北京", false, "北京市", false},
        TextCase{"#北京", false, "北京市", true},
        // Spaces and control bytes are skipped, letters kept as typed.
        TextCase{" 北 京 ", false, "北京", true}, TextCase{"Ab", true, "xaby", false},
        TextCase{"Ab", true, "xAby", true},
        // An empty term occurs in every value (fuzzy), the blank one too.
        TextCase{"", true, "", true}, TextCase{"", true, "天津", true},
        TextCase{"", false, "天津", false}, TextCase{"北京", true, "", false},
        TextCase{"#北京", true, "", true},
        // Only at character starts: 本 (B1BE) is not in 北京 (B1B1 BEA9).
        TextCase{"本", true, "北京", false}, TextCase{"本", true, "日本", true},
        TextCase{"1a", true, "a1a", true}));

struct NumberCase {
  const char* condition;
  double value;
  bool matches;
};

class NumberConditionTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberConditionTest, MatchesAsTheLanguageSays) {
  const NumberCase& c = GetParam();
  NumberTerm terms[kMaxConditionTerms];
  uint16_t termCount = 99;
  ASSERT_EQ(ParseNumberCondition(c.condition, terms, &termCount), 0);
  EXPECT_EQ(MatchNumberTerms(terms, termCount, c.value), c.matches)
      << "condition [" << c.condition << "] value " << c.value;
  EXPECT_EQ(MeetsNumber(CompileNumberCondition(terms, termCount), c.value), c.matches)
      << "compiled: condition [" << c.condition << "] value " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberConditionTest,
    ::testing::Values(
        NumberCase{">=100&<=200", 100, true}, NumberCase{">=100&<=200", 200, true},
        NumberCase{">=100&<=200", 99.99, false}, NumberCase{">=100&<=200", 200.01, false},
        NumberCase{"#5", 5, false}, NumberCase{"#5", 6, true},
        // "#=" is "not equal", never "at most".
        NumberCase{"#=5", 5, false}, NumberCase{"#=5", 4, true}, NumberCase{"#=5", 9, true},
        // A bare number means "equal".
        NumberCase{"7", 7, true}, NumberCase{"7", 8, false}, NumberCase{"<=1.25", 1.25, true},
        NumberCase{"<=1.25", 1.2500001, false}, NumberCase{"<1.25", 1.25, false},
        NumberCase{">1.25", 1.26, true},
        // A leading minus negates; a minus after digits is ignored.
        NumberCase{">-150", -100, true}, NumberCase{">-150", -200, false},
        NumberCase{"-3", -3, true}, NumberCase{"-3", 3, false}, NumberCase{"3-", 3, true},
        // The last relation of a term counts; other characters are ignored.
        NumberCase{"<>5", 6, true}, NumberCase{"<>5", 4, false}, NumberCase{"=5元", 5, true},
        // Long numbers are read whole.
        NumberCase{"=12345678901", 12345678901.0, true},
        NumberCase{">9999999999", 10000000000.0, true},
        // Five equalities joined by four "|".
        NumberCase{"1|2|3|4|5", 4, true}, NumberCase{"1|2|3|4|5", 6, false},
        // Left to right: (1 or 2) and >1.
        NumberCase{"1|2&>1", 1, false}, NumberCase{"1|2&>1", 2, true},
        // A term without relation or digits matches every value.
        NumberCase{"", 42, true},
        // A blank value meets only "not equal".
        NumberCase{"#5", BlankNumber(), true}, NumberCase{"=5", BlankNumber(), false},
        NumberCase{"<5", BlankNumber(), false}, NumberCase{">=-100000", BlankNumber(), false},
        NumberCase{"", BlankNumber(), false}, NumberCase{"元&>=1", BlankNumber(), false},
        // Ranges met to the last double on either side; bounds that leave no
        // value; a term without a bound beside bounds.
        NumberCase{">1&<2", 1, false}, NumberCase{">1&<2", std::nextafter(1.0, 2.0), true},
        NumberCase{">1&<2", std::nextafter(2.0, 1.0), true}, NumberCase{">1&<2", 2, false},
        NumberCase{">=3&<=3", 3, true}, NumberCase{">3&<3", 3, false},
        NumberCase{"=3&=4", 3, false}, NumberCase{"=3&>=1&<=5", 3, true},
        NumberCase{"<=5&>=1&元", 5, true}, NumberCase{"<=5&元&>=1", 0.5, false},
        NumberCase{"<0", -0.0, false}, NumberCase{">=0", -0.0, true}, NumberCase{"<=-0", 0, true},
        NumberCase{">-0", 0, false},
        // A value that is not a number, other than the blank one, meets no
        // bound and no equality but any term without a relation.
        NumberCase{"", std::numeric_limits<double>::quiet_NaN(), true},
        NumberCase{"元&元", std::numeric_limits<double>::quiet_NaN(), true},
        NumberCase{">=1&元", std::numeric_limits<double>::quiet_NaN(), false},
        NumberCase{"#1&<5", std::numeric_limits<double>::quiet_NaN(), false},
        NumberCase{"#1", std::numeric_limits<double>::quiet_NaN(), true},
        NumberCase{">1", std::numeric_limits<double>::infinity(), true},
        NumberCase{"<=9999999999999999999999999999999999999",
                   std::numeric_limits<double>::infinity(), false}));

// The conditions a scan tests as two bounds, and those that keep their
// terms: a scan's speed rests on the first.
TEST(CompiledConditionTest, PlainRangesBecomeBounds) {
  using Kind = CompiledCondition::Kind;
  struct Case {
    const char* condition;
    Kind kind;
  };
  for (const Case& c : {Case{">=1000&<=5000", Kind::NumberRange}, Case{"<5", Kind::NumberRange},
                        Case{"7", Kind::NumberRange}, Case{"=1&>0&元", Kind::NumberRange},
                        Case{"1|2", Kind::NumberTerms}, Case{"#5", Kind::NumberTerms},
                        Case{">1&#5", Kind::NumberTerms}, Case{"", Kind::NumberTerms},
                        Case{"元", Kind::NumberTerms}}) {
    NumberTerm terms[kMaxConditionTerms];
    uint16_t termCount = 0;
    ASSERT_EQ(ParseNumberCondition(c.condition, terms, &termCount), 0);
    EXPECT_EQ(CompileNumberCondition(terms, termCount).kind, c.kind) << c.condition;
  }
}

// A fuzzy condition of one plain term is a search for it; every other text
// condition keeps its terms.
TEST(CompiledConditionTest, OneFuzzyTermBecomesASearch) {
  using Kind = CompiledCondition::Kind;
  struct Case {
    const char* condition;
    bool fuzzy;
    Kind kind;
  };
  for (const Case& c : {Case{"北京", true, Kind::TextContains}, Case{"", true, Kind::TextContains},
                        Case{"北京", false, Kind::Text}, Case{"#北京", true, Kind::Text},
                        Case{"北京|上海", true, Kind::Text}, Case{"北京&", true, Kind::Text}}) {
    TextTerm terms[kMaxConditionTerms];
    uint16_t termCount = 0;
    ASSERT_EQ(ParseTextCondition(c.condition, terms, &termCount), 0);
    EXPECT_EQ(CompileTextCondition(terms, termCount, c.fuzzy).kind, c.kind) << c.condition;
  }
}

TEST(ConditionTermsTest, ASixthTermIs147) {
  TextTerm text[kMaxConditionTerms];
  NumberTerm number[kMaxConditionTerms];
  uint16_t termCount = 0;
  EXPECT_EQ(ParseTextCondition("a|b|c|d|e", text, &termCount), 0);
  EXPECT_EQ(termCount, 4);
  EXPECT_STREQ(text[4].text, "e");
  EXPECT_EQ(text[3].connector, '|');
  EXPECT_EQ(ParseTextCondition("a|b|c|d|e|f", text, &termCount), SystemError::TooManyRelations);
  EXPECT_EQ(ParseTextCondition("a&b&c&d&e&", text, &termCount), SystemError::TooManyRelations);
  EXPECT_EQ(ParseNumberCondition("1|2|3|4|5", number, &termCount), 0);
  EXPECT_EQ(termCount, 4);
  EXPECT_EQ(ParseNumberCondition("1|2|3|4|5|6", number, &termCount), SystemError::TooManyRelations);
}

TEST(ConditionTermsTest, NumberTermsKeepTheirRelations) {
  NumberTerm terms[kMaxConditionTerms];
  uint16_t termCount = 0;
  ASSERT_EQ(ParseNumberCondition("<=1&>=2&#3&#=4|<5", terms, &termCount), 0);
  ASSERT_EQ(termCount, 4);
  const char relations[] = {Relation::AtMost, Relation::AtLeast, Relation::NotEqual,
                            Relation::NotEqual, Relation::Less};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(terms[k].relation, relations[k]) << k;
    EXPECT_EQ(terms[k].value, k + 1);
  }
  EXPECT_EQ(terms[3].connector, '|');
  EXPECT_EQ(terms[4].connector, 0);
}

TEST(ConditionDateTest, RangeIncludesBothDaysAndNoBlank) {
  EngineDate from = 0, to = 0;
  ASSERT_EQ(ParseConditionDate("1996.03.05", &from), 0);
  ASSERT_EQ(ParseConditionDate("1996.03.07", &to), 0);
  EngineDate expected = 0;
  ASSERT_EQ(DateEncode(3, 5, 1996, &expected), 0);
  EXPECT_EQ(from, expected);
  EXPECT_TRUE(MatchDateRange(from, to, from));
  EXPECT_TRUE(MatchDateRange(from, to, to));
  EXPECT_TRUE(MatchDateRange(from, from, from)) << "one day";
  EXPECT_FALSE(MatchDateRange(from, to, from - 1));
  EXPECT_FALSE(MatchDateRange(from, to, to + 1));
  EXPECT_FALSE(MatchDateRange(kBlankDate, to, kBlankDate)) << "a blank date is in no range";
  struct Case {
    EngineDate from, to, value;
  };
  for (const Case& c :
       {Case{from, to, from}, Case{from, to, to}, Case{from, from, from}, Case{from, to, from - 1},
        Case{from, to, to + 1}, Case{kBlankDate, to, kBlankDate}, Case{kBlankDate, to, to},
        Case{from, to, kBlankDate}, Case{to, from, from}}) {
    EXPECT_EQ(MeetsDate(CompileDateCondition(c.from, c.to), c.value),
              MatchDateRange(c.from, c.to, c.value))
        << "compiled: " << c.from << " ... " << c.to << " value " << c.value;
  }
  EXPECT_NE(ParseConditionDate("1995.02.29", &from), 0) << "no such day";
  EXPECT_NE(ParseConditionDate("1996.3.5", &from), 0) << "read from fixed places";
}

TEST(ConditionTextTest, CharacterStartsOnly) {
  const std::string value = "北京";  // B1B1 BEA9
  EXPECT_FALSE(ContainsAtCharacterStart(value.data(), value.size(), "\xB1\xBE", 2));
  EXPECT_TRUE(ContainsAtCharacterStart(value.data(), value.size(), "\xBE\xA9", 2));
  EXPECT_TRUE(ContainsAtCharacterStart(value.data(), value.size(), "", 0));
  EXPECT_FALSE(ContainsAtCharacterStart(value.data(), 3, "\xBE\xA9", 2)) << "cut value";
}

}  // namespace
}  // namespace qh
