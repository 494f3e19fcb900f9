/*
 * Supplies the local time from the system and turns a date text into a fixed DateTime. The parser
 * checks the text's shape first, then the digits, then the ranges, since each step relies on the
 * one before.
 */
#include "platform/Clocks.h"

#include <ctime>

namespace qh {
namespace {

class SystemClock : public Clock {
 public:
  DateTime Now() override {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
  }
};

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must be 1 to 12, as it indexes the table.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The decimal number in text[from, from + count), or -1.
int Digits(std::string_view text, size_t from, size_t count) {
  int value = 0;
  for (size_t i = from; i < from + count; ++i) {
    // The -1 falls below the caller's lower limit of 1, so a non-digit rejects the date.
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() {
  return std::make_unique<SystemClock>();
}

std::optional<DateTime> ParseTodayDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  // The month is checked before DaysInMonth uses it. "2023-02-29" fails here because 29 exceeds
  // 28.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  return DateTime{year, month, day, 9, 0, 0};
}

}  // namespace qh
