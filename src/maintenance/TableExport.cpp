#include "maintenance/TableExport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Charset.h"
#include "platform/WholeFile.h"
#include "screen/SystemErrors.h"
#include "startup/Configuration.h"
#include "store/TableCatalog.h"
#include "store/TableStore.h"
#include "store/TableWithBuffer.h"

namespace qh {
namespace {

// ENGCH: field 1 the field name, field 5 its Chinese caption.
constexpr uint16_t kCaptionNameField = 1, kCaptionField = 5;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// The longest alpha field is 255 bytes.
constexpr uint16_t kTextSize = 256;

struct Column {
  std::string name;
  char type = 'A';
  std::string caption;  // UTF-8
};

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A table's name without its directory and ".DB".
std::string TableName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\:");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::string name = Upper(path);
  if (name.size() > 3 && name.ends_with(".DB")) name.resize(name.size() - 3);
  return name;
}

bool IsPath(std::string_view table) {
  return table.find_first_of("/\\:.") != std::string_view::npos;
}

// The catalog slot's path for a bare table name, if a slot holds that table.
std::optional<std::string> CatalogPath(const std::string& table) {
  for (int slot = 0; slot < kCatalogSlots; ++slot) {
    if (TableName(TableCatalog[slot]) == Upper(table)) return std::string(TableCatalog[slot]);
  }
  return std::nullopt;
}

// One CSV field: quoted when it holds a comma, a quote or a line break, a
// quote inside doubled.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

ErrorCode ReadColumns(TableHandle table, std::vector<Column>& columns) {
  uint16_t count = 0;
  if (ErrorCode code = FieldCount(table, &count)) return code;
  for (uint16_t field = 1; field <= count; ++field) {
    char name[32] = {}, type[8] = {};
    if (ErrorCode code = FieldName(table, field, sizeof name, name)) return code;
    if (ErrorCode code = FieldType(table, field, sizeof type, type)) return code;
    columns.push_back({name, type[0], {}});
  }
  return 0;
}

// Each column's caption: the ENGCH record of its name, else the first
// whose name begins with the field name less its last character (how the
// work tables' fields are described), else the field name itself.
ErrorCode ReadCaptions(std::vector<Column>& columns) {
  TableWithBuffer captions;
  if (ErrorCode code = captions.Open(TableCatalog[CatalogSlot::FieldCaptions])) return code;
  std::vector<std::pair<std::string, std::string>> entries;
  int32_t count = 0;
  if (ErrorCode code = TableRecordCount(captions.Table(), &count)) return code;
  for (int32_t record = 1; record <= count; ++record) {
    char name[kTextSize] = {}, caption[kTextSize] = {};
    if (ErrorCode code = RecordGoto(captions.Table(), record)) return code;
    if (ErrorCode code = RecordGet(captions.Table(), captions.Buffer())) return code;
    if (ErrorCode code = FieldGetText(captions.Buffer(), kCaptionNameField, kTextSize, name)) {
      return code;
    }
    if (ErrorCode code = FieldGetText(captions.Buffer(), kCaptionField, kTextSize, caption)) {
      return code;
    }
    entries.emplace_back(name, caption);
  }
  for (Column& column : columns) {
    const std::string* found = nullptr;
    for (const auto& [name, caption] : entries) {
      if (name == column.name && !caption.empty()) found = &caption;
      if (found) break;
    }
    const std::string prefix = column.name.substr(0, column.name.size() - 1);
    for (const auto& [name, caption] : entries) {
      if (found || prefix.empty()) break;
      if (name.starts_with(prefix) && !caption.empty()) found = &caption;
    }
    column.caption = Gb2312ToUtf8(found ? *found : column.name);
  }
  return captions.Close();
}

// A number as a spreadsheet reads it: a decimal point and no exponent, to
// the 15 significant digits a stored number holds for sure (so a line's
// amount of 4.06 x 4000 reads 16240, not 16239.999999999998).
std::string NumberText(double value) {
  char text[400];
  std::to_chars_result done =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  if (done.ec == std::errc() && std::find(text, done.ptr, 'e') == done.ptr) {
    return std::string(text, done.ptr);
  }
  done = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return done.ec == std::errc() ? std::string(text, done.ptr) : std::string();
}

// One field of the current record as its CSV text (before quoting).
ErrorCode FieldCsvText(RecordHandle buffer, uint16_t field, char type, std::string& out) {
  out.clear();
  switch (type) {
    case 'D': {
      EngineDate date = 0;
      if (ErrorCode code = FieldGetDate(buffer, field, &date)) return code;
      if (date == kBlankDate) return 0;
      int16_t month = 0, day = 0, year = 0;
      if (ErrorCode code = DateDecode(date, &month, &day, &year)) return code;
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
      out = text;
      return 0;
    }
    case 'N':
    case '$': {
      double value = 0;
      if (ErrorCode code = FieldGetNumber(buffer, field, &value)) return code;
      if (!IsBlankNumber(value)) out = NumberText(value);
      return 0;
    }
    case 'S': {
      int16_t value = 0;
      if (ErrorCode code = FieldGetShort(buffer, field, &value)) return code;
      if (value != kBlankShort) out = std::to_string(value);
      return 0;
    }
    default: {
      char text[kTextSize] = {};
      if (ErrorCode code = FieldGetText(buffer, field, kTextSize, text)) return code;
      out = Gb2312ToUtf8(text);
      return 0;
    }
  }
}

// The CSV text of the whole table.
ErrorCode TableCsv(const std::string& path, std::string& csv) {
  TableWithBuffer table;
  if (ErrorCode code = table.Open(path.c_str())) return code;
  std::vector<Column> columns;
  if (ErrorCode code = ReadColumns(table.Table(), columns)) return code;
  if (ErrorCode code = ReadCaptions(columns)) return code;
  csv = kByteOrderMark;
  for (size_t i = 0; i < columns.size(); ++i) {
    csv += (i == 0 ? "" : ",") + CsvField(columns[i].caption);
  }
  csv += "\r\n";
  int32_t count = 0;
  if (ErrorCode code = TableRecordCount(table.Table(), &count)) return code;
  std::string text;
  for (int32_t record = 1; record <= count; ++record) {
    if (ErrorCode code = RecordGoto(table.Table(), record)) return code;
    if (ErrorCode code = RecordGet(table.Table(), table.Buffer())) return code;
    for (size_t i = 0; i < columns.size(); ++i) {
      const auto field = static_cast<uint16_t>(i + 1);
      if (ErrorCode code = FieldCsvText(table.Buffer(), field, columns[i].type, text)) return code;
      csv += (i == 0 ? "" : ",") + CsvField(text);
    }
    csv += "\r\n";
  }
  return table.Close();
}

}  // namespace

ErrorCode ExportTable(const Settings& settings, const std::string& table,
                      const std::string& csvPath, std::string* problem) {
  if (ErrorCode code = EngineInit()) {
    if (problem) *problem = "the table engine cannot start";
    return code;
  }
  ErrorCode result = 0;
  std::string path = table;
  const ErrorCode configured = ConfigureWithoutScreen(settings);
  if (!IsPath(table)) {
    if (auto slotPath = CatalogPath(table)) path = *slotPath;
  }
  std::string csv;
  if (configured != 0 && !IsPath(table)) {
    result = configured;
    if (problem) *problem = "cannot read the installation's CONFIG table";
  } else if ((result = TableCsv(path, csv)) != 0) {
    if (problem) *problem = "cannot read " + path;
  } else if (!WriteFileWhole(csvPath, csv, 0644)) {
    result = SystemError::CannotCreateTextFile;
    if (problem) *problem = "cannot write " + csvPath;
  }
  const ErrorCode stopped = EngineExit();
  return result != 0 ? result : stopped;
}

}  // namespace qh
