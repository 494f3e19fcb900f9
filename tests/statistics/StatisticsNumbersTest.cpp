/*
 * Pins down the text of statistics figures and the ratio of a change to its base. The amount and
 * percentage tests run each value through its formatter and compare the exact text, so any change
 * in digits, cutting or exponent form shows at once. The ratio test calls ChangeRatio directly.
 */
#include "statistics/StatisticsNumbers.h"

#include <gtest/gtest.h>

namespace qh::test {
namespace {

TEST(StatisticsNumbersTest, AmountsKeepTheirDigitsAndAlwaysFitTheirField) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {
      {1234.567, "1234.57"},
      {-1234.5678, "-1234.568"},
      {0.4567, "0.457"},
      {2345.678, "2345.68"},
      {0, "0"},
      {50, "50"},
      {-0.25, "-0.25"},
      {12345678.9, "12345678.9"},
      // Too long for the field: fewer digits, never a cut-off value.
      {123456789.12, "123456789"},
      {12345678901.0, "1.2346e+10"},
      {-12345678901.0, "-1.235e+10"},
      {-123456789.0, "-123456789"},
      {1e300, "1e+300"},
      {-1e-300, "-1e-300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(FormatAmount(c.x), c.text);
    EXPECT_LE(FormatAmount(c.x).size(), kAmountWidth);
  }
}

TEST(StatisticsNumbersTest, PercentagesAreCutToTheirFieldAndOutOfRangeOnesSaySo) {
  struct Case {
    double x;
    const char* text;
  };
  // Digits that do not fit are dropped, not rounded: -45.67% becomes "-45.6%". The upper limit
  // falls between 9999.4% (99.994, still "9999%") and 9999.6% (99.996, already ">9999%").
  const Case cases[] = {
      {0.4567, "45.67%"}, {1, "100%"},          {-0.4567, "-45.6%"}, {0, "0%"},
      {0.25, "25%"},      {12.34, "1234%"},     {-12.34, "-1234%"},  {150, ">9999%"},
      {-150, "<-999%"},   {1e-7, "0%"},         {-1e-7, "0%"},       {99.994, "9999%"},
      {99.996, ">9999%"}, {0.000123, "0.012%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(FormatPercent(c.x), c.text);
  }
}

TEST(StatisticsNumbersTest, AChangeOverAZeroBaseIsAWholeStepInItsDirection) {
  EXPECT_DOUBLE_EQ(ChangeRatio(50, 0), 1);
  EXPECT_DOUBLE_EQ(ChangeRatio(-50, 0), -1);
  EXPECT_DOUBLE_EQ(ChangeRatio(0, 0), 0);
  EXPECT_DOUBLE_EQ(ChangeRatio(25, 100), 0.25);
  // The base keeps its sign in the division, so -30 over -60 gives +0.5.
  EXPECT_DOUBLE_EQ(ChangeRatio(-30, -60), 0.5);
}

}  // namespace
}  // namespace qh::test
