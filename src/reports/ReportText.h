// Texts of the laid-out report and contract files: the padding rules and
// a field read by its table's own type as the printer shows it (see
// store/FieldText.h: numbers in 10 significant digits, dates as
// year.month.day, blanks empty).
#pragma once
#include <cstddef>
#include <string>

#include "store/TableStore.h"

namespace qh {

// Spaces in front of (PadFront) or behind (PadBehind) the text up to
// `width` bytes; a longer text is never cut. Half a character at the end of
// a stored text becomes a blank, as the screen shows it, so that it cannot
// join the border after it into another character.
std::string PadFront(const std::string& text, size_t width);
std::string PadBehind(const std::string& text, size_t width);

// Field `field` of the record as print text by the field's type in the
// table.
ErrorCode FieldPrintText(TableHandle table, RecordHandle record, uint16_t field, std::string& text);

}  // namespace qh
