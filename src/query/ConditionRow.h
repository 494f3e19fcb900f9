// The rows of a query's condition window: one per condition field, the
// field's caption with a mark that tells whether the row carries a
// condition, and the condition itself. The current row shows a pointer
// glyph and an open editor. Each kind draws itself, edits its condition
// text, resets it, reads it into terms before the scan (ConditionGrammar.h)
// and tests field values against those terms.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "controls/Fields.h"
#include "query/ConditionGrammar.h"
#include "screen/Window.h"
#include "store/TableStore.h"

namespace qh {

class ConditionRow {
 public:
  // The label is built from the caption; not active, not editing.
  ConditionRow(ScreenWindow* window, uint16_t rowIndex, const char* caption);
  virtual ~ConditionRow() = default;
  ConditionRow(const ConditionRow&) = delete;
  ConditionRow& operator=(const ConditionRow&) = delete;

  // Draws the row, not current, on window row r (closing an open editor).
  virtual void DrawRow(uint16_t r);
  // Draws the row as the current one on window row r with its editor open.
  virtual void OpenEditor(uint16_t r);
  // One key to the editor: 1 while editing goes on, 0 when the entry is
  // finished (Enter).
  virtual uint8_t EditKey(KeyCode key);
  virtual void Reset();
  // Reads the condition into terms; 0, or 1 after the error was shown.
  virtual uint8_t Parse();
  // The condition as Parse last read it, compiled for testing field values
  // (ConditionGrammar.h).
  virtual CompiledCondition Compiled() const = 0;
  // "1" text, "2" number, "3" date: which rows take the fuzzy switch.
  virtual char KindCode() const = 0;
  virtual uint8_t GetRange(EngineDate* from, EngineDate* to);
  virtual uint8_t SetRange(EngineDate from, EngineDate to);
  virtual uint16_t TermCount() const = 0;
  virtual const char* TermText(uint16_t k) const;
  // The row's state as text: "1" or "0" (active), then the condition.
  virtual std::string ToText() const;
  virtual void FromText(const char* text) = 0;
  virtual void SetFuzzy(char flag);
  // Takes what the open editor holds as the condition, as Enter would (the
  // condition window's F5 does this so that typed text is not lost).
  virtual void TakeEditorText();

  void SetNext(ConditionRow* row) { next_ = row; }
  void SetPrev(ConditionRow* row) { prev_ = row; }
  ConditionRow* Next() const { return next_; }
  ConditionRow* Prev() const { return prev_; }
  uint16_t Index() const { return rowIndex_; }
  bool IsActive() const { return active_ != 0; }
  bool IsEditing() const { return editing_ != 0; }
  const char* Label() const { return label_; }

  // F4: an active row loses its mark; otherwise the alert sounds.
  void ClearCondition();
  // A finished entry: the mark is set (the alert sounds when it was set
  // already; the new text is kept all the same).
  void MarkActive();

 protected:
  // Window-relative line of window row r.
  static int16_t LineY(uint16_t r) { return static_cast<int16_t>((r + 1) * 18 - 4); }
  // Screen position of an editor on window row r at window x dx.
  uint16_t EditorX(int16_t dx) const;
  uint16_t EditorY(uint16_t r) const;
  // The pointer (or two spaces) at x 0 and the label (only its mark when
  // the row was drawn before) at x 16.
  void DrawHead(uint16_t r, bool current, bool drawnBefore);
  // The condition text at x 128 and two spaces after it.
  void DrawConditionText(uint16_t r, const char* text);
  void SetMark(bool active);
  // One key to an editor; when it finishes the entry (0) its text becomes
  // the row's text and the row is marked.
  uint8_t FinishEntry(FieldControl& editor, KeyCode key, char* text, size_t size);
  // The editor's text taken as the row's text when it differs, marking the
  // row (silently: nothing was entered twice).
  void TakeTyped(FieldControl& editor, char* text, size_t size);

  char label_[13] = {};
  uint16_t active_ = 0;
  uint16_t editing_ = 0;
  ConditionRow* next_ = nullptr;
  ConditionRow* prev_ = nullptr;
  ScreenWindow* window_;
  uint16_t rowIndex_;
};

// A condition typed as one line of terms into a single field: the text and
// number rows, which differ only in the field they edit with and in how the
// terms are read.
class TypedConditionRow : public ConditionRow {
 public:
  using ConditionRow::ConditionRow;

  void DrawRow(uint16_t r) override;
  void OpenEditor(uint16_t r) override;
  uint8_t EditKey(KeyCode key) override;
  void TakeEditorText() override;

  const char* ConditionText() const { return conditionText_; }

 protected:
  // The field the row's condition is typed into, at (x, y).
  virtual std::unique_ptr<FieldControl> MakeEditor(uint16_t x, uint16_t y) = 0;

  uint8_t drawn_ = 0;
  char conditionText_[kConditionTextBytes + 1] = {};

 private:
  std::unique_ptr<FieldControl> editor_;
};

// A condition on an alpha field: terms of text, fuzzy or exact.
class TextConditionRow : public TypedConditionRow {
 public:
  TextConditionRow(ScreenWindow* window, uint16_t rowIndex, const char* caption);
  ~TextConditionRow() override;

  void Reset() override;
  uint8_t Parse() override;
  CompiledCondition Compiled() const override;
  char KindCode() const override { return '1'; }
  uint16_t TermCount() const override { return termCount_; }
  const char* TermText(uint16_t k) const override;
  std::string ToText() const override;
  void FromText(const char* text) override;
  void SetFuzzy(char flag) override { fuzzy_ = flag; }

  char Fuzzy() const { return fuzzy_; }

 private:
  std::unique_ptr<FieldControl> MakeEditor(uint16_t x, uint16_t y) override;

  uint16_t termCount_ = 0;
  char fuzzy_ = '0';
  TextTerm terms_[kMaxConditionTerms];
};

// A condition on a number, money or short field: terms of relations.
class NumberConditionRow : public TypedConditionRow {
 public:
  NumberConditionRow(ScreenWindow* window, uint16_t rowIndex, const char* caption);
  ~NumberConditionRow() override;

  void Reset() override;
  uint8_t Parse() override;
  CompiledCondition Compiled() const override;
  char KindCode() const override { return '2'; }
  uint16_t TermCount() const override { return termCount_; }
  std::string ToText() const override;
  void FromText(const char* text) override;

  const NumberTerm& Term(uint16_t k) const { return terms_[k]; }

 private:
  std::unique_ptr<FieldControl> MakeEditor(uint16_t x, uint16_t y) override;

  uint16_t termCount_ = 0;
  NumberTerm terms_[kMaxConditionTerms];
};

// A condition on a date field: a from and a to date, both included.
class DateConditionRow : public ConditionRow {
 public:
  // The to date starts as today, the from date as the same day a year
  // earlier; today is read from the machine's clock.
  DateConditionRow(ScreenWindow* window, uint16_t rowIndex, const char* caption);
  ~DateConditionRow() override;

  void DrawRow(uint16_t r) override;
  void OpenEditor(uint16_t r) override;
  uint8_t EditKey(KeyCode key) override;
  void Reset() override;
  uint8_t Parse() override;
  CompiledCondition Compiled() const override;
  char KindCode() const override { return '3'; }
  uint8_t GetRange(EngineDate* from, EngineDate* to) override;
  uint8_t SetRange(EngineDate from, EngineDate to) override;
  uint16_t TermCount() const override { return 0; }
  std::string ToText() const override;
  void FromText(const char* text) override;
  void TakeEditorText() override;

  const char* FromDateText() const { return fromText_; }
  const char* ToDateText() const { return toText_; }

 private:
  void CloseEditors();

  char fromText_[11] = {};
  char toText_[11] = {};
  std::unique_ptr<DateField> fromEditor_;
  std::unique_ptr<DateField> toEditor_;
  EngineDate fromDate_ = 0;
  EngineDate toDate_ = 0;
  uint16_t stage_ = 0;
  uint8_t drawn_ = 0;
};

}  // namespace qh
