// The three field controls drawn directly on the screen: a text field that
// takes ASCII and two-byte GB2312 characters, a number field for digits and
// the characters of numeric conditions, and a date field of the fixed form
// YYYY.MM.DD that clamps impossible months and days.
//
// Placement: x is rounded down to a multiple of 8 and y to a multiple of 18
// at construction; character i is drawn in the cell at (x + 8 i, y). The
// input cursor of an active field is the BIOS cursor at row y / 18, column
// x / 8 + cursor. Only an active field switches the cursor off or places
// it, so that an owner filling other fields leaves the active one's cursor.
#pragma once
#include <cstdint>
#include <memory>

#include "controls/FieldControl.h"

namespace qh {

class TextField : public FieldControl {
 public:
  // Draws maxLen blank cells; when the buffer cannot be had the field stays
  // undrawn and Valid() is false.
  TextField(uint16_t x, uint16_t y, uint16_t maxLen, uint8_t fg, uint8_t bg);
  ~TextField() override;  // Deactivate, then free the buffer
  TextField(const TextField&) = delete;
  TextField& operator=(const TextField&) = delete;

  // Enter, Esc, Up and Down return 1 (so does any key while inactive).
  uint8_t HandleKey(KeyCode key) override;
  const char* GetText() override;
  void SetText(const char* text) override;
  void Reset() override;
  void Activate() override;
  void Deactivate() override;

  bool Valid() const { return buffer_ != nullptr; }
  uint16_t Length() const { return length_; }
  uint16_t Cursor() const { return cursor_; }
  bool Active() const { return active_ != 0; }

 private:
  void PlaceCursor();
  void StepBackOverPair();
  void Insert(KeyCode key, uint16_t n);
  void Delete();
  void SetWideFromCursor();

  uint16_t y_, x_;
  uint16_t length_ = 0;
  uint16_t cursor_ = 0;
  uint16_t maxLen_;
  uint16_t fg_, bg_;
  std::unique_ptr<char[]> buffer_;
  uint8_t active_ = 0;
  uint8_t wide_ = 0;
};

class NumberField : public FieldControl {
 public:
  NumberField(uint16_t x, uint16_t y, uint16_t maxLen, uint8_t fg, uint8_t bg);
  ~NumberField() override;
  NumberField(const NumberField&) = delete;
  NumberField& operator=(const NumberField&) = delete;

  // Only Enter returns 1; inactive, every key returns 0.
  uint8_t HandleKey(KeyCode key) override;
  const char* GetText() override;
  void SetText(const char* text) override;
  void Reset() override;
  void Activate() override;
  void Deactivate() override;

  bool Valid() const { return buffer_ != nullptr; }
  uint16_t Length() const { return length_; }
  uint16_t Cursor() const { return cursor_; }
  bool Active() const { return active_ != 0; }

 private:
  void PlaceCursor();

  uint16_t y_, x_;
  uint16_t length_ = 0;
  uint16_t cursor_ = 0;
  uint16_t maxLen_;
  uint16_t fg_, bg_;
  std::unique_ptr<char[]> buffer_;
  uint8_t active_ = 0;
};

class DateField : public FieldControl {
 public:
  // Draws the 10 cells of "0000.00.00".
  DateField(uint16_t x, uint16_t y, uint8_t fg, uint8_t bg);
  ~DateField() override;
  DateField(const DateField&) = delete;
  DateField& operator=(const DateField&) = delete;

  // Enter checks the date and returns 1; inactive, every key returns 0.
  uint8_t HandleKey(KeyCode key) override;
  // Checks (clamps) the date first.
  const char* GetText() override;
  void SetText(const char* text) override;
  void Reset() override;
  void Activate() override;
  void Deactivate() override;

  uint16_t Position() const { return position_; }
  bool Active() const { return active_ != 0; }

 private:
  void CheckDate();
  void Redraw();
  void PlaceCursor();
  void MoveRight();

  uint16_t y_;
  uint16_t position_ = 0;
  uint16_t x_;
  uint16_t fg_, bg_;
  char text_[12];
  uint8_t active_ = 0;
  uint8_t year_ = 0, month_ = 0, day_ = 0;
};

// The bytes of the longest start of text, at most maxBytes long, that ends
// on a whole character: a two-byte character that would not fit entirely is
// left out rather than cut in half.
uint16_t WholeCharacterPrefix(const char* text, uint16_t maxBytes);

// The create operations of the system: nullptr when the object cannot be
// had (owners report 140); a text or number field without its buffer is
// returned undrawn, and owners test Valid().
std::unique_ptr<TextField> TextFieldCreate(uint16_t x, uint16_t y, uint16_t maxLen, uint8_t fg,
                                           uint8_t bg);
std::unique_ptr<NumberField> NumberFieldCreate(uint16_t x, uint16_t y, uint16_t maxLen, uint8_t fg,
                                               uint8_t bg);
std::unique_ptr<DateField> DateFieldCreate(uint16_t x, uint16_t y, uint8_t fg, uint8_t bg);

}  // namespace qh
