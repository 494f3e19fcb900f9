/*
 * Turns stored field values into text and pads it to the width of a report column; stray high
 * bytes are replaced before the size is measured.
 */
#include "reports/ReportText.h"

#include "platform/Gb2312.h"
#include "store/FieldText.h"

namespace qh {

std::string PadFront(const std::string& text, size_t width) {
  const std::string cell = ReplaceStrayHighBytes(text, ' ');
  return cell.size() >= width ? cell : std::string(width - cell.size(), ' ') + cell;
}

std::string PadBehind(const std::string& text, size_t width) {
  const std::string cell = ReplaceStrayHighBytes(text, ' ');
  return cell.size() >= width ? cell : cell + std::string(width - cell.size(), ' ');
}

ErrorCode FieldPrintText(TableHandle table, RecordHandle record, uint16_t field,
                         std::string& text) {
  text.clear();
  char type[8] = {};
  if (ErrorCode code = FieldType(table, field, sizeof type, type); code != 0) return code;
  char value[256] = {};
  // The text is set even when the code reports a failure, so callers must test the code first.
  const ErrorCode code =
      FieldGetShownText(record, field, type[0], value, sizeof value, DateForm::List);
  text = value;
  return code;
}

}  // namespace qh
