/*
 * Stores the choices of a statistics request as one record and reads them back. Writing and
 * loading share FindSettings, which walks the table for the pair of slot and name, and they mirror
 * each other in three short texts of code letters. A loaded set is decoded into a copy of the
 * request, checked by Fits against the table's present fields, and replaces the caller's request
 * when both steps succeed. The writer hands its errors to the caller, while the loader shows them
 * itself.
 */
#include "statistics/StatisticsRequests.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "screen/MessageBox.h"
#include "screen/SystemErrors.h"
#include "store/TableCatalog.h"
#include "store/TableWithBuffer.h"

namespace qh {
namespace {

// The three text fields hold 3, 4 and 3 letters; the writer's order of values and the loader's
// indexes must stay the same.
constexpr uint16_t kSlotField = 1, kNameField = 2, kUnitsField = 3, kContentsField = 4,
                   kTimesField = 5;

// 0 becomes 'A' and 12 becomes 'M'. Values from 0 to 190 fit the byte and survive the loader's way
// of decoding.
char CodeLetter(int16_t value) {
  return static_cast<char>(value + 65);
}

std::string CodeLetters(std::initializer_list<int16_t> values) {
  std::string text;
  for (int16_t v : values) text += CodeLetter(v);
  return text;
}

ErrorCode OpenSettings(TableWithBuffer& settings) {
  return settings.Open(TableCatalog[CatalogSlot::SavedStatistics]);
}

// Makes the record of the pair current and puts it in the buffer: 0, 89
// when there is none, or an engine error.
ErrorCode FindSettings(const TableWithBuffer& settings, uint16_t tableSlot, const char* name) {
  ErrorCode error = RecordFirst(settings.Table());
  for (; error == 0; error = RecordNext(settings.Table())) {
    if ((error = RecordGet(settings.Table(), settings.Buffer())) != 0) return error;
    int16_t slot = 0;
    char stored[64];
    if ((error = FieldGetShort(settings.Buffer(), kSlotField, &slot)) != 0) return error;
    if ((error = FieldGetText(settings.Buffer(), kNameField, sizeof stored, stored)) != 0) {
      return error;
    }
    // The slot is stored as a signed short, so the argument gets the same cast; without it a slot
    // above 32767 could not match its own record.
    if (slot == static_cast<int16_t>(tableSlot) && std::strcmp(stored, name) == 0) return 0;
  }
  return error == EngineError::EndOfTable ? EngineError::RecordNotFound : error;
}

// Field numbers count from 1, and the range is tested before entry field - 1 is read. Each letter
// of types is one accepted type: "AD" takes text or date.
bool FieldOfType(const FieldCaptionList& fields, int16_t field, const char* types) {
  return field >= 1 && field <= fields.fieldCount &&
         std::strchr(types, fields.entries[field - 1].type[0]) != nullptr;
}

// Whether the loaded settings describe a request the table can run.
bool Fits(const StatisticsRequest& r, const FieldCaptionList& fields) {
  // This test must come first: the type of byField is read again further down without another
  // range check.
  if (!FieldOfType(fields, r.byField, "AD")) return false;
  // Two content fields are stored, so extraCount is 0 or 1, and the loop then checks the first
  // field or both.
  if (r.extraCount != 0 && r.extraCount != 1) return false;
  for (int j = 0; j <= r.extraCount; ++j) {
    if (!FieldOfType(fields, r.contentFields[j], "N$")) return false;
  }
  if (r.dateFieldCount < 0 || r.dateFieldCount > 3) return false;
  if (r.compareUnit != TimeUnit::None && r.compareUnit != r.timeUnit) return false;
  // The stored count must agree with the one the loaded request computes from its own choices.
  if (r.resultFieldCount != r.ResultFieldCount()) return false;
  // Counting by a date field means splitting a year, which allows two pairs: 12 parts with Month
  // or 4 parts with Quarter.
  if (fields.entries[r.byField - 1].type[0] == 'D') {
    return (r.yearParts == 12 && r.timeUnit == TimeUnit::Month) ||
           (r.yearParts == 4 && r.timeUnit == TimeUnit::Quarter);
  }
  if (r.yearParts != 0) return false;
  // Without date fields there is nothing to compare and the unit may be None (7); with them
  // timeField must be a date field and the unit ends at Year (6).
  if (r.dateFieldCount == 0) {
    return r.compareUnit == TimeUnit::None && r.timeUnit >= TimeUnit::Day &&
           r.timeUnit <= TimeUnit::None;
  }
  return FieldOfType(fields, r.timeField, "D") && r.timeUnit >= TimeUnit::Day &&
         r.timeUnit <= TimeUnit::Year;
}

}  // namespace

ErrorCode WriteStatisticsSettings(const TableWithBuffer& settings, uint16_t tableSlot,
                                  const char* name, bool overwrite,
                                  const StatisticsRequest& request) {
  ErrorCode error = 0;
  bool found = false;
  if (overwrite) {
    // A match stays the current record of the table, and RecordUpdate at the end depends on that.
    error = FindSettings(settings, tableSlot, name);
    found = error == 0;
    // Nothing to overwrite is no failure: found stays false and the settings are inserted as a new
    // record.
    if (error == EngineError::RecordNotFound) error = 0;
  }
  // The search has read stored records into this same buffer, so their values must go before the
  // new ones are put in.
  if (!error) error = RecordBufferClear(settings.Buffer());
  const RecordHandle buffer = settings.Buffer();
  if (!error) error = FieldPutShort(buffer, kSlotField, static_cast<int16_t>(tableSlot));
  if (!error) error = FieldPutText(buffer, kNameField, name);
  if (!error) {
    // byField 2, timeUnit Month (3) and compareUnit None (7) give "CDH".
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
  return error;
}

uint8_t LoadStatisticsSettings(uint16_t tableSlot, const char* name, const FieldCaptionList& fields,
                               StatisticsRequest& request) {
  TableWithBuffer settings;
  ErrorCode error = OpenSettings(settings);
  if (!error) error = FindSettings(settings, tableSlot, name);
  if (error == EngineError::RecordNotFound) error = SystemError::NoSavedStatistics;
  char units[8] = {}, contents[8] = {}, times[8] = {};
  const RecordHandle buffer = settings.Buffer();
  if (!error) error = FieldGetText(buffer, kUnitsField, sizeof units, units);
  if (!error) error = FieldGetText(buffer, kContentsField, sizeof contents, contents);
  if (!error) error = FieldGetText(buffer, kTimesField, sizeof times, times);
  if (error) {
    ShowError(error);
    return 1;
  }
  // Starting from a copy keeps the members that are not stored, and a refused set leaves the
  // caller's request as it was.
  StatisticsRequest loaded = request;
  // The exact lengths make the indexing below valid; a shorter text would decode its terminating
  // zero as -65.
  const bool complete =
      std::strlen(units) == 3 && std::strlen(contents) == 4 && std::strlen(times) == 3;
  // The cast to unsigned matters where char is signed: byte 200 gives 135, not -121.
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
    ShowError(SystemError::NoSavedStatistics);
    return 1;
  }
  request = loaded;
  // yearParts is looked at before the unit, so a year split into months gets the year-part item
  // and not the one for Month. Unit None leaves the caption empty.
  const char* caption = loaded.yearParts == 12  ? kYearPartItems[0]
                        : loaded.yearParts == 4 ? kYearPartItems[1]
                        : loaded.timeUnit >= 0 && loaded.timeUnit < kTimeUnitCount
                            ? kTimeUnitItems[loaded.timeUnit]
                            : "";
  std::snprintf(request.unitCaption, sizeof request.unitCaption, "%s", caption);
  return 0;
}

}  // namespace qh
