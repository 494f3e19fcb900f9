#include "statistics/StatisticsNumbers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qh {
namespace {

std::string General(double x, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, x);
  return text;
}

}  // namespace

int DigitsFor(double x) {
  const double a = std::fabs(std::floor(x));
  if (a == 0) return 3;
  int digits = static_cast<int>(std::log10(a)) + 3;
  if (x <= 0) ++digits;
  return digits;
}

std::string FormatAmount(double x, size_t width) {
  for (int digits = DigitsFor(x); digits >= 1; --digits) {
    std::string text = General(x, digits);
    if (text.size() <= width) return text;
  }
  // Only an exponent of three digits with a sign gets here: the shortest
  // exponent form, which no field of a result table is too narrow for.
  char text[32];
  std::snprintf(text, sizeof text, "%.0e", x);
  return text;
}

std::string FormatPercent(double x) {
  const double y = x * 100;
  std::string text = General(y, 4);
  if (text.find('e') != std::string::npos) {
    if (std::fabs(y) < 1) return "0%";
    return y > 0 ? ">9999%" : "<-999%";
  }
  if (text.size() >= kPercentWidth) text.resize(kPercentWidth - 1);
  return text + "%";
}

double ChangeRatio(double change, double base) {
  if (base != 0) return change / base;
  return change > 0 ? 1 : change < 0 ? -1 : 0;
}

}  // namespace qh
