// The line-item grid: the column layout, the headings, rows and cursor bar,
// and the key loop with its add, change, delete and registration actions.
#include "forms/LineGrid.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "controls/Fields.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/ShownWindow.h"
#include "screen/StatusLine.h"
#include "screen/Surface.h"
#include "screen/Text.h"
#include "screen/Window.h"

namespace qh {
namespace {

constexpr uint16_t kHelpTopic = 24;
constexpr int32_t kRowHeight = 18;
constexpr int32_t kCellWidth = 8;
constexpr int32_t kColumnGap = 8;
// Taken from the array itself, so a change of its size in the class also changes the limit in
// GridLayout.
constexpr uint16_t kMaxColumns = sizeof(LineGrid::columnX) / sizeof(LineGrid::columnX[0]);

constexpr uint8_t kGridColour = 2;
constexpr uint8_t kBandColour = 1;
constexpr uint8_t kCaptionColour = 12;
constexpr uint8_t kValueColour = 14;
constexpr uint8_t kBarColour = 4;
// Painting the same area twice in this mode restores what was there, which is how the cursor bar
// is removed.
constexpr uint8_t kExclusiveOr = 3;
constexpr uint8_t kBoxText = 15, kBoxValue = 14, kBoxColour = 4;

constexpr char kEditPrompt[] =
    "请用↑、↓、←、→键上下左右移动，PageUp、PageDn键上下翻页，Ins 键增加，Del "
    "键删除，空格键修改，Tab 键与上面切换，Esc 退出";
constexpr char kBrowsePrompt[] =
    "请用↑、↓、←、→键上下左右移动，PageUp、PageDn键上下翻页，Esc 退出。";

// The form fields (counted from 1) of an execution line: the total
// quantity, the quantity completed so far and the field multiplied by the
// new completed quantity.
constexpr uint16_t kTotalField = 5, kCompletedField = 14, kScaledField = 15;

// Mode 0 is editing; all other modes show the browsing prompt, mode 2 with its registration
// included.
const char* Prompt(uint8_t mode) {
  return mode == 0 ? kEditPrompt : kBrowsePrompt;
}

int32_t ColumnPixels(const FormField& field) {
  return kCellWidth * field.displayWidth;
}

const char* TextOf(const FormField& field) {
  return field.text ? field.text.get() : "";
}

// A quantity by the field's type; a blank value counts as none.
double QuantityOf(const FormField& field) {
  if (field.type == 'S') return field.shortValue == kBlankShort ? 0 : field.shortValue;
  return IsBlankNumber(field.number) ? 0 : field.number;
}

void SetQuantity(FormField& field, double value) {
  if (field.type == 'S') {
    // A double outside the range of the short type has no defined conversion, so the value is
    // limited first. The fraction is dropped: 12.7 is stored as 12.
    field.shortValue = static_cast<int16_t>(std::clamp(value, -32767.0, 32767.0));
  } else {
    field.number = value;
  }
}

}  // namespace

// Places columns from firstColumn on until the next one does not fit. Widths of 10 and 12
// characters give 80 and 96 pixels, so the second column starts at 88 and usedWidth becomes 192,
// the gap after it included. Callers must have set the inner gridWidth.
void LineGrid::GridLayout() {
  for (;;) {
    int32_t x = 0;
    shownColumns = 0;
    for (uint16_t i = firstColumn; i < fieldCount && shownColumns < kMaxColumns; ++i) {
      columnX[shownColumns] = static_cast<uint16_t>(x);
      x += ColumnPixels(fields[i]);
      if (x > gridWidth) {
        x -= ColumnPixels(fields[i]);
        break;
      }
      ++shownColumns;
      x += kColumnGap;
    }
    usedWidth = static_cast<uint16_t>(x);
    // Room for the column before the first one: move back, so that the
    // columns fill the width.
    if (firstColumn == 0 || gridWidth - x < ColumnPixels(fields[firstColumn - 1])) return;
    --firstColumn;
  }
}

void LineGrid::GridShow() {
  if (failed) return;
  DrawFrame(3, gridLeft, gridTop, gridWidth, static_cast<uint16_t>(kRowHeight * gridRows + 36),
            kGridColour);
  // The frame was drawn with the outer width; from here on gridWidth is the inner one, which the
  // layout and headings use. The test keeps a narrow grid from wrapping round below zero.
  gridWidth = gridWidth > 16 ? static_cast<uint16_t>(gridWidth - 16) : 0;
  GridLayout();
  headerDirty = 1;
  int32_t count = 0;
  if (CheckEngine(TableRecordCount(formTable.Table(), &count)) != 0) return;
  lineCount = count > 0 ? static_cast<uint32_t>(count) : 0;
  GridDrawRows(0);
}

// Repaints the row area as well as the captions, so all rows have to be drawn afterwards. The
// methods that set headerDirty therefore call GridDrawRows from row 0.
void LineGrid::DrawHeadings() {
  FillRect(gridLeft + 4, gridTop + 4, gridWidth + 4,
           static_cast<uint16_t>(kRowHeight * gridRows + 28), kGridColour);
  for (uint16_t i = 0; i < shownColumns; ++i) {
    const FormField& field = fields[firstColumn + i];
    auto x = static_cast<uint16_t>(gridLeft + 8 + columnX[i]);
    FillRect(x, gridTop + 8, static_cast<uint16_t>(ColumnPixels(field)),
             static_cast<uint16_t>(kRowHeight * gridRows + 18), kBandColour);
    DrawTextField(x, gridTop + 8, field.caption, kCaptionColour, kGridColour, field.displayWidth);
  }
  headerDirty = 0;
}

void LineGrid::GridDrawRows(uint32_t firstRow) {
  if (headerDirty) DrawHeadings();
  for (uint32_t row = firstRow; row < gridRows && !failed; ++row) GridDrawRow(row);
}

// Reads the record through the form's own fields. Drawing thus overwrites the form values and
// moves the table's position, and each action goes to its record again first. A row past the last
// line is drawn from a cleared form, which wipes its old text.
void LineGrid::GridDrawRow(uint32_t row) {
  if (failed) return;
  if (topRecord + row >= lineCount) {
    FormClear(false);
  } else {
    FormGoto(static_cast<int32_t>(topRecord + row));
    if (failed) return;
    FormLoad();
    if (failed) return;
  }
  auto y = static_cast<uint16_t>(gridTop + 26 + kRowHeight * row);
  for (uint16_t i = 0; i < shownColumns; ++i) {
    const FormField& field = fields[firstColumn + i];
    DrawTextRight(static_cast<uint16_t>(gridLeft + 8 + columnX[i]), y, TextOf(field), kValueColour,
                  kBandColour, field.displayWidth);
  }
}

// The place follows from gridCursor, so the bar must be removed before the cursor changes; a
// second call elsewhere would leave the old bar standing.
void LineGrid::DrawCursorBar() {
  FillRectOp(gridLeft + 4, static_cast<uint16_t>(gridTop + 26 + kRowHeight * gridCursor), usedWidth,
             kRowHeight, kBarColour, kExclusiveOr);
}

// Runs the key loop until Tab, which returns 1, or Esc, which returns 0 as a failure does. Mode 0
// allows adding, changing and deleting, mode 2 registers completed quantities, and other modes
// only move about.
uint8_t LineGrid::GridEdit(uint8_t mode) {
  if (failed) return 0;
  ShowPromptText(Prompt(mode));
  DrawCursorBar();
  while (!failed) {
    KeyCode key = ReadKeyWithHelp(kHelpTopic);
    // The second drawing removes the bar before the key is handled, so that moves and redrawn rows
    // meet a clean screen. It is drawn again at the new place afterwards.
    DrawCursorBar();
    if (key == Key::Tab || key == Key::Esc) {
      ClearPromptText();
      return key == Key::Tab ? 1 : 0;
    }
    GridKey(mode, key);
    if (!failed) DrawCursorBar();
  }
  ClearPromptText();
  return 0;
}

void LineGrid::GridKey(uint8_t mode, KeyCode key) {
  switch (key) {
    case Key::Up:
      MoveUp();
      break;
    case Key::Down:
      MoveDown();
      break;
    case Key::PgUp:
      PageUp();
      break;
    case Key::PgDn:
      PageDown();
      break;
    case Key::Left:
      ScrollLeft();
      break;
    case Key::Right:
      ScrollRight();
      break;
    case Key::Space:
      SpaceAction(mode);
      break;
    case Key::Ins:
      if (mode != 0) {
        Beep();
        break;
      }
      GridAddLine();
      // The form has been used for the new line and the record may fall among the visible ones, so
      // every row is read again, even if the entry was given up.
      GridDrawRows(0);
      ShowPromptText(Prompt(mode));
      break;
    case Key::Del:
      if (mode != 0 || lineCount == 0) {
        Beep();
        break;
      }
      if (AskDeleteLine() == 1) GridDeleteLine();
      break;
    default:
      break;
  }
}

// topRecord plus gridCursor is the current line, counted from 0. The cursor moves within the
// window while it can; at the edge the window scrolls by one line and all rows are redrawn.
// MoveDown works the same way.
void LineGrid::MoveUp() {
  if (topRecord + gridCursor == 0) {
    Beep();
  } else if (gridCursor > 0) {
    --gridCursor;
  } else {
    --topRecord;
    GridDrawRows(0);
  }
}

void LineGrid::MoveDown() {
  if (topRecord + gridCursor + 1 >= lineCount) {
    Beep();
  } else if (gridCursor + 1 < gridRows) {
    ++gridCursor;
  } else {
    ++topRecord;
    GridDrawRows(0);
  }
}

void LineGrid::PageUp() {
  if (topRecord == 0 && gridCursor == 0) {
    Beep();
    return;
  }
  gridCursor = 0;
  if (topRecord > 0) {
    topRecord = topRecord > gridRows ? topRecord - gridRows : 0;
    GridDrawRows(0);
  }
}

void LineGrid::PageDown() {
  if (topRecord + gridRows < lineCount) {
    topRecord += gridRows;
    gridCursor = gridRows - 1u;
    if (topRecord + gridCursor >= lineCount) gridCursor = lineCount - topRecord - 1;
    GridDrawRows(0);
  } else if (topRecord + gridCursor + 1 < lineCount) {
    // The last page is already shown, so only the cursor moves and no row is redrawn.
    gridCursor = lineCount - topRecord - 1;
  } else {
    Beep();
  }
}

void LineGrid::ScrollLeft() {
  if (firstColumn == 0) {
    Beep();
    return;
  }
  --firstColumn;
  GridLayout();
  headerDirty = 1;
  GridDrawRows(0);
}

void LineGrid::ScrollRight() {
  if (firstColumn + shownColumns >= fieldCount) {
    Beep();
    return;
  }
  // The shown columns and the next one, less the last gap; columns leave on
  // the left until they fit. A next column wider than the grid by itself
  // leaves too, so that scrolling goes on past it.
  const uint16_t next = static_cast<uint16_t>(firstColumn + shownColumns);
  // Starting one gap below zero leaves n columns with n - 1 gaps: 80, 96 and 120 pixels give 312.
  // In a grid of 240, dropping the first column with its gap leaves 224, which fits.
  int32_t sum = -kColumnGap;
  for (uint16_t i = firstColumn; i <= next; ++i) sum += ColumnPixels(fields[i]) + kColumnGap;
  while (sum > gridWidth && firstColumn <= next) {
    sum -= ColumnPixels(fields[firstColumn]) + kColumnGap;
    ++firstColumn;
  }
  GridLayout();
  headerDirty = 1;
  GridDrawRows(0);
}

void LineGrid::SpaceAction(uint8_t mode) {
  if (mode == 0) {
    if (lineCount == 0) {
      GridAddLine();
    } else {
      GridChangeLine();
    }
  } else if (mode == 2 && lineCount > 0) {
    // GridRegister has changed only the form's fields and left the table at their record. The two
    // steps below write them back.
    if (GridRegister() == 1) {
      FormStore();
      if (!failed) CheckEngine(RecordUpdate(formTable.Table(), formTable.Buffer()));
    }
  } else {
    Beep();
    return;
  }
  // Reads the line again from the table, so values of an abandoned change disappear from the row.
  GridDrawRow(gridCursor);
  ShowPromptText(Prompt(mode));
}

// Answer 1 stores the line and 2 gives it up; any other answer opens the form again with the
// values still in it. The line count rises only when the insert succeeded.
void LineGrid::GridAddLine() {
  FormClear(true);
  for (;;) {
    const uint8_t answer = FormEdit();
    if (failed || answer == 2) return;
    if (answer == 1) {
      FormStore();
      if (!failed && CheckEngine(RecordInsert(formTable.Table(), formTable.Buffer())) == 0)
        ++lineCount;
      return;
    }
  }
}

void LineGrid::GridChangeLine() {
  // Drawing the rows has left the table at another record, so the line under the cursor is sought
  // again before it is loaded and updated.
  FormGoto(static_cast<int32_t>(topRecord + gridCursor));
  if (failed) return;
  FormLoad();
  for (;;) {
    const uint8_t answer = FormEdit();
    if (failed || answer == 2) return;
    if (answer == 1) {
      FormStore();
      if (!failed) CheckEngine(RecordUpdate(formTable.Table(), formTable.Buffer()));
      return;
    }
  }
}

uint8_t AskDeleteLine() {
  return AskInDialogBox("是否确定删除这个记录 [y/n] ? ", 30, 40, kHelpTopic);
}

void LineGrid::GridDeleteLine() {
  FormGoto(static_cast<int32_t>(topRecord + gridCursor));
  if (failed || CheckEngine(RecordDelete(formTable.Table())) != 0) return;
  --lineCount;
  // Only deleting the last line leaves the cursor past the end. It then moves up a row, or the
  // window does if the cursor is on its top row. When no line is left, both stay at 0.
  if (topRecord + gridCursor >= lineCount) {
    if (gridCursor == 0 && topRecord > 0) {
      --topRecord;
    } else if (gridCursor > 0) {
      --gridCursor;
    }
  }
  // Rows above the cursor are unchanged. The lines below have moved up by one, and the row that
  // became free is drawn blank.
  GridDrawRows(gridCursor);
}

// Asks for the quantity completed this time and adds it to the form's fields. It returns 1 when
// they were changed and 0 on Esc or failure; the caller stores the record.
uint8_t LineGrid::GridRegister() {
  // The fields are reached by fixed number up to 15, so a shorter form is refused before any of
  // them is touched.
  if (fieldCount < kScaledField) {
    Beep();
    return 0;
  }
  FormGoto(static_cast<int32_t>(topRecord + gridCursor));
  if (failed) return 0;
  FormLoad();
  if (failed) return 0;
  FormField& total = fields[kTotalField - 1];
  FormField& completed = fields[kCompletedField - 1];
  FormField& scaled = fields[kScaledField - 1];

  ScreenWindow box = kDialogBox;
  ShownWindow shown(&box);
  WindowText(&box, 30, 20, "总数:          已完成数:", kBoxText);
  WindowTextField(&box, 70, 20, TextOf(total), kBoxValue, kBoxColour, 10);
  WindowTextField(&box, 222, 20, TextOf(completed), kBoxValue, kBoxColour, 8);
  WindowText(&box, 30, 48, "输入这次完成数:", kBoxText);
  std::unique_ptr<NumberField> input = NumberFieldCreate(312, 252, 10, 12, 1);
  if (input == nullptr || !input->Valid()) {
    shown.Hide();
    CheckEngine(SystemError::OutOfMemory);
    return 0;
  }
  input->Activate();

  uint8_t registered = 0;
  for (;;) {
    const KeyCode key = ReadKeyWithHelp(kHelpTopic);
    if (key == Key::Esc) break;
    if (key == Key::Enter) {
      // An input without a number reads as 0, which is accepted as a quantity.
      const double quantity = std::strtod(input->GetText(), nullptr);
      if (quantity < 0) continue;
      const double done = QuantityOf(completed) + quantity;
      // The sum may reach the total but not pass it. With a total of 100 and 60 completed, 40 is
      // accepted, while 41 leaves the box open for another entry.
      if (QuantityOf(total) >= done) {
        SetQuantity(completed, done);
        SetQuantity(scaled, QuantityOf(scaled) * done);
        registered = 1;
        break;
      }
    }
    input->HandleKey(key);
  }
  return registered;
}

}  // namespace qh
