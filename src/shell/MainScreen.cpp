/*
 * Paints the fixed panels of the main screen and writes the title and today's date over them. The
 * date comes from the machine's clock, so a machine must be installed first, and the weekday is
 * worked out by the C library's calendar. At start-up the panels are drawn before the title and
 * date.
 */
#include "shell/MainScreen.h"

#include <cstdio>
#include <ctime>

#include "platform/Machine.h"
#include "screen/Text.h"
#include "screen/Window.h"

namespace qh {
namespace {

struct Panel {
  uint16_t x, y, width, height;
};
constexpr Panel kPanels[] = {
    {0, 0, 640, 50},                                                // title band
    {kWorkArea.x, kWorkArea.y, kWorkArea.width, kWorkArea.height},  // work area
    {0, 50, 144, 70},                                               // status panel
    {0, 120, 144, 300},                                             // prompt panel
    {0, 420, 640, 30},                                              // help band
};

const char* const kWeekdays[7] = {"星期日", "星期一", "星期二", "星期三",
                                  "星期四", "星期五", "星期六"};
constexpr char kUnknownWeekday[] = "星期  ";

}  // namespace

// mktime fills in tm_wday and also normalises impossible dates instead of refusing them: 30
// February 2024 gives Friday, the weekday of 1 March.
const char* WeekdayName(const DateTime& date) {
  std::tm calendar{};
  calendar.tm_year = date.year - 1900;
  calendar.tm_mon = date.month - 1;
  calendar.tm_mday = date.day;
  calendar.tm_hour = 0;
  calendar.tm_min = 0;
  calendar.tm_sec = 1;
  calendar.tm_isdst = -1;
  if (std::mktime(&calendar) == static_cast<std::time_t>(-1)) return kUnknownWeekday;
  if (calendar.tm_wday < 0 || calendar.tm_wday > 6) return kUnknownWeekday;
  return kWeekdays[calendar.tm_wday];
}

// The limit of 23 is 8 digits, three two-byte signs, two blanks, a six-byte weekday and the
// closing zero.
void FormatDateLine(const DateTime& today, char* buffer) {
  std::snprintf(buffer, 23, "%04d年%02d月%02d日  %s", today.year, today.month, today.day,
                WeekdayName(today));
}

void FormatDateLine(char* buffer) {
  FormatDateLine(TheMachine().clock->Now(), buffer);
}

void DrawMainScreen() {
  for (const Panel& p : kPanels) DrawFrame(1, p.x, p.y, p.width, p.height, 7);
  DrawTextField(32, 62, "系统状态", 0, 7, 8);
  DrawTextField(32, 128, "提示信息", 0, 7, 8);
}

void DrawTitleAndDate() {
  DrawText(128, 5, kSystemTitle, 0);
  char dateLine[23];
  FormatDateLine(dateLine);
  DrawTextOpaque(432, 5, dateLine, 12, 7);
}

}  // namespace qh
