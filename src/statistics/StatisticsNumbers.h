// The texts statistics write for their numbers: amounts in the significant
// digits DigitsFor gives, ratios as percentages, both kept to the width of
// their result field, and the change ratio of a row.
#pragma once
#include <cstddef>
#include <string>

namespace qh {

// Result field widths: amounts "A10", shares and ratios "A6".
constexpr size_t kAmountWidth = 10;
constexpr size_t kPercentWidth = 6;

// Significant digits for an amount: 3 below 1, else the digits of its
// whole part plus 2 (plus 1 more for 0 and negative amounts).
int DigitsFor(double x);
// The amount in general format with DigitsFor(x) digits (fixed notation
// for decimal exponents from -4 to one below the digit count, else
// scientific; trailing zeros and point dropped). A text longer than width
// is written with fewer digits, in exponent form when need be, rather than
// cut, so that it always reads as its value.
std::string FormatAmount(double x, size_t width = kAmountWidth);
// x as a percentage: 100 x with 4 significant digits and "%"; a text of 6
// or more characters is cut to 5 before the "%". Percentages too large for
// the field are written ">9999%" and "<-999%"; those too small for fixed
// notation "0%".
std::string FormatPercent(double x);
// change / base; over a zero base +1, -1 or 0 by the sign of the change.
double ChangeRatio(double change, double base);

}  // namespace qh
