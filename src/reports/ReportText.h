// Field values as the reports and the contract print write them: numbers in
// at most 10 significant digits, dates as year.month.day, blanks as empty
// text, and the padding rules of the laid-out files.
#pragma once
#include <cstddef>
#include <string>

#include "store/TableStore.h"

namespace qh {

// A number in at most 10 significant digits ("%.10g"), fewer when the text
// would be longer than `width` bytes.
std::string FormatReportNumber(double value, size_t width = 10);
// A date as year.month.day without leading zeros; empty for a blank date.
std::string FormatReportDate(EngineDate date, ErrorCode* error);

// Spaces in front of (PadFront) or behind (PadBehind) the text up to
// `width` bytes; a longer text is never cut.
std::string PadFront(const std::string& text, size_t width);
std::string PadBehind(const std::string& text, size_t width);

// Field `field` of the record as print text by the field's type: alpha as
// it stands, numbers, shorts and dates as above, blanks empty.
ErrorCode FieldPrintText(TableHandle table, RecordHandle record, uint16_t field, std::string& text);

}  // namespace qh
