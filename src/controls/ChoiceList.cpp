/*
 * Keeps a scrolling list in a window of its own: entries hang in an owning forward chain with
 * plain back pointers, and top_ and row_ say which part is shown and which entry is highlighted.
 * HandleKey removes the highlight, changes top_ and row_, lets SeekCurrent bring currentEntry_
 * into line with them and draws the highlight again. The base class does the scrolling; the
 * derived lists supply the drawing of a row, the width to clear and what Enter does to an entry.
 * Highlight drawing does nothing until Activate, so entries can be added before that.
 */
#include "controls/ChoiceList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "controls/Fields.h"

namespace qh {
namespace {

// The entry of the given number, walked to from a nearby one.
ListEntry* Walk(ListEntry* from, int number) {
  while (from != nullptr && from->number < number && from->nextEntry) from = from->nextEntry.get();
  while (from != nullptr && from->number > number && from->prevEntry != nullptr)
    from = from->prevEntry;
  // The walk stops at the end of the chain, so the entry returned can differ from the number asked
  // for; RedrawRows checks for that.
  return from;
}

// Negative results of the int arithmetic become 0 before going back into the unsigned fields: top
// 4 less 10 rows gives 0, not 65530.
uint16_t Clip(int value) {
  return static_cast<uint16_t>(std::max(value, 0));
}

}  // namespace

// ------------------------------------------------------------ ListControl

ListControl::ListControl(const ScreenWindow* owner, int16_t dx, int16_t dy, uint16_t width,
                         uint16_t rows, uint8_t fg, uint8_t bg, uint8_t hiFg, uint8_t hiBg,
                         uint8_t style, uint16_t windowWidth)
    : owner_(owner),
      width_(width),
      rows_(std::max<uint16_t>(rows, 1)),  // a list shows at least its highlight
      fg_(fg),
      bg_(bg),
      hiFg_(hiFg),
      hiBg_(hiBg) {
  const uint16_t ownerX = owner != nullptr ? owner->x : 0;
  const uint16_t ownerY = owner != nullptr ? owner->y : 0;
  window_ = WindowCreate(static_cast<uint16_t>(ownerX + dx), static_cast<uint16_t>(ownerY + dy),
                         windowWidth, static_cast<uint16_t>(rows_ * 18 + 24), bg, style);
  // No row is drawn here: DrawRow is still pure virtual while the base class is being constructed.
  if (window_ != nullptr) WindowShow(window_);
}

ListControl::~ListControl() {
  WindowDestroy(window_);
  FreeEntries();
}

uint8_t ListControl::HandleKey(KeyCode key) {
  if (!active_) return 0;
  DrawHighlightNormal();
  const int count = count_, rows = rows_, top = top_, row = row_;
  // In an empty list count - 1 is -1, so beforeLast is false and End, Down and PgDn leave it
  // alone.
  const bool beforeLast = top + row < count - 1;
  switch (key) {
    case Key::Enter:
      if (currentEntry_ != nullptr) Choose(*currentEntry_);
      DrawHighlight();
      return 1;
    case Key::Home:
      row_ = 0;
      if (top != 0) {
        top_ = 0;
        RedrawRows();
      }
      break;
    case Key::Up:
      if (row > 0) {
        --row_;
      } else if (top > 0) {
        --top_;
        RedrawRows();
      }
      break;
    case Key::PgUp:
      if (top > 0) {
        // A page back keeps the row: with 10 rows, top 15 and row 3 become top 5 and row 3.
        top_ = Clip(top - rows);
        row_ = Clip(std::min(row, count - top_ - 1));
        RedrawRows();
      } else {
        row_ = 0;
      }
      break;
    case Key::End:
      if (beforeLast) {
        if (top + rows < count) {
          // With 25 entries and 10 rows this gives top 15 and row 9, entry 24 on the bottom row.
          top_ = Clip(count - rows);
          row_ = Clip(rows - 1);
          RedrawRows();
        } else {
          row_ = Clip(count - top - 1);
        }
      }
      break;
    case Key::Down:
      if (beforeLast) {
        if (row < rows - 1) {
          ++row_;
        } else {
          ++top_;
          RedrawRows();
        }
      }
      break;
    case Key::PgDn:
      if (beforeLast) {
        if (top + rows < count) {
          // The last page may be partly blank: 25 entries, 10 rows, top 10 and row 7 give top 20
          // and row 4, since entry 24 is the last.
          top_ = Clip(top + rows);
          row_ = Clip(std::min(row, count - top_ - 1));
          RedrawRows();
        } else {
          row_ = Clip(count - top - 1);
        }
      }
      break;
    default:
      break;
  }
  // RedrawRows above still used the old currentEntry_ as its starting point; only now does it
  // follow top_ + row_.
  SeekCurrent();
  DrawHighlight();
  return 0;
}

const char* ListControl::GetText() {
  return currentEntry_ != nullptr ? currentEntry_->text.get() : nullptr;
}

void ListControl::SetText(const char* text) {
  DrawHighlightNormal();
  std::unique_ptr<ListEntry> entry(new (std::nothrow) ListEntry);
  // Both allocations are tried before anything in the list changes; a failure frees the entry and
  // leaves count_ and the chain alone.
  if (entry != nullptr) entry->text.reset(new (std::nothrow) char[width_ + 2u]);
  if (entry == nullptr || entry->text == nullptr) {
    // The screen is in graphics mode; the console message goes to the
    // standard output, where a terminal or a log catches it.
    std::fputs("Malloc error!\n", stdout);
    std::fflush(stdout);
    DrawHighlight();
    return;
  }
  ++count_;
  entry->number = static_cast<int16_t>(count_ - 1);
  entry->checked = 0;
  std::memset(entry->text.get(), 0, width_ + 2u);
  std::memcpy(entry->text.get(), text == nullptr ? "" : text, WholeCharacterPrefix(text, width_));
  ListEntry* added = entry.get();
  if (lastEntry_ != nullptr) {
    entry->prevEntry = lastEntry_;
    lastEntry_->nextEntry = std::move(entry);
  } else {
    firstEntry_ = std::move(entry);
    currentEntry_ = added;
  }
  lastEntry_ = added;
  // An entry outside the window is only stored: with top 5 and 10 rows, entry 12 is drawn on row 7
  // and entry 15 is not drawn.
  const int shownRow = added->number - top_;
  if (shownRow >= 0 && shownRow < rows_) DrawRow(static_cast<uint16_t>(shownRow), added, false);
  DrawHighlight();
}

void ListControl::Reset() {
  if (!active_) return;
  // Must come before FreeEntries, since it reads the text of currentEntry_. DrawHighlight at the
  // end draws an empty bar on row 0.
  DrawHighlightNormal();
  if (window_ != nullptr && window_->shown)
    WindowFillOp(window_, 0, 0, EntryAreaWidth(), static_cast<uint16_t>(rows_ * 18 + 8), bg_, 0);
  FreeEntries();
  count_ = top_ = row_ = 0;
  DrawHighlight();
}

void ListControl::Activate() {
  if (active_) return;
  // Set before drawing, because DrawHighlight does nothing while active_ is 0; Deactivate clears
  // it after drawing for the same reason.
  active_ = 1;
  DrawHighlight();
}

void ListControl::Deactivate() {
  if (!active_) return;
  DrawHighlightNormal();
  active_ = 0;
}

int16_t ListControl::SelectedValue() {
  return currentEntry_ != nullptr ? currentEntry_->number : static_cast<int16_t>(-1);
}

// A plain choice needs no action: HandleKey's 1 tells the owner, which can then read SelectedValue
// or GetText.
void ListControl::Choose(ListEntry&) {}

void ListControl::DrawHighlight() {
  if (active_) DrawRow(row_, currentEntry_, true);
}

void ListControl::DrawHighlightNormal() {
  if (active_) DrawRow(row_, currentEntry_, false);
}

void ListControl::RedrawRows() {
  // Starts from currentEntry_ if there is one and walks either way to the top entry. If the chain
  // holds no entry top_, all rows are drawn blank.
  ListEntry* entry = Walk(currentEntry_ != nullptr ? currentEntry_ : firstEntry_.get(), top_);
  if (entry != nullptr && entry->number != top_) entry = nullptr;
  for (uint16_t r = 0; r < rows_; ++r) {
    DrawRow(r, entry, false);
    if (entry != nullptr) entry = entry->nextEntry.get();
  }
}

void ListControl::SeekCurrent() {
  currentEntry_ = Walk(currentEntry_, top_ + row_);
}

void ListControl::FreeEntries() {
  // Unlinked one by one, so that a long chain is not freed by recursion.
  while (firstEntry_ != nullptr) firstEntry_ = std::move(firstEntry_->nextEntry);
  lastEntry_ = currentEntry_ = nullptr;
}

// ------------------------------------------------------------- ChoiceList

ChoiceList::ChoiceList(const ScreenWindow* owner, int16_t dx, int16_t dy, uint16_t width,
                       uint16_t rows, uint8_t fg, uint8_t bg, uint8_t hiFg, uint8_t hiBg,
                       uint8_t style)
    : ListControl(owner, dx, dy, width, rows, fg, bg, hiFg, hiBg, style,
                  static_cast<uint16_t>(width * 8 + 32)) {}

uint8_t ChoiceList::ChoiceListKeyWithDelete(KeyCode key) {
  if (active_ && key == Key::Del) {
    // Del leaves the list itself unchanged. An empty list answers 2 as well, with SelectedValue
    // -1.
    DrawHighlight();
    return 2;
  }
  return HandleKey(key);
}

// A blank cell, then the text; a missing entry is an empty bar.
void ChoiceList::DrawRow(uint16_t row, const ListEntry* entry, bool highlighted) {
  const uint8_t fg = highlighted ? hiFg_ : fg_;
  const uint8_t bg = highlighted ? hiBg_ : bg_;
  WindowTextField(window_, 0, RowY(row), "", fg, bg, 1);
  WindowTextField(window_, 8, RowY(row), entry != nullptr ? entry->text.get() : "", fg, bg, width_);
}

uint16_t ChoiceList::EntryAreaWidth() const {
  return static_cast<uint16_t>(width_ * 8 + 16);
}

// -------------------------------------------------------------- CheckList

CheckList::CheckList(const ScreenWindow* owner, int16_t dx, int16_t dy, uint16_t width,
                     uint16_t rows, uint8_t fg, uint8_t bg, uint8_t hiFg, uint8_t hiBg,
                     uint8_t style)
    : ListControl(owner, dx, dy, width, rows, fg, bg, hiFg, hiBg, style,
                  static_cast<uint16_t>(width * 8 + 40)) {}

// The box with its mark in the text colour on the list colour, then the
// text; a missing entry has no box.
void CheckList::DrawRow(uint16_t row, const ListEntry* entry, bool highlighted) {
  const uint8_t fg = highlighted ? hiFg_ : fg_;
  if (entry == nullptr) {
    // Without an entry the three box cells are blanked in normal colours, highlighted or not; only
    // the text cells show the bar.
    WindowTextField(window_, 0, RowY(row), "", fg_, bg_, 3);
    WindowTextField(window_, 24, RowY(row), "", fg, highlighted ? hiBg_ : bg_, width_);
    return;
  }
  WindowTextOpaque(window_, 0, RowY(row), entry->checked ? "[X]" : "[ ]", fg, bg_);
  WindowTextField(window_, 24, RowY(row), entry->text.get(), fg, highlighted ? hiBg_ : bg_, width_);
}

uint16_t CheckList::EntryAreaWidth() const {
  return static_cast<uint16_t>((width_ + 3) * 8);
}

void CheckList::Choose(ListEntry& entry) {
  entry.checked = entry.checked ? 0 : 1;
}

// ------------------------------------------------------------ creation

namespace {

template <typename List>
std::unique_ptr<List> CreateList(const ScreenWindow* owner, int16_t dx, int16_t dy, uint16_t width,
                                 uint16_t rows, uint8_t fg, uint8_t bg, uint8_t hiFg, uint8_t hiBg,
                                 uint8_t style) {
  std::unique_ptr<List> list(new (std::nothrow)
                                 List(owner, dx, dy, width, rows, fg, bg, hiFg, hiBg, style));
  // An object without a window is freed here, so that callers have only nullptr to test for.
  if (list != nullptr && !list->Valid()) list.reset();
  return list;
}

}  // namespace

std::unique_ptr<ChoiceList> ChoiceListCreate(const ScreenWindow* owner, int16_t dx, int16_t dy,
                                             uint16_t width, uint16_t rows, uint8_t fg, uint8_t bg,
                                             uint8_t hiFg, uint8_t hiBg, uint8_t style) {
  return CreateList<ChoiceList>(owner, dx, dy, width, rows, fg, bg, hiFg, hiBg, style);
}

std::unique_ptr<CheckList> CheckListCreate(const ScreenWindow* owner, int16_t dx, int16_t dy,
                                           uint16_t width, uint16_t rows, uint8_t fg, uint8_t bg,
                                           uint8_t hiFg, uint8_t hiBg, uint8_t style) {
  return CreateList<CheckList>(owner, dx, dy, width, rows, fg, bg, hiFg, hiBg, style);
}

}  // namespace qh
