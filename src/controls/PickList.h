// Code-table pick lists: a two-part dialog over any table path in which the
// user types a key into an input line or browses the keys in a two-column
// list (incremental search by typing, paging by keys), with the other fields
// of the highlighted record shown under their Chinese captions (from ENGCH)
// in a detail window. It can also delete the highlighted (or typed) key's
// record after a confirmation. The table must be ordered by its key field.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/Fields.h"
#include "screen/FailureLatch.h"
#include "screen/Window.h"
#include "store/TableStore.h"
#include "store/TableWithBuffer.h"

namespace qh {

class PickList {
 public:
  // rows: per column, 1 to 22 (a number outside is taken as the nearest);
  // fieldNumbers: up to 6 field numbers ended by a NUL, the first the key
  // field; keyCaption: the title of the key field ("合同编号"). Shows both
  // windows, loads the first records and activates the input line. A table
  // failure is shown (ShowError), Failed() is set and nothing is shown.
  PickList(uint16_t rows, const char* tablePath, const char* fieldNumbers, const char* keyCaption);
  // Frees the cache and the input line, hides and destroys both windows,
  // closes the record buffers and both tables.
  ~PickList();
  PickList(const PickList&) = delete;
  PickList& operator=(const PickList&) = delete;

  // 1 when a choice was made, 0 on Esc or once failed.
  uint8_t Run();
  // Input mode: the input line's text; list mode: the highlighted key text
  // ("" when the table is empty).
  const char* Text();
  // List mode: the highlighted position from 0 (-1 on an empty table); input
  // mode: the record number an exact search for the typed text finds, -1
  // when none.
  int32_t Record();
  // 1 when the record of the highlighted (or typed) key was deleted after
  // the user confirmed, else 0.
  uint8_t Delete();
  // What Del deletes. By default the record of the key itself. An owner
  // whose records stand for more than themselves (a contract's list record,
  // whose lines are in another table) gives its own deletion, called after
  // the user confirmed with the key text: 1 when the record went (it shows
  // its own errors); the list counts the table's records again afterwards.
  // An owner whose records may not be deleted here refuses: Del beeps.
  void SetDeleteAction(std::function<uint8_t(const char* key)> action);
  void RefuseDelete();

  bool Failed() const { return latch_.Failed(); }
  bool ListMode() const { return listMode_ != 0; }
  int32_t RecordCount() const { return recordCount_; }
  int32_t CacheTop() const { return cacheTop_; }
  int32_t CursorIndex() const { return cursor_; }
  const ScreenWindow* ListWindow() const { return listWindow_; }
  const ScreenWindow* DetailWindow() const { return detailWindow_; }

 private:
  struct PickField {
    uint16_t number = 0;
    char name[25] = {};
    char caption[9] = {};
    char type = 'A';
    uint8_t width = 0;
    std::vector<std::string> texts;  // one per cached record
    std::vector<int16_t> values;     // the value of an "S" field per cached record
  };

  // Construction steps; each leaves the latch failed when a table operation failed.
  void OpenTableAndFields(const char* fieldNumbers);
  void ReadCaptions(bool keyCaptionFromDictionary);
  void ShowWindows();
  void LoadCache();
  void ReadEntry(int32_t index);
  void ClearEntry(int32_t index);
  void DrawEntry(int32_t index, bool highlighted);
  void Highlight();
  void Unhighlight();
  void DrawSearchText();
  // A list-mode key; true when it ends the run with a choice.
  bool ListKey(KeyCode key);
  // Moves the highlight to (top, cursor), reloading when top changes.
  void MoveTo(int32_t top, int32_t cursor);
  void DeleteKey();
  void IncrementalSearch(KeyCode key);
  // Puts a key text into the key field: as text for an alpha key, else as
  // its 16-bit number.
  ErrorCode PutKey(const char* text);
  void ExactSearch();
  void EnterInputMode();
  void EnterListMode();

  ScreenWindow* listWindow_ = nullptr;
  ScreenWindow* detailWindow_ = nullptr;
  uint16_t totalWidth_ = 0;
  // The most cells a detail value may take inside the detail window.
  uint16_t detailCells_ = 0;
  uint16_t rows_;
  uint16_t cacheSize_;
  uint8_t listMode_ = 0;
  uint16_t column2_ = 0;
  char searchText_[258] = {};
  uint16_t searchLength_ = 0, searchDrawnLength_ = 0;
  char tablePath_[36] = {};
  int32_t recordCount_ = 0;
  int32_t cacheTop_ = 0;
  int32_t cursor_ = 0;
  int32_t found_ = -1;
  uint16_t keyWidth_ = 0;
  std::vector<PickField> fields_;  // fields_[0] is the key field
  TableWithBuffer list_;
  std::unique_ptr<TextField> inputField_;
  FailureLatch latch_;
  std::function<uint8_t(const char* key)> deleteAction_;
  bool deleteRefused_ = false;
};

// The system's create operation: nullptr when the object cannot be had.
std::unique_ptr<PickList> PickListCreate(uint16_t rows, const char* tablePath,
                                         const char* fieldNumbers, const char* keyCaption);

}  // namespace qh
