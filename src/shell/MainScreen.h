// The main screen of the subsystem: the title band, the work area, the
// status and prompt panels and the help band, the title and today's date.
#pragma once

#include "platform/Devices.h"

namespace qh {

constexpr char kSystemTitle[] = "启衡商务管理系统【销售合同管理子系统】";

// The five raised panels and the two captions.
void DrawMainScreen();
// The title in the title band and the date line beside it.
void DrawTitleAndDate();

// "YYYY年MM月DD日  星期X" (22 bytes) for today's date of the machine's
// clock; the buffer holds 23 bytes.
void FormatDateLine(char* buffer);
void FormatDateLine(const DateTime& today, char* buffer);
// The weekday name of a date, "星期  " when the calendar cannot convert it.
const char* WeekdayName(const DateTime& date);

}  // namespace qh
