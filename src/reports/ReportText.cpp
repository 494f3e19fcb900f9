#include "reports/ReportText.h"

#include <cstdio>
#include <cstring>

namespace qh {

std::string FormatReportNumber(double value, size_t width) {
  char text[48];
  for (int digits = 10; digits >= 1; --digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strlen(text) <= width) break;
  }
  return text;
}

std::string FormatReportDate(EngineDate date, ErrorCode* error) {
  *error = 0;
  if (date == kBlankDate) return "";
  int16_t month = 0, day = 0, year = 0;
  *error = DateDecode(date, &month, &day, &year);
  if (*error != 0) return "";
  return std::to_string(year) + "." + std::to_string(month) + "." + std::to_string(day);
}

std::string PadFront(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string PadBehind(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

ErrorCode FieldPrintText(TableHandle table, RecordHandle record, uint16_t field,
                         std::string& text) {
  text.clear();
  char type[8] = {};
  if (ErrorCode code = FieldType(table, field, sizeof type, type); code != 0) return code;
  if (type[0] == 'N' || type[0] == '$') {
    double value = 0;
    if (ErrorCode code = FieldGetNumber(record, field, &value); code != 0) return code;
    if (!IsBlankNumber(value)) text = FormatReportNumber(value);
    return 0;
  }
  if (type[0] == 'S') {
    int16_t value = 0;
    if (ErrorCode code = FieldGetShort(record, field, &value); code != 0) return code;
    if (value != kBlankShort) text = std::to_string(value);
    return 0;
  }
  if (type[0] == 'D') {
    EngineDate date = 0;
    if (ErrorCode code = FieldGetDate(record, field, &date); code != 0) return code;
    ErrorCode error = 0;
    text = FormatReportDate(date, &error);
    return error;
  }
  char value[256] = {};
  if (ErrorCode code = FieldGetText(record, field, sizeof value, value); code != 0) return code;
  text = value;
  return 0;
}

}  // namespace qh
