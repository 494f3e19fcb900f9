// Choice lists and check lists: a framed window with a scrolling list of
// short texts (field captions, time units, saved conditions, chart kinds).
// In a choice list one entry is highlighted and Enter chooses it; in a check
// list every entry has a box "[ ]" that Enter toggles. Both fill the
// FieldControl interface with list meanings so that dialogs can hold them
// beside the fields: SetText appends an entry, GetText gives the highlighted
// entry's text and SelectedValue its number.
#pragma once
#include <cstdint>
#include <memory>

#include "controls/FieldControl.h"
#include "screen/Window.h"

namespace qh {

// One entry of a list, in the doubly linked chain of the list (which owns
// it through the forward links).
struct ListEntry {
  std::unique_ptr<char[]> text;  // width + 2 bytes, at most width of text
  int16_t number = 0;            // position from 0 in the order of adding
  uint8_t checked = 0;           // 1 when marked (check lists)
  std::unique_ptr<ListEntry> nextEntry;
  ListEntry* prevEntry = nullptr;
};

// What the two lists share: the window, the chain of entries, the scrolling
// and the keys. Row r of the window shows entry top + r at window-relative
// y 18 r + 4; the highlighted entry is number top + row. The highlight is
// drawn only while the list is active.
class ListControl : public FieldControl {
 public:
  // Hides and destroys the window and frees all entries.
  ~ListControl() override;
  ListControl(const ListControl&) = delete;
  ListControl& operator=(const ListControl&) = delete;

  // Inactive: 0. Enter redraws the highlight and returns 1 (a check list
  // first toggles the highlighted entry); Home, Up, PgUp, End, Down and PgDn
  // move and scroll, silently at the ends; other keys change nothing.
  uint8_t HandleKey(KeyCode key) override;
  // The highlighted entry's text; nullptr when the list is empty.
  const char* GetText() override;
  // Appends an entry (its text cut to whole characters within width bytes);
  // on a failed allocation "Malloc error!" goes to the standard output and
  // the list stays as it was.
  void SetText(const char* text) override;
  // Only while active: removes all entries and clears the rows.
  void Reset() override;
  void Activate() override;
  void Deactivate() override;
  // The highlighted entry's number; -1 when the list is empty.
  int16_t SelectedValue() override;

  // False when the window could not be had (the create operations then give
  // no list at all).
  bool Valid() const { return window_ != nullptr; }
  bool Active() const { return active_ != 0; }
  uint16_t Count() const { return count_; }
  uint16_t Top() const { return top_; }
  uint16_t Row() const { return row_; }
  const ScreenWindow* Window() const { return window_; }
  // The entries in the order of adding (a check list's owner reads the marks).
  const ListEntry* FirstEntry() const { return firstEntry_.get(); }

 protected:
  // Creates and shows the window at (owner x + dx, owner y + dy), windowWidth
  // x rows * 18 + 24 pixels, in colour bg; empty and inactive.
  ListControl(const ScreenWindow* owner, int16_t dx, int16_t dy, uint16_t width, uint16_t rows,
              uint8_t fg, uint8_t bg, uint8_t hiFg, uint8_t hiBg, uint8_t style,
              uint16_t windowWidth);

  // Draws one row: the entry in normal or highlight colours, or (entry
  // nullptr) the empty highlight bar or a blank row.
  virtual void DrawRow(uint16_t row, const ListEntry* entry, bool highlighted) = 0;
  // Pixels across the entry area that Reset clears.
  virtual uint16_t EntryAreaWidth() const = 0;
  // Enter on the highlighted entry, before it is redrawn.
  virtual void Choose(ListEntry& entry);

  static int16_t RowY(uint16_t row) { return static_cast<int16_t>(18 * row + 4); }

  void DrawHighlight();
  void DrawHighlightNormal();
  void RedrawRows();
  void SeekCurrent();
  void FreeEntries();

  const ScreenWindow* owner_;
  ScreenWindow* window_ = nullptr;
  uint16_t width_;
  uint16_t rows_;
  uint8_t fg_, bg_, hiFg_, hiBg_;
  uint8_t active_ = 0;
  std::unique_ptr<ListEntry> firstEntry_;
  ListEntry* lastEntry_ = nullptr;
  ListEntry* currentEntry_ = nullptr;
  uint16_t count_ = 0;
  uint16_t top_ = 0;
  uint16_t row_ = 0;
};

// One highlighted entry that Enter chooses: a blank cell at x 0 and the text
// at x 8; the window is width * 8 + 32 pixels wide.
class ChoiceList : public ListControl {
 public:
  ChoiceList(const ScreenWindow* owner, int16_t dx, int16_t dy, uint16_t width, uint16_t rows,
             uint8_t fg, uint8_t bg, uint8_t hiFg, uint8_t hiBg, uint8_t style);

  // As HandleKey, and Del redraws the highlight and returns 2, so that the
  // owner can delete the highlighted entry's subject.
  uint8_t ChoiceListKeyWithDelete(KeyCode key);

 protected:
  void DrawRow(uint16_t row, const ListEntry* entry, bool highlighted) override;
  uint16_t EntryAreaWidth() const override;
};

// Entries with a box: "[ ]" at x 0, the mark "X" at x 8 and the text at
// x 24; Enter toggles the highlighted entry's mark. The window is
// width * 8 + 40 pixels wide.
class CheckList : public ListControl {
 public:
  CheckList(const ScreenWindow* owner, int16_t dx, int16_t dy, uint16_t width, uint16_t rows,
            uint8_t fg, uint8_t bg, uint8_t hiFg, uint8_t hiBg, uint8_t style);

 protected:
  void DrawRow(uint16_t row, const ListEntry* entry, bool highlighted) override;
  uint16_t EntryAreaWidth() const override;
  void Choose(ListEntry& entry) override;
};

// The create operations of the system: the list with its window shown, or
// nullptr when the object or its window cannot be had.
std::unique_ptr<ChoiceList> ChoiceListCreate(const ScreenWindow* owner, int16_t dx, int16_t dy,
                                             uint16_t width, uint16_t rows, uint8_t fg, uint8_t bg,
                                             uint8_t hiFg, uint8_t hiBg, uint8_t style);
std::unique_ptr<CheckList> CheckListCreate(const ScreenWindow* owner, int16_t dx, int16_t dy,
                                           uint16_t width, uint16_t rows, uint8_t fg, uint8_t bg,
                                           uint8_t hiFg, uint8_t hiBg, uint8_t style);

}  // namespace qh
