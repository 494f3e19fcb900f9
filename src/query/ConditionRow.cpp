/*
 * Keeps, draws and edits the condition rows of a query: text, number and date. Each row holds its
 * condition as typed text beside the parsed form. Keys go to an editor opened over the row, a
 * finished entry is copied into the text and marks the row, Parse turns the text into terms or
 * dates, and Compiled builds the scan's condition from those. Editing and FromText change only the
 * text, so Parse has to run before Compiled. ToText and FromText carry a row as one string that
 * begins with its mark, "1" or "0".
 */
#include "query/ConditionRow.h"

#include <cstdio>
#include <cstring>

#include "platform/Gb2312.h"
#include "platform/Machine.h"
#include "screen/MessageBox.h"
#include "screen/SystemErrors.h"

namespace qh {
namespace {

constexpr uint16_t kPointerGlyph = 0xA6BC;  // also the date separator
constexpr char kConditionMark[] = "\xA5\xFA";
constexpr uint8_t kRowFg = 0, kRowBg = 7;
constexpr int16_t kLabelX = 16, kConditionX = 128, kDateSeparatorX = 224, kToDateX = 256,
                  kDateTailX = 352;
constexpr int16_t kEditorX = 136, kToEditorX = 264;
constexpr uint16_t kEditorCells = 40;
constexpr char kSixteenSpaces[] = "                ";

// "YYYY.MM.DD" of a date that may name a day that does not exist (29
// February a year back): the engine refuses it when the query starts.
void FormatConditionDate(char (&text)[11], int year, int month, int day) {
  char formatted[32];
  // The remainders hold the parts to 4, 2 and 2 digits, so that the text is exactly the 10 bytes
  // copied below.
  std::snprintf(formatted, sizeof formatted, "%04d.%02d.%02d", year % 10000, month % 100,
                day % 100);
  std::memcpy(text, formatted, sizeof text - 1);
  text[sizeof text - 1] = '\0';
}

}  // namespace

// ---- The base: label, mark, chain and the drawing every kind shares.

ConditionRow::ConditionRow(ScreenWindow* window, uint16_t rowIndex, const char* caption)
    : window_(window), rowIndex_(rowIndex) {
  // Layout of the label: bytes 0-1 the mark, 2-9 the caption filled up with spaces, 10 the colon,
  // 11 a space, 12 the terminator. A longer caption is cut to at most 8 bytes.
  std::memset(label_, ' ', sizeof label_ - 1);
  const size_t length =
      caption != nullptr ? Gb2312PrefixLength(caption, std::strlen(caption), 8) : 0;
  std::memcpy(label_ + 2, caption, length);
  label_[10] = ':';
  label_[11] = ' ';
  label_[12] = '\0';
}

// Defaults for kinds that lack an operation. A result of 0 means success or a finished entry, so a
// default Parse never holds up its caller.
void ConditionRow::DrawRow(uint16_t) {}
void ConditionRow::OpenEditor(uint16_t) {}
uint8_t ConditionRow::EditKey(KeyCode) {
  return 0;
}
void ConditionRow::Reset() {}
uint8_t ConditionRow::Parse() {
  return 0;
}
uint8_t ConditionRow::GetRange(EngineDate*, EngineDate*) {
  return 0;
}
uint8_t ConditionRow::SetRange(EngineDate, EngineDate) {
  return 0;
}
const char* ConditionRow::TermText(uint16_t) const {
  return nullptr;
}
std::string ConditionRow::ToText() const {
  return {};
}
void ConditionRow::SetFuzzy(char) {}
void ConditionRow::TakeEditorText() {}

void ConditionRow::ClearCondition() {
  if (!active_) {
    Beep();
    return;
  }
  // Only the mark goes; the typed condition stays and can be marked again.
  SetMark(false);
}

void ConditionRow::MarkActive() {
  if (active_) {
    Beep();
    return;
  }
  SetMark(true);
}

void ConditionRow::SetMark(bool active) {
  // The flag and the two label bytes must change together: ToText saves the flag, DrawHead shows
  // the bytes. Nothing is drawn here.
  active_ = active ? 1 : 0;
  label_[0] = active ? kConditionMark[0] : ' ';
  label_[1] = active ? kConditionMark[1] : ' ';
}

void ConditionRow::DrawConditionText(uint16_t r, const char* text) {
  const int16_t y = LineY(r);
  WindowTextOpaque(window_, kConditionX, y, text, kRowFg, kRowBg);
  // Two blanks follow the text, at 8 pixels a byte, and overwrite what stood there: after 5 bytes
  // they start at 128 + 40 = 168.
  WindowTextOpaque(window_, static_cast<int16_t>(kConditionX + 8 * std::strlen(text)), y, "  ",
                   kRowFg, kRowBg);
}

uint8_t ConditionRow::FinishEntry(FieldControl& editor, KeyCode key, char* text, size_t size) {
  // The editor answers 1 when the entry is finished. Until then this returns 1 and leaves text and
  // mark alone; on 0 the text has been copied, so the caller may destroy the editor.
  if (editor.HandleKey(key) != 1) return 1;
  CopyGb2312Text(text, size, editor.GetText());
  MarkActive();
  return 0;
}

void ConditionRow::TakeTyped(FieldControl& editor, char* text, size_t size) {
  const char* typed = editor.GetText();
  // Takes over what stands in an editor without a finishing key. Unchanged text leaves the mark as
  // it is, so merely opening a row does not activate it.
  if (typed == nullptr || std::strcmp(typed, text) == 0) return;
  CopyGb2312Text(text, size, typed);
  if (!active_) SetMark(true);
}

uint16_t ConditionRow::EditorX(int16_t dx) const {
  // Editors are placed by the window's origin plus an offset, whereas the drawing calls here are
  // given the window and an offset within it.
  return static_cast<uint16_t>(window_->x + dx);
}

uint16_t ConditionRow::EditorY(uint16_t r) const {
  // Rows are 18 pixels apart: row 0 lies 24 below the window's top, row 2 lies 60 below.
  return static_cast<uint16_t>(window_->y + (r + 1) * 18 + 6);
}

void ConditionRow::DrawHead(uint16_t r, bool current, bool drawnBefore) {
  const int16_t y = LineY(r);
  if (current) {
    WindowHanziOpaque(window_, 0, y, kPointerGlyph, kRowFg, kRowBg);
  } else {
    WindowTextOpaque(window_, 0, y, "  ", kRowFg, kRowBg);
  }
  // After the first drawing only the mark can have changed, so its two bytes are enough and the
  // caption is left standing.
  if (drawnBefore) {
    const char mark[3] = {label_[0], label_[1], '\0'};
    WindowTextOpaque(window_, kLabelX, y, mark, kRowFg, kRowBg);
  } else {
    WindowTextOpaque(window_, kLabelX, y, label_, kRowFg, kRowBg);
  }
}

// ---- Rows typed into one field.

void TypedConditionRow::DrawRow(uint16_t r) {
  // Redrawing closes an open editor without reading it. Typed text that should be kept must be
  // fetched with TakeEditorText first.
  if (editing_) {
    editor_.reset();
    editing_ = 0;
  }
  DrawHead(r, false, drawn_ != 0);
  DrawConditionText(r, conditionText_);
  drawn_ = 1;
}

void TypedConditionRow::OpenEditor(uint16_t r) {
  DrawHead(r, true, drawn_ != 0);
  // The old editor is destroyed before the new one is made; assignment alone would build the new
  // one first.
  editor_.reset();
  editor_ = MakeEditor(EditorX(kEditorX), EditorY(r));
  if (editor_ != nullptr) {
    editor_->SetText(conditionText_);
    editor_->Activate();
  }
  editing_ = 1;
  drawn_ = 1;
}

uint8_t TypedConditionRow::EditKey(KeyCode key) {
  // Without an editor the answer is also 1, "not finished". On success the text is already copied
  // when the editor is destroyed below.
  if (editor_ == nullptr ||
      FinishEntry(*editor_, key, conditionText_, sizeof conditionText_) != 0) {
    return 1;
  }
  editor_.reset();
  editing_ = 0;
  return 0;
}

void TypedConditionRow::TakeEditorText() {
  if (editor_ != nullptr) TakeTyped(*editor_, conditionText_, sizeof conditionText_);
}

// ---- Text rows.

TextConditionRow::TextConditionRow(ScreenWindow* window, uint16_t rowIndex, const char* caption)
    : TypedConditionRow(window, rowIndex, caption) {
  // The base constructor cannot reach a derived Reset, so each kind calls its own.
  TextConditionRow::Reset();
}

TextConditionRow::~TextConditionRow() = default;

std::unique_ptr<FieldControl> TextConditionRow::MakeEditor(uint16_t x, uint16_t y) {
  return TextFieldCreate(x, y, kEditorCells, 14, 1);
}

// The flag "0" is the fuzzy test.
CompiledCondition TextConditionRow::Compiled() const {
  // Uses the terms of the last Parse; text typed or loaded since then is not in them.
  return CompileTextCondition(terms_, termCount_, fuzzy_ == '0');
}

void TextConditionRow::Reset() {
  std::memset(conditionText_, 0, sizeof conditionText_);
  for (TextTerm& term : terms_) term = TextTerm{};
  termCount_ = 0;
  fuzzy_ = '0';
}

uint8_t TextConditionRow::Parse() {
  // The terms are rewritten even when parsing fails, so after a 1 they no longer hold the earlier
  // condition.
  if (ShowError(ParseTextCondition(conditionText_, terms_, &termCount_)) != 0) return 1;
  return 0;
}

const char* TextConditionRow::TermText(uint16_t k) const {
  // termCount_ is the index of the last term, hence "<=". The pointer leads into the row's own
  // terms, whose text the next Parse or Reset overwrites.
  return k <= termCount_ && k < kMaxConditionTerms ? terms_[k].text : nullptr;
}

std::string TextConditionRow::ToText() const {
  // The flag goes last, where it can be found whatever the text's length: an active row with "abc"
  // and flag "0" gives "1abc0".
  return std::string(active_ ? "1" : "0") + conditionText_ + fuzzy_;
}

void TextConditionRow::FromText(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  SetMark(text[0] == '1');
  const size_t length = std::strlen(text + 1);
  // For "1abc0" length is 4: three bytes are the condition and text[4] is the flag. A lone mark
  // empties the condition and keeps the present flag.
  const size_t conditionLength = length > 0 ? length - 1 : 0;
  std::string condition(text + 1, conditionLength);
  CopyGb2312Text(conditionText_, sizeof conditionText_, condition.c_str());
  if (length > 0) fuzzy_ = text[length];
}

// ---- Number rows.

NumberConditionRow::NumberConditionRow(ScreenWindow* window, uint16_t rowIndex, const char* caption)
    : TypedConditionRow(window, rowIndex, caption) {
  NumberConditionRow::Reset();
}

NumberConditionRow::~NumberConditionRow() = default;

std::unique_ptr<FieldControl> NumberConditionRow::MakeEditor(uint16_t x, uint16_t y) {
  return NumberFieldCreate(x, y, kEditorCells, 14, 3);
}

CompiledCondition NumberConditionRow::Compiled() const {
  return CompileNumberCondition(terms_, termCount_);
}

void NumberConditionRow::Reset() {
  std::memset(conditionText_, 0, sizeof conditionText_);
  for (NumberTerm& term : terms_) term = NumberTerm{};
  termCount_ = 0;
}

uint8_t NumberConditionRow::Parse() {
  if (ShowError(ParseNumberCondition(conditionText_, terms_, &termCount_)) != 0) return 1;
  return 0;
}

std::string NumberConditionRow::ToText() const {
  return std::string(active_ ? "1" : "0") + conditionText_;
}

void NumberConditionRow::FromText(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  SetMark(text[0] == '1');
  // Number rows have no flag, so all that follows the mark is the condition.
  CopyGb2312Text(conditionText_, sizeof conditionText_, text + 1);
}

// ---- Date rows.

DateConditionRow::DateConditionRow(ScreenWindow* window, uint16_t rowIndex, const char* caption)
    : ConditionRow(window, rowIndex, caption) {
  DateConditionRow::Reset();
}

DateConditionRow::~DateConditionRow() = default;

void DateConditionRow::CloseEditors() {
  fromEditor_.reset();
  toEditor_.reset();
  editing_ = 0;
  // The stage goes back with the editors, so that the next entry starts at the from date.
  stage_ = 0;
}

void DateConditionRow::DrawRow(uint16_t r) {
  if (editing_) CloseEditors();
  DrawHead(r, false, drawn_ != 0);
  const int16_t y = LineY(r);
  WindowTextOpaque(window_, kConditionX, y, fromText_, kRowFg, kRowBg);
  WindowHanziOpaque(window_, kDateSeparatorX, y, kPointerGlyph, kRowFg, kRowBg);
  WindowTextOpaque(window_, kToDateX, y, toText_, kRowFg, kRowBg);
  WindowTextOpaque(window_, kDateTailX, y, kSixteenSpaces, kRowFg, kRowBg);
  drawn_ = 1;
}

void DateConditionRow::OpenEditor(uint16_t r) {
  DrawHead(r, true, drawn_ != 0);
  CloseEditors();
  const int16_t y = LineY(r);
  WindowHanziOpaque(window_, kDateSeparatorX, y, kPointerGlyph, kRowFg, kRowBg);
  toEditor_ = DateFieldCreate(EditorX(kToEditorX), EditorY(r), 14, 2);
  fromEditor_ = DateFieldCreate(EditorX(kEditorX), EditorY(r), 14, 2);
  if (toEditor_ != nullptr) toEditor_->SetText(toText_);
  if (fromEditor_ != nullptr) {
    fromEditor_->SetText(fromText_);
    // Only the from editor is activated; EditKey passes the input on to the other once the from
    // date is finished.
    fromEditor_->Activate();
  }
  WindowTextOpaque(window_, kDateTailX, y, kSixteenSpaces, kRowFg, kRowBg);
  editing_ = 1;
  drawn_ = 1;
}

uint8_t DateConditionRow::EditKey(KeyCode key) {
  if (fromEditor_ == nullptr || toEditor_ == nullptr) return 1;
  // Stage 0 feeds the from date, stage 1 the to date. Finishing the from date stores its text at
  // once but still returns 1, because the row is complete, and marked by FinishEntry, only after
  // the to date.
  if (stage_ == 0) {
    fromEditor_->Activate();
    if (fromEditor_->HandleKey(key) != 1) return 1;
    CopyGb2312Text(fromText_, sizeof fromText_, fromEditor_->GetText());
    stage_ = 1;
    fromEditor_->Deactivate();
    toEditor_->Activate();
    return 1;
  }
  if (FinishEntry(*toEditor_, key, toText_, sizeof toText_) != 0) return 1;
  CloseEditors();
  return 0;
}

void DateConditionRow::TakeEditorText() {
  if (fromEditor_ == nullptr || toEditor_ == nullptr) return;
  TakeTyped(*fromEditor_, fromText_, sizeof fromText_);
  TakeTyped(*toEditor_, toText_, sizeof toText_);
}

CompiledCondition DateConditionRow::Compiled() const {
  // Uses the encoded dates left by Parse or SetRange, not the texts on the screen.
  return CompileDateCondition(fromDate_, toDate_);
}

void DateConditionRow::Reset() {
  // The default range runs from the same day a year ago to today. Only the texts are set; the
  // encoded dates wait for Parse.
  const DateTime today = TheMachine().clock->Now();
  FormatConditionDate(toText_, today.year, today.month, today.day);
  FormatConditionDate(fromText_, today.year - 1, today.month, today.day);
}

uint8_t DateConditionRow::Parse() {
  // The "||" stops at the first bad date, so one message is shown, not two.
  if (ShowError(ParseConditionDate(fromText_, &fromDate_)) != 0 ||
      ShowError(ParseConditionDate(toText_, &toDate_)) != 0) {
    return 1;
  }
  // Equal dates pass and make a range of one day.
  if (fromDate_ > toDate_) {
    ShowError(SystemError::DatesOutOfOrder);
    return 1;
  }
  return 0;
}

uint8_t DateConditionRow::GetRange(EngineDate* from, EngineDate* to) {
  // Parses the texts anew, which replaces dates given through SetRange. On failure the caller's
  // variables stay untouched, and either pointer may be null.
  if (Parse() != 0) return 1;
  if (from != nullptr) *from = fromDate_;
  if (to != nullptr) *to = toDate_;
  return 0;
}

uint8_t DateConditionRow::SetRange(EngineDate from, EngineDate to) {
  // Sets just the dates that Compiled reads. The texts stay as they are, so a later Parse or
  // GetRange puts their dates back.
  fromDate_ = from;
  toDate_ = to;
  return 0;
}

std::string DateConditionRow::ToText() const {
  return std::string(active_ ? "1" : "0") + fromText_ + toText_;
}

void DateConditionRow::FromText(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  SetMark(text[0] == '1');
  const size_t length = std::strlen(text + 1);
  // The dates follow the mark without a separator, 10 bytes each: in "12023.05.012024.05.01" the
  // from date starts at byte 1 and the to date at byte 11. A shorter string leaves the to date
  // empty.
  CopyGb2312Text(fromText_, sizeof fromText_,
                 std::string(text + 1, length < 10 ? length : 10).c_str());
  CopyGb2312Text(toText_, sizeof toText_, length > 10 ? text + 11 : "");
}

}  // namespace qh
