#include "statistics/StatisticsRequests.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "screen/MessageBox.h"
#include "store/TableCatalog.h"

namespace qh {
namespace {

constexpr uint16_t kSlotField = 1, kNameField = 2, kUnitsField = 3, kContentsField = 4,
                   kTimesField = 5;

char CodeLetter(int16_t value) {
  return static_cast<char>(value + 65);
}

std::string CodeLetters(std::initializer_list<int16_t> values) {
  std::string text;
  for (int16_t v : values) text += CodeLetter(v);
  return text;
}

// An open STACOND with its buffer, closed when the scope ends.
class SettingsTable {
 public:
  ErrorCode Open() {
    if (ErrorCode e = TableOpen(TableCatalog[kSavedStatisticsSettingsSlot], &table_)) return e;
    return RecordBufferOpen(table_, &buffer_);
  }
  ~SettingsTable() {
    if (buffer_) RecordBufferClose(buffer_);
    if (table_) TableClose(table_);
  }
  // Makes the record of the pair current and in the buffer: 0, 89 when
  // there is none, or an engine error.
  ErrorCode Find(uint16_t tableSlot, const char* name) {
    ErrorCode error = RecordFirst(table_);
    for (; error == 0; error = RecordNext(table_)) {
      if ((error = RecordGet(table_, buffer_)) != 0) return error;
      int16_t slot = 0;
      char stored[64];
      if ((error = FieldGetShort(buffer_, kSlotField, &slot)) != 0) return error;
      if ((error = FieldGetText(buffer_, kNameField, sizeof stored, stored)) != 0) return error;
      if (slot == static_cast<int16_t>(tableSlot) && std::strcmp(stored, name) == 0) return 0;
    }
    return error == EngineError::EndOfTable ? EngineError::RecordNotFound : error;
  }
  TableHandle Table() const { return table_; }
  RecordHandle Buffer() const { return buffer_; }

 private:
  TableHandle table_ = 0;
  RecordHandle buffer_ = 0;
};

bool FieldOfType(const FieldCaptionList& fields, int16_t field, const char* types) {
  return field >= 1 && field <= fields.fieldCount &&
         std::strchr(types, fields.entries[field - 1].type[0]) != nullptr;
}

// Whether the loaded settings describe a request the table can run.
bool Fits(const StatisticsRequest& r, const FieldCaptionList& fields) {
  if (!FieldOfType(fields, r.byField, "AD")) return false;
  if (r.extraCount != 0 && r.extraCount != 1) return false;
  for (int j = 0; j <= r.extraCount; ++j) {
    if (!FieldOfType(fields, r.contentFields[j], "N$")) return false;
  }
  if (r.dateFieldCount < 0 || r.dateFieldCount > 3) return false;
  if (r.compareUnit != TimeUnit::None && r.compareUnit != r.timeUnit) return false;
  if (r.resultFieldCount != r.ResultFieldCount()) return false;
  if (fields.entries[r.byField - 1].type[0] == 'D') {
    return (r.yearParts == 12 && r.timeUnit == TimeUnit::Month) ||
           (r.yearParts == 4 && r.timeUnit == TimeUnit::Quarter);
  }
  if (r.yearParts != 0) return false;
  if (r.dateFieldCount == 0) {
    return r.compareUnit == TimeUnit::None && r.timeUnit >= TimeUnit::Day &&
           r.timeUnit <= TimeUnit::None;
  }
  return FieldOfType(fields, r.timeField, "D") && r.timeUnit >= TimeUnit::Day &&
         r.timeUnit <= TimeUnit::Year;
}

}  // namespace

uint8_t SaveStatisticsSettings(uint16_t tableSlot, const char* name, bool overwrite,
                               const StatisticsRequest& request) {
  SettingsTable settings;
  ErrorCode error = settings.Open();
  bool found = false;
  if (!error && overwrite) {
    error = settings.Find(tableSlot, name);
    found = error == 0;
    if (error == EngineError::RecordNotFound) error = 0;
  }
  if (!error) error = RecordBufferClear(settings.Buffer());
  const RecordHandle buffer = settings.Buffer();
  if (!error) error = FieldPutShort(buffer, kSlotField, static_cast<int16_t>(tableSlot));
  if (!error) error = FieldPutText(buffer, kNameField, name);
  if (!error) {
    error =
        FieldPutText(buffer, kUnitsField,
                     CodeLetters({request.byField, request.timeUnit, request.compareUnit}).c_str());
  }
  if (!error) {
    error = FieldPutText(buffer, kContentsField,
                         CodeLetters({request.extraCount, request.contentFields[0],
                                      request.contentFields[1], request.resultFieldCount})
                             .c_str());
  }
  if (!error) {
    error = FieldPutText(
        buffer, kTimesField,
        CodeLetters({request.timeField, request.dateFieldCount, request.yearParts}).c_str());
  }
  if (!error) {
    error = found ? RecordUpdate(settings.Table(), buffer) : RecordInsert(settings.Table(), buffer);
  }
  return ShowError(error) ? 1 : 0;
}

uint8_t LoadStatisticsSettings(uint16_t tableSlot, const char* name, const FieldCaptionList& fields,
                               StatisticsRequest& request) {
  SettingsTable settings;
  ErrorCode error = settings.Open();
  if (!error) error = settings.Find(tableSlot, name);
  if (error == EngineError::RecordNotFound) error = StatisticsError::SavedRequestNotFound;
  char units[8] = {}, contents[8] = {}, times[8] = {};
  const RecordHandle buffer = settings.Buffer();
  if (!error) error = FieldGetText(buffer, kUnitsField, sizeof units, units);
  if (!error) error = FieldGetText(buffer, kContentsField, sizeof contents, contents);
  if (!error) error = FieldGetText(buffer, kTimesField, sizeof times, times);
  if (error) {
    ShowError(error);
    return 1;
  }
  StatisticsRequest loaded = request;
  const bool complete =
      std::strlen(units) == 3 && std::strlen(contents) == 4 && std::strlen(times) == 3;
  auto value = [](char letter) { return static_cast<int16_t>(static_cast<uint8_t>(letter) - 65); };
  if (complete) {
    loaded.byField = value(units[0]);
    loaded.timeUnit = value(units[1]);
    loaded.compareUnit = value(units[2]);
    loaded.extraCount = value(contents[0]);
    loaded.contentFields[0] = value(contents[1]);
    loaded.contentFields[1] = value(contents[2]);
    loaded.resultFieldCount = value(contents[3]);
    loaded.timeField = value(times[0]);
    loaded.dateFieldCount = value(times[1]);
    loaded.yearParts = value(times[2]);
  }
  if (!complete || !Fits(loaded, fields)) {
    ShowError(StatisticsError::SavedRequestNotFound);
    return 1;
  }
  request = loaded;
  const char* caption = loaded.yearParts == 12  ? kYearPartItems[0]
                        : loaded.yearParts == 4 ? kYearPartItems[1]
                        : loaded.timeUnit >= 0 && loaded.timeUnit < kTimeUnitCount
                            ? kTimeUnitItems[loaded.timeUnit]
                            : "";
  std::snprintf(request.unitCaption, sizeof request.unitCaption, "%s", caption);
  return 0;
}

}  // namespace qh
