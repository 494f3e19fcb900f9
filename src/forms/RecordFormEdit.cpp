// The record form's edit loop: the rows on the screen, one field control at
// a time, the code pick lists, the replacement of typed abbreviations, the
// checks when editing ends, and the form's two questions.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "controls/Fields.h"
#include "forms/RecordForm.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/ShownWindow.h"
#include "screen/StatusLine.h"
#include "screen/Text.h"
#include "screen/Window.h"

namespace qh {
namespace {

constexpr uint16_t kHelpTopic = 18;
constexpr uint16_t kPickRows = 10;
constexpr uint8_t kRowColour = 3, kCaptionColour = 0, kValueColour = 14;
constexpr uint8_t kControlColour = 12, kCodeBackground = 2, kPlainBackground = 1;
constexpr uint8_t kBoxText = 15, kBoxQuestion = 14;

constexpr char kPrompt[] =
    "请输入相应的内容，↑、↓键上下移动，若该项为绿底色显示，则可按Ins "
    "键对需要录入的内容进行选择，也可以直接输入内容，Esc 键结束。";

bool IsTextType(char type) {
  // The opposite of the typed kinds, so an unknown type letter counts as text here as it does in
  // WidthOf and ReadValue.
  return type != 'N' && type != '$' && type != 'D' && type != 'S';
}

}  // namespace

uint8_t AskSaveEdit() {
  ScreenWindow box = kDialogBox;
  ShownWindow shown(&box);
  WindowText(&box, 30, 30, "编辑内容是否存盘[y/n] ? ", kBoxText);
  WindowText(&box, 40, 54, "ENTER - 继续编辑   ESC - 退出", kBoxText);
  uint8_t answer = 0;
  for (;;) {
    const KeyCode key = ReadKeyWithHelp(kHelpTopic);
    if (key == 'y' || key == 'Y') {
      answer = 1;
    } else if (key == 'n' || key == 'N') {
      answer = 0;
    } else if (key == Key::Esc) {
      answer = 2;
    } else if (key == Key::Enter) {
      answer = 3;
    } else {
      // Any other key is passed over and the question stays up.
      continue;
    }
    break;
  }
  return answer;
}

uint8_t AskAddCode(const char* caption, char kind) {
  ScreenWindow box = kDialogBox;
  ShownWindow shown(&box);
  WindowText(&box, 34, 20, "在库中没找到这个        的值", kBoxText);
  // Fills the gap of eight blanks in the line above: eight full-width characters of 16 pixels,
  // starting at 34, end at 162. The gap suits a caption of at most eight bytes.
  WindowText(&box, 162, 20, caption != nullptr ? caption : "", kBoxText);
  uint8_t answer = 0;
  if (kind == 'Z') {
    WindowText(&box, 50, 48, "是否添加到库里[Y/N] Y", kBoxQuestion);
    for (;;) {
      const KeyCode key = ReadKeyWithHelp(kHelpTopic);
      if (key == 'y' || key == 'Y' || key == Key::Enter) {
        answer = 1;
      } else if (key == 'n' || key == 'N' || key == Key::Esc) {
        answer = 0;
      } else {
        continue;
      }
      break;
    }
  } else {
    WindowText(&box, 80, 48, "请加入他所在的库中!", kBoxQuestion);
    // Any key will do; the answer stays 0, so the caller adds nothing.
    ReadKeyWithHelp(kHelpTopic);
  }
  return answer;
}

FormField& RecordForm::CurrentField() {
  // Two steps: window row to visible position, then to the index in fields. With scrollTop 2 and
  // cursorRow 3 it is visible[5]. There must be at least one visible row, which callers make sure
  // of.
  return fields[visible[scrollTop + cursorRow]];
}

uint16_t RecordForm::RowY(uint16_t row) const {
  // Rows are 18 pixels high, starting 8 below the window's top: with top 100, row 2 is at 144.
  return static_cast<uint16_t>(top + 8 + 18 * row);
}

void RecordForm::DrawRows() {
  for (uint16_t row = 0; row < visibleRows; ++row) DrawRow(row);
}

void RecordForm::DrawRow(uint16_t row) {
  if (row >= visibleRows || scrollTop + row >= visibleCount) return;
  const FormField& field = fields[visible[scrollTop + row]];
  const uint16_t y = RowY(row);
  if (width >= 16) FillRect(left + 8, y, width - 16, 18, kRowColour);
  // The caption takes eight cells of 8 pixels, from 8 to 72, where the colon follows. The value
  // starts at 88, the same x that OpenControl and CommitField use, so the three must change
  // together.
  DrawTextField(left + 8, y, field.caption, kCaptionColour, kRowColour, 8);
  DrawTextOpaque(left + 72, y, ":", kCaptionColour, kRowColour);
  DrawTextField(left + 88, y, field.text.get(), kValueColour, kRowColour, field.width);
  if (field.type == '$') {
    // One cell after the value: 88 + 8 * width + 8, so 176 from the left edge for a width of 10.
    DrawTextOpaque(static_cast<uint16_t>(left + 96 + 8 * field.width), y, "人民币", kValueColour,
                   kRowColour);
  }
}

void RecordForm::OpenControl() {
  // The old control goes first; only one exists at a time.
  control.reset();
  if (visibleRows == 0) return;
  const FormField& field = CurrentField();
  const uint16_t x = left + 88, y = RowY(cursorRow);
  // The kind decides the background, which tells the user that Ins works here, while the type
  // decides which control is made.
  const uint8_t background = IsCodeKind(field.kind) ? kCodeBackground : kPlainBackground;
  switch (field.type) {
    case 'D':
      control = DateFieldCreate(x, y, kControlColour, background);
      break;
    case 'N':
    case '$':
    case 'S': {
      auto number = NumberFieldCreate(x, y, field.width, kControlColour, background);
      if (number && number->Valid()) control = std::move(number);
      break;
    }
    default: {
      auto text = TextFieldCreate(x, y, field.width, kControlColour, background);
      if (text && text->Valid()) control = std::move(text);
      break;
    }
  }
  // Reached both when creation gave nothing and when a number or text control was not valid. The
  // error sets failed, and the edit loop ends at its next turn.
  if (!control) {
    CheckEngine(SystemError::OutOfMemory);
    return;
  }
  control->Activate();
  control->SetText(field.text.get());
  // A blank date shows as the clamped 0000.12.31; what the control then
  // holds is remembered so that passing through keeps the date blank.
  blankDateShown_.clear();
  // Read back from the control rather than written as a constant, so it matches whatever the
  // control makes of an empty text.
  if (field.type == 'D' && field.text[0] == '\0') blankDateShown_ = control->GetText();
}

void RecordForm::CommitField() {
  // No control means nothing was being edited, so a second call has no effect.
  if (!control) return;
  FormField& field = CurrentField();
  const char* typed = control->GetText();
  // An untouched blank date is committed as empty. For other fields the remembered text is empty
  // and the comparison is skipped.
  if (typed == nullptr || (!blankDateShown_.empty() && blankDateShown_ == typed)) typed = "";
  blankDateShown_.clear();
  // The buffer holds width + 1 bytes, so a longer text is cut to the width and the NUL still fits.
  const size_t length = std::min<size_t>(std::strlen(typed), field.width);
  std::memcpy(field.text.get(), typed, length);
  field.text[length] = '\0';
  // Only now, because typed may point into the control. From here on the field has its new text
  // but still its old number, date or short value, until FormValidate converts it.
  control.reset();
  if (IsTextType(field.type)) ReplaceCode(field);
  DrawTextField(left + 88, RowY(cursorRow), field.text.get(), kValueColour, kRowColour,
                field.width);
}

// A code typed in full is replaced by its text from CODETRAN; a text that
// is no code stays as typed. A text longer than the code field is no code:
// cut to the field's width it could look like one.
void RecordForm::ReplaceCode(FormField& field) {
  if (field.text[0] == '\0') return;
  if (CheckEngine(FieldPutText(codeTran.Buffer(), 1, field.text.get())) != 0) return;
  // Large enough for the widest field, 255 bytes and the NUL.
  char putBack[256] = {};
  if (CheckEngine(FieldGetText(codeTran.Buffer(), 1, sizeof putBack, putBack)) != 0 ||
      std::strcmp(putBack, field.text.get()) != 0) {
    return;
  }
  const ErrorCode code = FieldSearch(codeTran.Table(), codeTran.Buffer(), 1, 0);
  // Not found is the usual case for plain text. It is tested before CheckEngine, which would show
  // it as an error and set failed.
  if (code == EngineError::RecordNotFound || CheckEngine(code) != 0) return;
  if (CheckEngine(RecordGet(codeTran.Table(), codeTran.Buffer())) != 0) return;
  CheckEngine(FieldGetText(codeTran.Buffer(), 2, field.width + 1u, field.text.get()));
}

void RecordForm::RunPickList() {
  FormField& field = CurrentField();
  ClearPromptText();
  // Deactivated, not destroyed, so that what was typed is still there if the user leaves the list
  // without choosing.
  if (control) control->Deactivate();
  pickList = PickListCreate(kPickRows, SlotPath(field.codeSlot),
                            reinterpret_cast<const char*>(field.lookup), field.caption);
  if (!pickList) {
    CheckEngine(SystemError::OutOfMemory);
    return;
  }
  const bool chosen = pickList->Run() == 1;
  // Copied, because the text belongs to the list that is destroyed next.
  std::string choice = chosen && pickList->Text() != nullptr ? pickList->Text() : "";
  pickList.reset();
  if (control) {
    control->Activate();
    // The choice replaces the control's whole text but reaches the field only through CommitField,
    // like typed input.
    if (chosen) control->SetText(choice.c_str());
  }
  ShowPromptText(kPrompt);
}

uint8_t RecordForm::FormEdit() {
  if (failed) return 0;
  cursorRow = 0;
  scrollTop = 0;
  DrawRows();
  OpenControl();
  ShowPromptText(kPrompt);
  for (;;) {
    // The one exit for failures inside the loop; the branches below just continue to get here. 0
    // tells the caller not to save.
    if (failed) {
      ClearPromptText();
      return 0;
    }
    const KeyCode key = ReadKeyWithHelp(kHelpTopic);
    const uint16_t index = scrollTop + cursorRow;
    if (key == Key::Enter || key == Key::Down) {
      if (visibleRows == 0 || index + 1 >= visibleCount) {
        Beep();
        continue;
      }
      // Must come before the cursor moves, since it finds both the field and its screen line
      // through cursorRow and scrollTop.
      CommitField();
      if (failed) continue;
      if (cursorRow + 1 < visibleRows) {
        ++cursorRow;
      } else {
        // On the bottom row the list moves instead of the cursor. With 8 rows shown of 12, Down on
        // row 7 makes scrollTop 1 and leaves cursorRow at 7, so position 8 is current. The rows
        // are redrawn before the new control is opened on top of them.
        ++scrollTop;
        DrawRows();
      }
      OpenControl();
    } else if (key == Key::Up) {
      if (visibleRows == 0 || index == 0) {
        Beep();
        continue;
      }
      CommitField();
      if (failed) continue;
      if (cursorRow > 0) {
        --cursorRow;
      } else {
        --scrollTop;
        DrawRows();
      }
      // Ins on a field that is no code field fails this test and goes on to the control as an
      // ordinary key.
      OpenControl();
    } else if (key == Key::Ins && visibleRows > 0 && IsCodeKind(CurrentField().kind)) {
      RunPickList();
    } else if (key == Key::Esc) {
      CommitField();
      // Runs before the question, so values and X fields are ready for FormStore when the answer
      // is 1. A missing Z code accepted here is inserted at once, whatever the user then answers.
      FormValidate();
      if (failed) {
        ClearPromptText();
        return 0;
      }
      const uint8_t answer = AskSaveEdit();
      if (answer == 3) {
        // CommitField destroyed the control, so editing goes on with a new one on the same row.
        // The next Esc validates everything again.
        OpenControl();
        continue;
      }
      ClearPromptText();
      return answer;
    } else if (control) {
      control->HandleKey(key);
    }
  }
}

void RecordForm::FormValidate() {
  if (failed) return;
  for (uint16_t k = 0; k < visibleCount && !failed; ++k) {
    FormField& field = fields[visible[k]];
    // Conversion comes first because CheckCode puts the typed value, not the text, into the search
    // buffer for numbers and dates. Blank codes are not checked.
    ConvertText(field);
    if (!failed && field.text[0] != '\0' && IsCodeKind(field.kind)) CheckCode(field);
  }
  // A second pass, once all visible fields are committed and converted, because an X field may
  // depend on a key that stands later in the table.
  for (uint16_t i = 0; i < fieldCount && !failed; ++i) {
    if (fields[i].kind == 'X') LookUp(fields[i]);
  }
}

void RecordForm::ConvertText(FormField& field) {
  const char* text = field.text.get();
  const bool empty = text[0] == '\0';
  switch (field.type) {
    case 'N':
    case '$':
      field.number = empty ? BlankNumber() : std::strtod(text, nullptr);
      break;
    case 'S': {
      const long value = std::strtol(text, nullptr, 10);
      // "40000" becomes 32767 and "-40000" becomes -32767. Only the value is limited; the text
      // stays as typed.
      field.shortValue =
          empty ? kBlankShort : static_cast<int16_t>(std::clamp<long>(value, -32767, SHRT_MAX));
      break;
    }
    case 'D':
      if (empty) {
        field.date = kBlankDate;
      } else {
        EngineDate date = 0;
        // A text that is no date shows the error and sets failed; the field keeps its former date.
        if (CheckEngine(EncodeDateText(text, &date)) == 0) field.date = date;
      }
      break;
    default:
      break;
  }
}

// A typed code must be in its code table: a missing Z code may be added
// (the new record holds only the code), a missing G code only is reported.
void RecordForm::CheckCode(FormField& field) {
  if (OpenAux(field.codeSlot) != 0) return;
  // A Z code is always searched in field 1 of its table, a G code in the field named by its first
  // dictionary letter.
  const uint16_t searchField = field.kind == 'Z' ? 1 : field.lookup[0];
  if (CheckEngine(RecordBufferClear(aux.Buffer())) == 0 &&
      PutValue(field, aux.Buffer(), searchField) == 0) {
    const ErrorCode code = FieldSearch(aux.Table(), aux.Buffer(), searchField, 0);
    // An expected answer, not a failure, so it never reaches CheckEngine. The buffer still holds
    // the code that was searched for, ready to be inserted.
    if (code == EngineError::RecordNotFound) {
      if (AskAddCode(field.caption, field.kind) == 1 && field.kind == 'Z') {
        CheckEngine(RecordInsert(aux.Table(), aux.Buffer()));
      }
    } else {
      CheckEngine(code);
    }
  }
  CloseAux();
}

// An X field takes its value from the code-table record that the text of
// its keying field names; when there is none the field stays as it was.
void RecordForm::LookUp(FormField& field) {
  const uint8_t keyIndex = field.lookup[1];
  if (keyIndex < 1 || keyIndex > fieldCount) return;
  const FormField& key = fields[keyIndex - 1];
  // With the letters "CB" the key is the second form field. That field's own first number tells
  // which field of the code table to search, and the value is then read from field 3 of the record
  // found.
  const uint16_t keyField = key.lookup[0];
  if (OpenAux(field.codeSlot) != 0) return;
  if (CheckEngine(FieldPutText(aux.Buffer(), keyField, key.text.get())) == 0) {
    const ErrorCode code = FieldSearch(aux.Table(), aux.Buffer(), keyField, 0);
    if (code != EngineError::RecordNotFound && CheckEngine(code) == 0 &&
        CheckEngine(RecordGet(aux.Table(), aux.Buffer())) == 0) {
      // Sets value and text together, by the X field's type, so FormStore and any formula using
      // the field see the new value.
      ReadValue(field, aux.Buffer(), field.lookup[0]);
    }
  }
  // Reached on every path after a successful open, which leaves aux free for the next field.
  CloseAux();
}

}  // namespace qh
