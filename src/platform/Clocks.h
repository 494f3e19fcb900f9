// Today's date and time: the system clock, or a fixed date for headless runs
// (--today YYYY-MM-DD, at 09:00:00) so that their screens do not depend on
// the day they run.
#pragma once
#include <memory>
#include <optional>
#include <string_view>

#include "platform/Devices.h"

namespace qh {

std::unique_ptr<Clock> MakeSystemClock();

class FixedDateClock : public Clock {
 public:
  explicit FixedDateClock(const DateTime& now) : now_(now) {}
  DateTime Now() override { return now_; }

 private:
  DateTime now_;
};

// "YYYY-MM-DD" as a date at 09:00:00; nothing when it is not a real date.
std::optional<DateTime> ParseTodayDate(std::string_view text);

}  // namespace qh
