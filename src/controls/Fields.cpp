/*
 * Implements three one-line editors that draw straight to the screen on a grid of cells 8 pixels
 * wide and rows 18 high. Text and number fields keep a buffer, a length and a cursor and change
 * them through the shared FieldEdit, which also redraws the cells that moved; the date field
 * overwrites digits in a fixed pattern. A key sent to an active field takes the same path in all
 * three: the cursor is switched off, the text edited and drawn, and the cursor placed again. When
 * a key ends the editing, the cursor stays off while the field stays active until its owner
 * deactivates it.
 */
#include "controls/Fields.h"

#include <cstring>
#include <new>

#include "platform/Gb2312.h"
#include "screen/Text.h"

namespace qh {
namespace {

constexpr uint8_t kNarrowCursor = 16;
constexpr uint8_t kWideCursor = 32;

// The characters a numeric condition is written with, besides the digits.
constexpr char kNumberSigns[] = " !#%&+-.<=>|";

// ShowCursorAt divides pixels by the cell size, so field origins must lie on the grid: y 100
// becomes 90, x 100 becomes 96.
uint16_t RoundDown(uint16_t value, uint16_t step) {
  return static_cast<uint16_t>(value - value % step);
}

uint16_t CellX(uint16_t x, uint16_t cell) {
  return static_cast<uint16_t>(x + 8 * cell);
}

// The field's colours go with the cursor: text an input method composes
// there is shown in them.
void ShowCursorAt(uint16_t x, uint16_t y, uint16_t cell, uint8_t start, uint16_t fg, uint16_t bg) {
  CursorShapeAt(static_cast<uint8_t>(y / 18), static_cast<uint8_t>(x / 8 + cell), start);
  CursorColours(static_cast<uint8_t>(fg), static_cast<uint8_t>(bg));
}

// The editing steps the text and number fields share. A field's buffer holds
// maxLen + 2 bytes and its text always ends with a NUL at length.
struct FieldEdit {
  char* buffer;
  // References to the field's own members: even a temporary FieldEdit updates the field.
  uint16_t& length;
  uint16_t& cursor;
  uint16_t x, y;
  uint8_t fg, bg;

  // Makes room at the cursor, redraws what moved, then stores and draws the
  // new character; there is no overwrite mode.
  void Insert(const char* bytes, uint16_t n) {
    // The caller has checked that n more bytes fit. With "abc", cursor 1 and "X", "bc" moves to
    // cell 2 and gets its NUL before it is drawn, then "X" goes into cell 1.
    if (length > 0) {
      std::memmove(buffer + cursor + n, buffer + cursor, length - cursor);
      buffer[length + n] = '\0';
      DrawTextOpaque(CellX(x, static_cast<uint16_t>(cursor + n)), y, buffer + cursor + n, fg, bg);
    }
    std::memcpy(buffer + cursor, bytes, n);
    const char shown[3] = {bytes[0], n == 2 ? bytes[1] : '\0', '\0'};
    DrawTextOpaque(CellX(x, cursor), y, shown, fg, bg);
    cursor = static_cast<uint16_t>(cursor + n);
    length = static_cast<uint16_t>(length + n);
    buffer[length] = '\0';
  }

  // Closes the gap of n bytes at the cursor; the blanks written into the
  // freed end erase its cells when the rest is redrawn.
  void Delete(uint16_t n) {
    // With "abcd", cursor 1 and n 1 the buffer becomes "acd " and "cd " is drawn from cell 1,
    // wiping the old "d"; only then is the length cut to 3.
    std::memmove(buffer + cursor, buffer + cursor + n, length - cursor - n);
    std::memset(buffer + length - n, ' ', n);
    buffer[length] = '\0';
    DrawTextOpaque(CellX(x, cursor), y, buffer + cursor, fg, bg);
    length = static_cast<uint16_t>(length - n);
    buffer[length] = '\0';
  }

  // New content of `keep` bytes of text, drawn over the whole field.
  void Replace(const char* text, uint16_t keep, uint16_t maxLen) {
    // The buffer is cleared first, so text must not point into it, and keep must not exceed
    // maxLen.
    std::memset(buffer, 0, maxLen + 2u);
    std::memcpy(buffer, text, keep);
    length = keep;
    cursor = 0;
    DrawTextField(x, y, buffer, fg, bg, maxLen);
  }

  void Clear(uint16_t maxLen) { Replace("", 0, maxLen); }
};

char* NewBuffer(uint16_t maxLen) {
  char* buffer = new (std::nothrow) char[maxLen + 2u];
  if (buffer != nullptr) std::memset(buffer, 0, maxLen + 2u);
  return buffer;
}

bool IsDigit(KeyCode key) {
  return key >= '0' && key <= '9';
}

bool IsNumberKey(KeyCode key) {
  // strchr would find the closing NUL for key 0, hence the test before it.
  return IsDigit(key) || (key != 0 && key < 128 && std::strchr(kNumberSigns, key) != nullptr);
}

// The value of the leading digits of `count` characters, as atoi reads them.
int LeadingNumber(const char* p, int count) {
  int value = 0;
  for (int i = 0; i < count && p[i] >= '0' && p[i] <= '9'; ++i) value = 10 * value + (p[i] - '0');
  return value;
}

// The value must lie between 0 and 99; 7 is written as "07".
void WriteTwoDigits(char* p, int value) {
  p[0] = static_cast<char>('0' + value / 10);
  p[1] = static_cast<char>('0' + value % 10);
}

const char kEmptyText[] = "";

}  // namespace

// Steps over whole characters: three two-byte characters with maxBytes 5 give 4, as the third
// would end at 6.
uint16_t WholeCharacterPrefix(const char* text, uint16_t maxBytes) {
  if (text == nullptr) return 0;
  uint16_t i = 0;
  while (text[i] != '\0') {
    const uint16_t n = IsGb2312Pair(text + i) ? 2 : 1;
    if (i + n > maxBytes) break;
    i = static_cast<uint16_t>(i + n);
  }
  return i;
}

// ---------------------------------------------------------------- TextField

TextField::TextField(uint16_t x, uint16_t y, uint16_t maxLen, uint8_t fg, uint8_t bg)
    : y_(RoundDown(y, 18)), x_(RoundDown(x, 8)), maxLen_(maxLen), fg_(fg), bg_(bg) {
  buffer_.reset(NewBuffer(maxLen_));
  // Without a buffer nothing is drawn and Activate refuses, so active_ set means that the buffer
  // exists; HandleKey relies on that.
  if (buffer_ != nullptr)
    DrawTextField(x_, y_, buffer_.get(), static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_),
                  maxLen_);
}

TextField::~TextField() {
  Deactivate();
}

uint8_t TextField::HandleKey(KeyCode key) {
  if (!active_) return 1;
  CursorOff();
  switch (key) {
    case Key::Enter:
    case Key::Esc:
    case Key::Up:
    case Key::Down:
      return 1;
    case Key::Backspace:
      if (cursor_ > 0) {
        // The cursor moves onto the character before it, and StepBackOverPair sets wide_ to match;
        // Delete then removes wide_ + 1 bytes.
        --cursor_;
        StepBackOverPair();
        Delete();
      }
      break;
    case Key::Del:
      if (cursor_ < length_) Delete();
      break;
    case Key::Left:
      if (cursor_ > 0) {
        --cursor_;
        StepBackOverPair();
      }
      break;
    case Key::Right:
      if (cursor_ < length_) {
        // wide_ is 1 on a two-byte character, so the cursor passes both bytes.
        cursor_ = static_cast<uint16_t>(cursor_ + 1 + wide_);
        SetWideFromCursor();
      }
      break;
    default:
      // Only a real GB2312 pair is taken, so that the buffer never holds
      // half a character.
      if (key >= 256) {
        if (IsHanziKey(key) && (key >> 8) >= 0x80 && length_ + 2 <= maxLen_) Insert(key, 2);
      } else if (key >= 32 && key <= 127 && length_ + 1 <= maxLen_) {
        Insert(key, 1);
      }
      break;
  }
  PlaceCursor();
  return 0;
}

const char* TextField::GetText() {
  if (buffer_ == nullptr) return kEmptyText;
  buffer_[length_] = '\0';
  return buffer_.get();
}

void TextField::SetText(const char* text) {
  if (buffer_ == nullptr) return;
  if (active_) CursorOff();
  FieldEdit{
      buffer_.get(), length_, cursor_, x_, y_, static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)}
      .Replace(text == nullptr ? kEmptyText : text, WholeCharacterPrefix(text, maxLen_), maxLen_);
  // The cursor is back at 0, so wide_ has to follow the new first character.
  SetWideFromCursor();
  PlaceCursor();
}

void TextField::Reset() {
  if (buffer_ == nullptr) return;
  if (active_) CursorOff();
  FieldEdit{
      buffer_.get(), length_, cursor_, x_, y_, static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)}
      .Clear(maxLen_);
  wide_ = 0;
  PlaceCursor();
}

void TextField::Activate() {
  if (active_ || buffer_ == nullptr) return;
  active_ = 1;
  PlaceCursor();
}

void TextField::Deactivate() {
  if (!active_) return;
  active_ = 0;
  CursorOff();
}

void TextField::PlaceCursor() {
  if (active_) ShowCursorAt(x_, y_, cursor_, wide_ ? kWideCursor : kNarrowCursor, fg_, bg_);
}

// After a step back by one byte: a byte with bit 7 set there is the second
// byte of a pair, whose first byte is one further back.
void TextField::StepBackOverPair() {
  // With "A" and one pair in the buffer, cursor 3 has become 2, the pair's second byte; it goes on
  // to 1 and wide_ is set.
  if (cursor_ > 0 && IsGb2312HighByte(buffer_[cursor_]) && IsGb2312HighByte(buffer_[cursor_ - 1])) {
    wide_ = 1;
    --cursor_;
  } else {
    wide_ = 0;
  }
}

// wide_ needs no update: the cursor moves along with the character it stood on, which is still the
// one under it.
void TextField::Insert(KeyCode key, uint16_t n) {
  // The low byte of the key is the first byte of the pair, the high byte the second.
  const char bytes[2] = {static_cast<char>(key & 0xFF), static_cast<char>(key >> 8)};
  FieldEdit{
      buffer_.get(), length_, cursor_, x_, y_, static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)}
      .Insert(bytes, n);
}

void TextField::Delete() {
  FieldEdit{
      buffer_.get(), length_, cursor_, x_, y_, static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)}
      .Delete(static_cast<uint16_t>(wide_ + 1));
  SetWideFromCursor();
}

void TextField::SetWideFromCursor() {
  // A pair needs two bytes before the end; at the end of the text wide_ is 0.
  wide_ = cursor_ + 1 < length_ && IsGb2312Pair(buffer_.get() + cursor_) ? 1 : 0;
}

// -------------------------------------------------------------- NumberField

NumberField::NumberField(uint16_t x, uint16_t y, uint16_t maxLen, uint8_t fg, uint8_t bg)
    : y_(RoundDown(y, 18)), x_(RoundDown(x, 8)), maxLen_(maxLen), fg_(fg), bg_(bg) {
  buffer_.reset(NewBuffer(maxLen_));
  if (buffer_ != nullptr)
    DrawTextField(x_, y_, buffer_.get(), static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_),
                  maxLen_);
}

NumberField::~NumberField() {
  Deactivate();
}

uint8_t NumberField::HandleKey(KeyCode key) {
  // An inactive number field swallows keys with 0, where a text field passes them back with 1.
  if (!active_) return 0;
  CursorOff();
  if (key == Key::Enter) return 1;
  // cursor_ is held by reference, so the decrement for Backspace below is seen by edit.Delete.
  FieldEdit edit{buffer_.get(),
                 length_,
                 cursor_,
                 x_,
                 y_,
                 static_cast<uint8_t>(fg_),
                 static_cast<uint8_t>(bg_)};
  switch (key) {
    case Key::Backspace:
      if (cursor_ > 0) {
        --cursor_;
        edit.Delete(1);
      }
      break;
    case Key::Del:
      if (cursor_ < length_) edit.Delete(1);
      break;
    case Key::Left:
      if (cursor_ > 0) --cursor_;
      break;
    case Key::Right:
      if (cursor_ < length_) ++cursor_;
      break;
    default:
      if (length_ < maxLen_ && IsNumberKey(key)) {
        const char byte = static_cast<char>(key);
        edit.Insert(&byte, 1);
      }
      break;
  }
  PlaceCursor();
  return 0;
}

const char* NumberField::GetText() {
  if (buffer_ == nullptr) return kEmptyText;
  buffer_[length_] = '\0';
  return buffer_.get();
}

void NumberField::SetText(const char* text) {
  if (buffer_ == nullptr) return;
  if (active_) CursorOff();
  if (text == nullptr) text = kEmptyText;
  const size_t given = std::strlen(text);
  FieldEdit{
      buffer_.get(), length_, cursor_, x_, y_, static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)}
      .Replace(text, static_cast<uint16_t>(given < maxLen_ ? given : maxLen_), maxLen_);
  PlaceCursor();
}

void NumberField::Reset() {
  if (buffer_ == nullptr) return;
  if (active_) CursorOff();
  FieldEdit{
      buffer_.get(), length_, cursor_, x_, y_, static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)}
      .Clear(maxLen_);
  PlaceCursor();
}

void NumberField::Activate() {
  if (active_ || buffer_ == nullptr) return;
  active_ = 1;
  PlaceCursor();
}

void NumberField::Deactivate() {
  if (!active_) return;
  active_ = 0;
  CursorOff();
}

void NumberField::PlaceCursor() {
  if (active_) ShowCursorAt(x_, y_, cursor_, kNarrowCursor, fg_, bg_);
}

// ---------------------------------------------------------------- DateField

namespace {
// The dots stand at 4 and 7; year, month and day begin at 0, 5 and 8.
constexpr char kInitialDate[12] = "0000.00.00";
}  // namespace

DateField::DateField(uint16_t x, uint16_t y, uint8_t fg, uint8_t bg)
    : y_(RoundDown(y, 18)), x_(RoundDown(x, 8)), fg_(fg), bg_(bg) {
  std::memcpy(text_, kInitialDate, sizeof text_);
  // An untouched date is shown with its zeros until GetText or Enter checks it and makes it
  // "0000.12.31".
  Redraw();
}

DateField::~DateField() {
  Deactivate();
}

uint8_t DateField::HandleKey(KeyCode key) {
  if (!active_) return 0;
  CursorOff();
  if (key == Key::Enter) {
    CheckDate();
    return 1;
  }
  if (key == Key::Left) {
    // Steps over the dots, from 5 to 3 and from 8 to 6.
    if (position_ == 5) {
      position_ = 3;
    } else if (position_ == 8) {
      position_ = 6;
    } else if (position_ > 0) {
      --position_;
    }
  } else if (key == Key::Right) {
    MoveRight();
  } else if (IsDigit(key)) {
    // Digits overwrite in place and are not checked while typing; Enter or GetText does that.
    text_[position_] = static_cast<char>(key);
    DrawAsciiCharOpaque(CellX(x_, position_), y_, static_cast<uint8_t>(key),
                        static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_));
    MoveRight();
  }
  PlaceCursor();
  return 0;
}

const char* DateField::GetText() {
  CheckDate();
  return text_;
}

void DateField::SetText(const char* text) {
  if (active_) CursorOff();
  std::memcpy(text_, kInitialDate, sizeof text_);
  // Missing characters stay from the pattern: "1998" becomes "1998.00.00", which CheckDate turns
  // into "1998.12.31" and draws.
  for (int i = 0; text != nullptr && i < 10 && text[i] != '\0'; ++i) text_[i] = text[i];
  position_ = 0;
  CheckDate();
  PlaceCursor();
}

void DateField::Reset() {
  // Keeps the digits; just the position goes back to the start, and only while the field is
  // active.
  if (!active_) return;
  CursorOff();
  position_ = 0;
  Redraw();
  PlaceCursor();
}

void DateField::Activate() {
  if (active_) return;
  active_ = 1;
  PlaceCursor();
}

void DateField::Deactivate() {
  if (!active_) return;
  active_ = 0;
  CursorOff();
}

// Impossible months and days are clamped to the largest valid value; every
// year divisible by 4 counts as a leap year.
void DateField::CheckDate() {
  int month = LeadingNumber(text_ + 5, 2);
  // The month is settled first because the largest day depends on it. Zero counts as out of range
  // and becomes 12.
  if (month == 0 || month > 12) {
    month = 12;
    WriteTwoDigits(text_ + 5, month);
  }
  int day = LeadingNumber(text_ + 8, 2);
  // 31 is provisional: "1999.04.00" gets 31 here and 30 below.
  if (day == 0 || day > 31) {
    day = 31;
    WriteTwoDigits(text_ + 8, day);
  }
  const int year = LeadingNumber(text_, 4);
  int largest = 31;
  if (month == 2) {
    largest = year % 4 == 0 ? 29 : 28;
  } else if (month == 4 || month == 6 || month == 9 || month == 11) {
    largest = 30;
  }
  // For "1999.02.30", 1999 % 4 is 3, so the largest day is 28.
  if (day > largest) {
    day = largest;
    WriteTwoDigits(text_ + 8, day);
  }
  year_ = static_cast<uint8_t>(year & 0xFF);
  month_ = static_cast<uint8_t>(month);
  day_ = static_cast<uint8_t>(day);
  Redraw();
}

void DateField::Redraw() {
  DrawTextField(x_, y_, text_, static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_), 10);
}

void DateField::PlaceCursor() {
  if (active_) ShowCursorAt(x_, y_, position_, kNarrowCursor, fg_, bg_);
}

void DateField::MoveRight() {
  // Skips the dots and stops at 9, so digits typed there keep replacing the last one.
  if (position_ == 3) {
    position_ = 5;
  } else if (position_ == 6) {
    position_ = 8;
  } else if (position_ < 9) {
    ++position_;
  }
}

// ---------------------------------------------------------------- creation

std::unique_ptr<TextField> TextFieldCreate(uint16_t x, uint16_t y, uint16_t maxLen, uint8_t fg,
                                           uint8_t bg) {
  // nullptr means that the object itself could not be had; a field whose buffer failed is still
  // returned and gives an empty text.
  return std::unique_ptr<TextField>(new (std::nothrow) TextField(x, y, maxLen, fg, bg));
}

std::unique_ptr<NumberField> NumberFieldCreate(uint16_t x, uint16_t y, uint16_t maxLen, uint8_t fg,
                                               uint8_t bg) {
  return std::unique_ptr<NumberField>(new (std::nothrow) NumberField(x, y, maxLen, fg, bg));
}

std::unique_ptr<DateField> DateFieldCreate(uint16_t x, uint16_t y, uint8_t fg, uint8_t bg) {
  return std::unique_ptr<DateField>(new (std::nothrow) DateField(x, y, fg, bg));
}

}  // namespace qh
