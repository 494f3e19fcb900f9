// The condition entry of a query: ticking the condition fields, building
// their rows, the condition window with its keys, and the fuzzy question.
#include <cstring>
#include <new>

#include "controls/ChoiceList.h"
#include "query/Query.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/ShownWindow.h"
#include "screen/StatusLine.h"
#include "screen/SystemErrors.h"
#include "screen/Text.h"

namespace qh {
namespace {

constexpr uint16_t kChoiceTopic = 5, kConditionTopic = 4;
constexpr char kChoiceHelp[] =
    "请输入您的选择，↑、↓键移动，PageUp、PageDn键上下翻页，Home键到头，End 键到尾，Enter "
    "键选择，Esc 键完成";
constexpr char kConditionHelp[] =
    "请输入您要查询的条件，Enter 键完成，↑、↓键上下移动，F4键取消此条件，F5键开始查询";
// Both the step of PageUp and PageDown and the test by which MoveCurrentRow recognises a full
// page, so the two cannot drift apart.
constexpr int kPageRows = 19;

// The row kind of a field type: text for alpha, number for number, money
// and short, date for date; no row for other types.
std::unique_ptr<ConditionRow> MakeRow(char type, ScreenWindow* window, uint16_t index,
                                      const char* caption) {
  // The allocation does not throw, so null means either no memory or a type without a row.
  // BuildConditionRows cannot tell the two apart and therefore filters with TakesRow first.
  ConditionRow* row = nullptr;
  switch (type) {
    case 'A':
      row = new (std::nothrow) TextConditionRow(window, index, caption);
      break;
    case 'N':
    case '$':
    case 'S':
      row = new (std::nothrow) NumberConditionRow(window, index, caption);
      break;
    case 'D':
      row = new (std::nothrow) DateConditionRow(window, index, caption);
      break;
    default:
      break;
  }
  return std::unique_ptr<ConditionRow>(row);
}

// Has to accept exactly the types MakeRow has a case for. A type let through here without a case
// there would be reported as lack of memory and would discard the rows already built.
bool TakesRow(char type) {
  return type == 'A' || type == 'N' || type == '$' || type == 'S' || type == 'D';
}

}  // namespace

uint8_t Query::OpenConditionWindow() {
  WindowShow(&conditionWindow);
  return 0;
}

void Query::CloseConditionWindow() {
  // The rows draw into the window: their editors close with it.
  for (uint16_t k = 0; k < rowCount; ++k) {
    ConditionRow* row = conditionRows[k].get();
    if (row->IsEditing()) row->DrawRow(static_cast<uint16_t>(row->Index() - firstVisibleRow));
  }
  WindowHide(&conditionWindow);
}

// Keeps count equal to the number of '1' flags, which is why flag and count change together.
void Query::ToggleFlag(char* flags, uint8_t& count, int field) {
  if (flags[field] == '1') {
    flags[field] = '0';
    --count;
  } else {
    flags[field] = '1';
    ++count;
  }
}

// Each tick goes straight into conditionFlags, so Esc ends the choice without undoing anything.
// The result is 1 when no field is ticked or the list could not be made.
uint8_t Query::ChooseConditionFields() {
  ScreenWindow windowBox{WindowStyle::RaisedShadow, 0, 320, 72, 136, 288, 12, nullptr};
  ShownWindow shown(&windowBox);
  ScreenWindow* window = &windowBox;
  auto list = CheckListCreate(window, 16, 18, 8, 10, 0, 7, 14, 2, WindowStyle::Sunken);
  if (list == nullptr) {
    ShowError(SystemError::OutOfMemory);
    return 1;
  }
  FieldChoice choice;
  for (uint16_t i = 0; i < fieldCount; ++i) {
    // Fields of kind 'E' are not offered, so a place in the list is not a field index. The choice
    // object records the pairing, and FieldAt turns the selected value back into the index below.
    if (entries[i].kind != 'E') choice.Add(*list, *this, i);
  }
  WindowTextOpaque(window, 0, 234, "请输入您要查询", 14, 12);
  WindowTextOpaque(window, 0, 252, "的条件项", 14, 12);
  ShowHelpLine(kChoiceHelp);
  list->Activate();
  for (;;) {
    const KeyCode key = ReadKeyWithHelp(kChoiceTopic);
    if (key == Key::Esc) {
      // The limit is tested on Esc and not at each tick: the user may go over it for a while, but
      // Esc is refused until enough fields are unticked.
      if (conditionCount <= kMaxConditionFields) break;
      ShowError(SystemError::TooManyConditions);
      continue;
    }
    if (list->HandleKey(key) != 1) continue;
    const int field = choice.FieldAt(list->SelectedValue());
    if (field < 0) {
      ShowError(SystemError::SelectorResultWrong);
      break;
    }
    ToggleFlag(conditionFlags, conditionCount, field);
  }
  list.reset();
  ShowHelpLine("");
  return conditionCount == 0 ? 1 : 0;
}

// Rows are numbered by rowCount, not by field. With fields 2 and 5 ticked, of types 'A' and 'D',
// rows 0 and 1 arise and rowFields holds 2 and 5. Ticked fields of other types are passed over, so
// there can be fewer rows than conditionCount, even none, and the result is still 0.
uint8_t Query::BuildConditionRows() {
  DestroyRows();
  for (uint16_t i = 0; i < fieldCount; ++i) {
    if (conditionFlags[i] != '1' || !TakesRow(entries[i].type[0])) continue;
    auto row = MakeRow(entries[i].type[0], &conditionWindow, rowCount, entries[i].caption);
    if (row == nullptr) {
      ShowError(SystemError::OutOfMemory);
      DestroyRows();
      return 1;
    }
    // The links are plain pointers; conditionRows owns the rows. Moving the unique_ptr below
    // leaves the row at its address, so links set before the move stay valid.
    if (rowCount > 0) {
      conditionRows[rowCount - 1]->SetNext(row.get());
      row->SetPrev(conditionRows[rowCount - 1].get());
    }
    rowFields[rowCount] = i;
    conditionRows[rowCount++] = std::move(row);
  }
  rowsBuilt = 1;
  currentRow = previousRow = rowCount > 0 ? conditionRows[0].get() : nullptr;
  firstVisibleRow = 0;
  return 0;
}

void Query::DestroyRows() {
  for (auto& row : conditionRows) row.reset();
  rowCount = 0;
  rowsBuilt = 0;
  // Both point into the rows just destroyed and must not outlive them.
  currentRow = previousRow = nullptr;
}

void Query::DrawAllRows() {
  uint16_t shown = 0;
  for (uint16_t k = firstVisibleRow; k < rowCount && shown < visibleRows; ++k, ++shown) {
    ConditionRow& row = *conditionRows[k];
    const auto r = static_cast<uint16_t>(k - firstVisibleRow);
    if (&row == currentRow) {
      row.OpenEditor(r);
    } else {
      row.DrawRow(r);
    }
  }
  for (uint16_t i = shown; i < visibleRows; ++i) {
    WindowTextOpaque(&conditionWindow, 0, static_cast<int16_t>(i * 18 + 18),
                     "                                                        ", 7, 7);
  }
}

void Query::RedrawAfterMove(bool scrolled) {
  if (scrolled) {
    DrawAllRows();
    return;
  }
  // Without a scroll the row just left is still on its line. It is drawn plain before the new one
  // opens; a row that did not change is reopened only when its editor has closed.
  if (previousRow != currentRow) {
    previousRow->DrawRow(static_cast<uint16_t>(previousRow->Index() - firstVisibleRow));
  }
  if (previousRow != currentRow || !currentRow->IsEditing()) {
    currentRow->OpenEditor(static_cast<uint16_t>(currentRow->Index() - firstVisibleRow));
  }
}

// Goes as far as the links allow and beeps when that falls short. With 10 rows, PageDown on row 5
// passes 4 rows, stops on row 9 and beeps.
void Query::MoveCurrentRow(int steps) {
  previousRow = currentRow;
  int passed = 0;
  const int wanted = steps < 0 ? -steps : steps;
  while (passed < wanted) {
    ConditionRow* next = steps < 0 ? currentRow->Prev() : currentRow->Next();
    if (next == nullptr) break;
    currentRow = next;
    ++passed;
  }
  if (passed < wanted) Beep();
  bool scrolled = false;
  // After a full page the top moves by the same 19 rows, so the current row keeps its screen line
  // unless the top is held at 0. From top 3 and row 20, PageUp gives top 0 and row 1.
  if (wanted == kPageRows && passed == kPageRows) {
    const int first = firstVisibleRow + steps;
    firstVisibleRow = static_cast<uint16_t>(first < 0 ? 0 : first);
    scrolled = true;
  } else if (currentRow->Index() < firstVisibleRow) {
    firstVisibleRow = currentRow->Index();
    // Otherwise the window scrolls just enough to show the row. With top 0 and 10 visible rows,
    // moving to row 10 sets the top to 10 - 10 + 1 = 1.
    scrolled = true;
  } else if (currentRow->Index() >= firstVisibleRow + visibleRows) {
    firstVisibleRow = static_cast<uint16_t>(currentRow->Index() - visibleRows + 1);
    scrolled = true;
  }
  RedrawAfterMove(scrolled);
}

// Returns 0 to go on with the query and 1 after Esc. Without rows there is nothing to edit and it
// returns 0 at once, which also keeps the loop from using a null currentRow.
uint8_t Query::EditConditions() {
  if (currentRow == nullptr) return 0;
  ShowHelpLine(kConditionHelp);
  CursorOff();
  DrawAllRows();
  for (;;) {
    const KeyCode key = ReadKeyWithHelp(kConditionTopic);
    switch (key) {
      case Key::F4:
        if (currentRow->IsActive()) {
          currentRow->ClearCondition();
          currentRow->Reset();
          currentRow->OpenEditor(static_cast<uint16_t>(currentRow->Index() - firstVisibleRow));
        } else {
          Beep();
        }
        break;
      case Key::F5:
        // What was typed since the last Enter counts, as Enter would take it.
        currentRow->TakeEditorText();
        ShowHelpLine("");
        return 0;
      case Key::Esc:
        ShowHelpLine("");
        return 1;
      case Key::Up:
        MoveCurrentRow(-1);
        break;
      case Key::Down:
        MoveCurrentRow(1);
        break;
      case Key::PgUp:
        MoveCurrentRow(-kPageRows);
        break;
      case Key::PgDn:
        MoveCurrentRow(kPageRows);
        break;
      default:
        // When the row answers 0 the next row becomes current. On the last row this beeps and
        // stays, and RedrawAfterMove reopens the editor if it has closed.
        if (currentRow->EditKey(key) == 0) MoveCurrentRow(1);
        break;
    }
  }
}

// Without a row of kind '1' nothing is asked and the rows keep their setting. Otherwise the one
// answer goes to every active row, whatever its kind.
void Query::AskFuzzy() {
  bool textRow = false;
  for (uint16_t k = 0; k < rowCount; ++k) textRow = textRow || conditionRows[k]->KindCode() == '1';
  if (!textRow) return;
  const char flag = AskYesNo("是否打开模糊查询开关", true) == 0 ? '1' : '0';
  for (uint16_t k = 0; k < rowCount; ++k) {
    if (conditionRows[k]->IsActive()) conditionRows[k]->SetFuzzy(flag);
  }
}

}  // namespace qh
