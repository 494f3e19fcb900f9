/*
 * Stores, lists, loads and deletes named field choices in engine tables, with FindPair as the
 * common lookup by slot and name. It leaves the matching record current and its contents in the
 * table's buffer, and the load, delete and overwrite steps build on that. PickSavedQuery yields a
 * name for LoadSavedQuery; AskQueryName yields the name and overwrite mark that SaveQuery takes.
 * Most functions open and close their own tables and show errors themselves, whereas
 * WriteSavedQuery works on a table already open and hands the error back. Errors are chained: the
 * first one is kept and the later steps are skipped.
 */
#include "query/SavedQueries.h"

#include <cstring>

#include "controls/ChoiceList.h"
#include "controls/Fields.h"
#include "platform/Gb2312.h"
#include "query/Query.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/ShownWindow.h"
#include "screen/StatusLine.h"
#include "screen/SystemErrors.h"
#include "screen/Text.h"
#include "store/TableCatalog.h"
#include "store/TableChangeGroup.h"
#include "store/TableWithBuffer.h"

namespace qh {
namespace {

constexpr uint16_t kSlotField = 1, kNameField = 2, kConditionField = 3, kDisplayField = 4;
constexpr uint16_t kPickerTopic = 17, kNameTopic = 8;
constexpr char kPickerHelp[] =
    "请输入您的选择，↑、↓键移动，PageUp、PageDn键上下翻页，Home键到头，End 键到尾，Enter "
    "键完成，Del 键删除一个条件，Esc 退出";
constexpr char kNameHelp[] =
    "请您为本次查询操作命名，以便再次使用本查询时直接从条件查询中选择，若不想命名请按ESC 键";

ErrorCode OpenSaved(TableWithBuffer& saved, uint16_t catalogSlot) {
  return saved.Open(TableCatalog[catalogSlot]);
}

// Makes the record of the pair (slot, name) current; found false when the
// table holds none (an empty table included).
ErrorCode FindPair(const TableWithBuffer& saved, uint16_t tableSlot, const char* name,
                   bool* found) {
  *found = false;
  // A scan from the first record to the first match. On success the record is both current and
  // read into the buffer, so callers must use it before moving in the table.
  ErrorCode step = RecordFirst(saved.Table());
  while (step == 0) {
    int16_t slot = 0;
    char stored[kSavedNameBytes] = {};
    if (ErrorCode e = RecordGet(saved.Table(), saved.Buffer())) return e;
    if (ErrorCode e = FieldGetShort(saved.Buffer(), kSlotField, &slot)) return e;
    if (ErrorCode e = FieldGetText(saved.Buffer(), kNameField, sizeof stored, stored)) return e;
    // The slot is stored as a signed short, so the wanted one gets the same cast; without it a
    // slot above 32767 would never match.
    if (slot == static_cast<int16_t>(tableSlot) && std::strcmp(stored, name) == 0) {
      *found = true;
      return 0;
    }
    step = RecordNext(saved.Table());
  }
  // Running off the end or finding no records is an ordinary "not found" and gives 0. Other codes
  // go to the caller.
  return step == EngineError::EndOfTable || step == EngineError::EmptyTable ? 0 : step;
}

// Flags as stored, made one "0" or "1" per field: a short text is padded
// with "0" and anything but "1" reads as "0". The count of "1".
uint8_t ReadFlags(RecordHandle record, uint16_t field, uint16_t fieldCount, char* flags,
                  ErrorCode* error) {
  // The zeroed buffer makes places beyond a short text read as unset. A stored "101" with
  // fieldCount 5 gives flags starting "10100" and a count of 2. All kCaptionListFields places are
  // written, without a closing NUL and even when the read fails, so the caller must check error.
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

// Deletes the record of the pair, if the table holds one.
ErrorCode DeletePair(const TableWithBuffer& saved, uint16_t tableSlot, const char* name) {
  bool found = false;
  ErrorCode error = FindPair(saved, tableSlot, name, &found);
  // The delete acts on the current record, which FindPair has just set. A missing pair is no
  // error, so deleting twice succeeds.
  if (error == 0 && found) error = RecordDelete(saved.Table());
  return error;
}

}  // namespace

uint8_t PickSavedQuery(uint16_t workSlot, char* nameOut, uint16_t catalogSlot) {
  CursorOff();
  ScreenWindow windowBox{WindowStyle::RaisedShadow, 0, 160, 72, 336, 198, 12, nullptr};
  ShownWindow shown(&windowBox);
  ScreenWindow* window = &windowBox;
  auto list = ChoiceListCreate(window, 8, 14, 36, 8, 0, 7, 14, 2, WindowStyle::Sunken);
  if (list == nullptr) {
    ShowError(SystemError::OutOfMemory);
    return 0;
  }

  TableWithBuffer saved;
  ErrorCode error = OpenSaved(saved, catalogSlot);
  ErrorCode step = error == 0 ? RecordFirst(saved.Table()) : 0;
  // An empty table: the engine's own word for it.
  if (error == 0 && step == EngineError::EndOfTable)
    step = RecordGet(saved.Table(), saved.Buffer());
  char last[kSavedNameBytes] = {};
  uint16_t added = 0;
  while (error == 0 && step == 0) {
    int16_t slot = 0;
    char stored[kSavedNameBytes] = {};
    error = RecordGet(saved.Table(), saved.Buffer());
    if (error == 0) error = FieldGetShort(saved.Buffer(), kSlotField, &slot);
    if (error == 0) error = FieldGetText(saved.Buffer(), kNameField, sizeof stored, stored);
    // Only a name equal to the one added just before is skipped, so equal names merge when they
    // follow each other: A, A, B is listed as A, B. The test of added lets the first name in even
    // if it is empty, as last starts out empty.
    if (error == 0 && slot == static_cast<int16_t>(workSlot) &&
        (added == 0 || std::strcmp(stored, last) != 0)) {
      list->SetText(stored);
      std::memcpy(last, stored, sizeof last);
      ++added;
    }
    if (error == 0) step = RecordNext(saved.Table());
  }
  // Reaching the end is the normal way out of the loop; another step code is a real error.
  if (error == 0 && step != EngineError::EndOfTable) error = step;
  const ErrorCode closed = saved.Close();
  if (error == 0) error = closed;
  if (ShowError(error) != 0) return 0;
  // With no names there is nothing to choose from, so the list is never activated.
  if (added == 0) {
    ShowError(SystemError::SavedQueryLookupFailed);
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
      CopyGb2312Text(nameOut, kSavedNameBytes, list->GetText());
      chosen = 1;
      break;
    }
    // After a deletion the picker closes with nothing chosen, since the list still holds the
    // deleted name. Declining the question returns to the list.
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
    TableWithBuffer saved;
    ErrorCode error = OpenSaved(saved, catalogSlot);
    if (error == 0) error = DeletePair(saved, tableSlot, name);
    const ErrorCode closed = saved.Close();
    return ShowError(error != 0 ? error : closed) != 0 ? 1 : 0;
  }
  // A statistics entry is its settings and its conditions: both records go
  // in one change, or neither.
  TableChangeGroup group;
  TableWithBuffer settings, conditions;
  ErrorCode error = OpenSaved(settings, kSavedStatisticsSlot);
  // Each table joins the group before its record is deleted, so that the deletion belongs to the
  // common change. Commit comes last, after both tables have closed, and a failure anywhere before
  // skips it.
  if (error == 0) error = group.Join(settings.Table());
  if (error == 0) error = DeletePair(settings, tableSlot, name);
  if (error == 0) error = OpenSaved(conditions, kSavedConditionSlot);
  if (error == 0) error = group.Join(conditions.Table());
  if (error == 0) error = DeletePair(conditions, tableSlot, name);
  if (error == 0) error = settings.Close();
  if (error == 0) error = conditions.Close();
  if (error == 0) error = group.Commit();
  return ShowError(error) != 0 ? 1 : 0;
}

// The query's slot and fieldCount must be set beforehand: the first selects the entry, the second
// limits which stored flags count.
uint8_t LoadSavedQuery(Query& query, const char* name, uint16_t catalogSlot) {
  TableWithBuffer saved;
  bool found = false;
  ErrorCode error = OpenSaved(saved, catalogSlot);
  if (error == 0) error = FindPair(saved, query.slot, name, &found);
  if (error == 0 && found) {
    // The count is taken from the flags as read, so the two agree. The condition flags are
    // replaced before the display flags are read, so an error in the second read leaves the query
    // partly changed.
    query.conditionCount =
        ReadFlags(saved.Buffer(), kConditionField, query.fieldCount, query.conditionFlags, &error);
  }
  if (error == 0 && found) {
    query.displayCount =
        ReadFlags(saved.Buffer(), kDisplayField, query.fieldCount, query.displayFlags, &error);
  }
  const ErrorCode closed = saved.Close();
  if (error == 0) error = closed;
  if (ShowError(error) != 0) return 1;
  // Reached only when the engine reported no error, so the user sees one message, not two.
  if (!found) {
    ShowError(SystemError::NoSavedQuery);
    return 1;
  }
  return 0;
}

uint8_t AskQueryName(Query& query, uint8_t* overwriteOut, uint16_t catalogSlot) {
  // Cleared first, so that leaving without a name also leaves the query without one.
  std::memset(query.name, 0, sizeof query.name);
  *overwriteOut = 0;
  ScreenWindow windowBox{WindowStyle::RaisedShadow, 0, 256, 138, 352, 72, 3, nullptr};
  ShownWindow shown(&windowBox);
  ScreenWindow* window = &windowBox;
  auto field = TextFieldCreate(static_cast<uint16_t>(window->x + 32),
                               static_cast<uint16_t>(window->y + 36), 36, 15, 1);
  if (field == nullptr || !field->Valid()) {
    ShowError(SystemError::OutOfMemory);
    return 0;
  }
  ShowHelpLine(kNameHelp);
  WindowTextOpaque(window, 16, 36, "请输入您的命名，Enter 键完成，Esc 键退出", 12, 3);
  uint8_t named = 0;
  // Only a refused overwrite comes round again, through continue with asking still true. Esc, an
  // empty name and an engine error leave by break with named at 0.
  for (bool asking = true; asking;) {
    field->Activate();
    KeyCode key = 0;
    // The key that ended the entry stays in key, which is how Esc is told from Enter afterwards.
    do {
      key = ReadKeyWithHelp(kNameTopic);
    } while (field->HandleKey(key) != 1);
    const char* typed = field->GetText();
    if (key == Key::Esc || typed == nullptr || typed[0] == '\0') break;

    // Opened for the lookup alone and closed before the question, so the table is not held while
    // the user thinks.
    TableWithBuffer saved;
    bool found = false;
    ErrorCode error = OpenSaved(saved, catalogSlot);
    if (error == 0) error = FindPair(saved, query.slot, typed, &found);
    const ErrorCode closed = saved.Close();
    if (error == 0) error = closed;
    if (ShowError(error) != 0) break;
    if (found && AskYesNo("您命名的这个名字以前已经存在，覆盖它吗", true) == 0) continue;
    CopyGb2312Text(query.name, sizeof query.name, typed);
    *overwriteOut = found ? 1 : 0;
    named = 1;
    asking = false;
  }
  field.reset();
  shown.Hide();
  ShowHelpLine("");
  return named;
}

uint8_t SaveQuery(Query& query, uint8_t overwrite, uint16_t catalogSlot) {
  TableWithBuffer saved;
  ErrorCode error = OpenSaved(saved, catalogSlot);
  if (error == 0) error = WriteSavedQuery(saved, query, overwrite);
  // Closed even after a failed write, but the write's error takes precedence over that of the
  // close.
  const ErrorCode closed = saved.Close();
  if (error == 0) error = closed;
  return ShowError(error) != 0 ? 1 : 0;
}

ErrorCode WriteSavedQuery(const TableWithBuffer& saved, const Query& query, uint8_t overwrite) {
  bool found = false;
  // An entry that is no longer there is saved anew, never over another one.
  ErrorCode error = overwrite != 0 ? FindPair(saved, query.slot, query.name, &found) : 0;
  // One byte longer than the largest flag list and zeroed, so the copies end in a NUL. The query's
  // fieldCount must not exceed kCaptionListFields.
  char conditions[kCaptionListFields + 1] = {};
  char display[kCaptionListFields + 1] = {};
  std::memcpy(conditions, query.conditionFlags, query.fieldCount);
  std::memcpy(display, query.displayFlags, query.fieldCount);
  // FindPair has read the old entry into this same buffer, so it is emptied before the new fields
  // go in.
  if (error == 0) error = RecordBufferClear(saved.Buffer());
  if (error == 0)
    error = FieldPutShort(saved.Buffer(), kSlotField, static_cast<int16_t>(query.slot));
  if (error == 0) error = FieldPutText(saved.Buffer(), kNameField, query.name);
  if (error == 0) error = FieldPutText(saved.Buffer(), kConditionField, conditions);
  if (error == 0) error = FieldPutText(saved.Buffer(), kDisplayField, display);
  if (error == 0) {
    // The update goes to the record FindPair made current. Without overwrite no lookup was made,
    // found is false and a new record is inserted.
    error = found ? RecordUpdate(saved.Table(), saved.Buffer())
                  : RecordInsert(saved.Table(), saved.Buffer());
  }
  return error;
}

}  // namespace qh
