#include "query/SavedQueries.h"

#include <cstring>
#include <vector>

#include "controls/ChoiceList.h"
#include "controls/Fields.h"
#include "query/Query.h"
#include "query/QueryWindow.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/StatusLine.h"
#include "screen/Text.h"
#include "store/TableCatalog.h"

namespace qh {
namespace {

constexpr ErrorCode kNotSavedError = 150, kNothingSavedError = 158, kNoMemoryError = 140;
constexpr uint16_t kSlotField = 1, kNameField = 2, kConditionField = 3, kDisplayField = 4;
constexpr uint16_t kPickerTopic = 17, kNameTopic = 8;
constexpr char kPickerHelp[] =
    "请输入您的选择，↑、↓键移动，PageUp、PageDn键上下翻页，Home键到头，End 键到尾，Enter "
    "键完成，Del 键删除一个条件，Esc 退出";
constexpr char kNameHelp[] =
    "请您为本次查询操作命名，以便再次使用本查询时直接从条件查询中选择，若不想命名请按ESC 键";

// A saved-condition table opened with a record buffer, closed on leaving;
// the first failure of closing is kept for the caller.
struct SavedTable {
  TableHandle table = 0;
  RecordHandle record = 0;
  bool open = false;

  ErrorCode Open(uint16_t catalogSlot) {
    if (ErrorCode e = TableOpen(TableCatalog[catalogSlot], &table)) return e;
    open = true;
    return RecordBufferOpen(table, &record);
  }
  ErrorCode Close() {
    ErrorCode result = 0;
    if (record != 0) result = RecordBufferClose(record);
    record = 0;
    if (open) {
      const ErrorCode closed = TableClose(table);
      if (result == 0) result = closed;
    }
    open = false;
    return result;
  }
  ~SavedTable() { Close(); }
};

// Makes the record of the pair (slot, name) current; found false when the
// table holds none (an empty table included).
ErrorCode FindPair(SavedTable& saved, uint16_t tableSlot, const char* name, bool* found) {
  *found = false;
  ErrorCode step = RecordFirst(saved.table);
  while (step == 0) {
    int16_t slot = 0;
    char stored[kSavedNameBytes] = {};
    if (ErrorCode e = RecordGet(saved.table, saved.record)) return e;
    if (ErrorCode e = FieldGetShort(saved.record, kSlotField, &slot)) return e;
    if (ErrorCode e = FieldGetText(saved.record, kNameField, sizeof stored, stored)) return e;
    if (slot == static_cast<int16_t>(tableSlot) && std::strcmp(stored, name) == 0) {
      *found = true;
      return 0;
    }
    step = RecordNext(saved.table);
  }
  return step == EngineError::EndOfTable || step == EngineError::EmptyTable ? 0 : step;
}

// Flags as stored, made one "0" or "1" per field: a short text is padded
// with "0" and anything but "1" reads as "0". The count of "1".
uint8_t ReadFlags(RecordHandle record, uint16_t field, uint16_t fieldCount, char* flags,
                  ErrorCode* error) {
  char stored[kCaptionListFields + 1] = {};
  *error = FieldGetText(record, field, sizeof stored, stored);
  uint8_t count = 0;
  for (uint16_t i = 0; i < kCaptionListFields; ++i) {
    const bool set = i < fieldCount && stored[i] == '1';
    flags[i] = set ? '1' : '0';
    count = static_cast<uint8_t>(count + (set ? 1 : 0));
  }
  return count;
}

// Deletes the current record of the pair; a table without it is left alone.
ErrorCode DeletePair(uint16_t catalogSlot, uint16_t tableSlot, const char* name,
                     std::vector<uint8_t>* deleted) {
  SavedTable saved;
  bool found = false;
  ErrorCode error = saved.Open(catalogSlot);
  if (error == 0) error = FindPair(saved, tableSlot, name, &found);
  if (error == 0 && found && deleted != nullptr) {
    // The record's fields as text, to put it back should a later step fail.
    uint16_t fields = 0;
    error = FieldCount(saved.table, &fields);
    for (uint16_t f = 1; error == 0 && f <= fields; ++f) {
      char text[256] = {};
      error = FieldGetText(saved.record, f, sizeof text, text);
      deleted->insert(deleted->end(), text, text + std::strlen(text) + 1);
    }
  }
  if (error == 0 && found) error = RecordDelete(saved.table);
  const ErrorCode closed = saved.Close();
  return error != 0 ? error : closed;
}

// Puts back a record DeletePair took out (its fields as NUL-ended texts).
ErrorCode ReinsertRecord(uint16_t catalogSlot, const std::vector<uint8_t>& fields) {
  SavedTable saved;
  ErrorCode error = saved.Open(catalogSlot);
  const auto* text = reinterpret_cast<const char*>(fields.data());
  for (uint16_t f = 1;
       error == 0 && text < reinterpret_cast<const char*>(fields.data()) + fields.size(); ++f) {
    error = FieldPutText(saved.record, f, text);
    text += std::strlen(text) + 1;
  }
  if (error == 0) error = RecordInsert(saved.table, saved.record);
  const ErrorCode closed = saved.Close();
  return error != 0 ? error : closed;
}

}  // namespace

uint8_t PickSavedQuery(uint16_t workSlot, char* nameOut, uint16_t catalogSlot) {
  CursorOff();
  OwnedWindow window = ShowQueryWindow(160, 72, 336, 198, 12, 0x81);
  if (window == nullptr) return 0;
  auto list = ChoiceListCreate(window.get(), 8, 14, 36, 8, 0, 7, 14, 2, 2);
  if (list == nullptr) {
    ShowError(kNoMemoryError);
    return 0;
  }

  SavedTable saved;
  ErrorCode error = saved.Open(catalogSlot);
  ErrorCode step = error == 0 ? RecordFirst(saved.table) : 0;
  // An empty table: the engine's own word for it.
  if (error == 0 && step == EngineError::EndOfTable) step = RecordGet(saved.table, saved.record);
  char last[kSavedNameBytes] = {};
  uint16_t added = 0;
  while (error == 0 && step == 0) {
    int16_t slot = 0;
    char stored[kSavedNameBytes] = {};
    error = RecordGet(saved.table, saved.record);
    if (error == 0) error = FieldGetShort(saved.record, kSlotField, &slot);
    if (error == 0) error = FieldGetText(saved.record, kNameField, sizeof stored, stored);
    if (error == 0 && slot == static_cast<int16_t>(workSlot) &&
        (added == 0 || std::strcmp(stored, last) != 0)) {
      list->SetText(stored);
      std::memcpy(last, stored, sizeof last);
      ++added;
    }
    if (error == 0) step = RecordNext(saved.table);
  }
  if (error == 0 && step != EngineError::EndOfTable) error = step;
  const ErrorCode closed = saved.Close();
  if (error == 0) error = closed;
  if (ShowError(error) != 0) return 0;
  if (added == 0) {
    ShowError(kNothingSavedError);
    return 0;
  }

  ShowHelpLine(kPickerHelp);
  list->Activate();
  uint8_t chosen = 0;
  for (;;) {
    const KeyCode key = ReadKeyWithHelp(kPickerTopic);
    if (key == Key::Esc) break;
    const uint8_t answer = list->ChoiceListKeyWithDelete(key);
    if (answer == 1 && list->GetText() != nullptr) {
      std::memset(nameOut, 0, kSavedNameBytes);
      std::strncpy(nameOut, list->GetText(), kSavedNameBytes - 1);
      chosen = 1;
      break;
    }
    if (answer == 2 && list->GetText() != nullptr && AskYesNo("真的要删除本项条件吗", false) == 1) {
      DeleteSavedQuery(workSlot, list->GetText(), catalogSlot);
      break;
    }
  }
  list.reset();
  ShowHelpLine("");
  return chosen;
}

uint8_t DeleteSavedQuery(uint16_t tableSlot, const char* name, uint16_t catalogSlot) {
  if (catalogSlot != kSavedStatisticsSlot) {
    return ShowError(DeletePair(catalogSlot, tableSlot, name, nullptr)) != 0 ? 1 : 0;
  }
  // A statistics entry is its settings and its conditions: both go, or the
  // settings are put back when the conditions cannot be deleted.
  std::vector<uint8_t> settings;
  if (ShowError(DeletePair(kSavedStatisticsSlot, tableSlot, name, &settings)) != 0) return 1;
  const ErrorCode error = DeletePair(kSavedConditionSlot, tableSlot, name, nullptr);
  if (error == 0) return 0;
  ShowError(error);
  if (!settings.empty()) ShowError(ReinsertRecord(kSavedStatisticsSlot, settings));
  return 1;
}

uint8_t LoadSavedQuery(Query& query, const char* name, uint16_t catalogSlot) {
  SavedTable saved;
  bool found = false;
  ErrorCode error = saved.Open(catalogSlot);
  if (error == 0) error = FindPair(saved, query.slot, name, &found);
  if (error == 0 && found) {
    query.conditionCount =
        ReadFlags(saved.record, kConditionField, query.fieldCount, query.conditionFlags, &error);
  }
  if (error == 0 && found) {
    query.displayCount =
        ReadFlags(saved.record, kDisplayField, query.fieldCount, query.displayFlags, &error);
  }
  const ErrorCode closed = saved.Close();
  if (error == 0) error = closed;
  if (ShowError(error) != 0) return 1;
  if (!found) {
    ShowError(kNotSavedError);
    return 1;
  }
  return 0;
}

uint8_t AskQueryName(Query& query, uint8_t* overwriteOut, uint16_t catalogSlot) {
  std::memset(query.name, 0, sizeof query.name);
  *overwriteOut = 0;
  OwnedWindow window = ShowQueryWindow(256, 138, 352, 72, 3, 0x81);
  if (window == nullptr) return 0;
  auto field = TextFieldCreate(static_cast<uint16_t>(window->x + 32),
                               static_cast<uint16_t>(window->y + 36), 36, 15, 1);
  if (field == nullptr || !field->Valid()) {
    ShowError(kNoMemoryError);
    return 0;
  }
  ShowHelpLine(kNameHelp);
  WindowTextOpaque(window.get(), 16, 36, "请输入您的命名，Enter 键完成，Esc 键退出", 12, 3);
  uint8_t named = 0;
  for (bool asking = true; asking;) {
    field->Activate();
    KeyCode key = 0;
    do {
      key = ReadKeyWithHelp(kNameTopic);
    } while (field->HandleKey(key) != 1);
    const char* typed = field->GetText();
    if (key == Key::Esc || typed == nullptr || typed[0] == '\0') break;

    SavedTable saved;
    bool found = false;
    ErrorCode error = saved.Open(catalogSlot);
    if (error == 0) error = FindPair(saved, query.slot, typed, &found);
    const ErrorCode closed = saved.Close();
    if (error == 0) error = closed;
    if (ShowError(error) != 0) break;
    if (found && AskYesNo("您命名的这个名字以前已经存在，覆盖它吗", true) == 0) continue;
    std::memcpy(query.name, typed, WholeCharacterPrefix(typed, sizeof query.name - 1));
    *overwriteOut = found ? 1 : 0;
    named = 1;
    asking = false;
  }
  field.reset();
  window.reset();
  ShowHelpLine("");
  return named;
}

uint8_t SaveQuery(Query& query, uint8_t overwrite, uint16_t catalogSlot) {
  SavedTable saved;
  bool found = false;
  ErrorCode error = saved.Open(catalogSlot);
  // An entry that is no longer there is saved anew, never over another one.
  if (error == 0 && overwrite != 0) error = FindPair(saved, query.slot, query.name, &found);
  char conditions[kCaptionListFields + 1] = {};
  char display[kCaptionListFields + 1] = {};
  std::memcpy(conditions, query.conditionFlags, query.fieldCount);
  std::memcpy(display, query.displayFlags, query.fieldCount);
  if (error == 0) error = RecordBufferClear(saved.record);
  if (error == 0) error = FieldPutShort(saved.record, kSlotField, static_cast<int16_t>(query.slot));
  if (error == 0) error = FieldPutText(saved.record, kNameField, query.name);
  if (error == 0) error = FieldPutText(saved.record, kConditionField, conditions);
  if (error == 0) error = FieldPutText(saved.record, kDisplayField, display);
  if (error == 0) {
    error =
        found ? RecordUpdate(saved.table, saved.record) : RecordInsert(saved.table, saved.record);
  }
  const ErrorCode closed = saved.Close();
  if (error == 0) error = closed;
  return ShowError(error) != 0 ? 1 : 0;
}

}  // namespace qh
