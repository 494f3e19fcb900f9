// The record edit form: one record of any catalogued table edited as a
// vertical list of rows (caption, colon, value), its fields learnt from the
// engine and their captions and behaviour from the dictionary table ENGCH.
// Typed abbreviations are replaced through CODETRAN, codes are picked from
// their code tables with Ins and checked against them (offering to add a
// missing one), derived fields are filled by lookup and arithmetic fields
// computed when the record is stored. The form never inserts or updates a
// record itself: the line grid and the contract tasks built on it do.
//
// Every engine call goes through CheckEngine, which shows the error and
// sets failed; once failed, every step stops at its next check.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "controls/FieldControl.h"
#include "controls/PickList.h"
#include "platform/Types.h"
#include "screen/FailureLatch.h"
#include "store/FieldText.h"
#include "store/TableStore.h"
#include "store/TableWithBuffer.h"

namespace qh {

constexpr int kFormFields = 35;

// Field kinds (ENGCH field 2): G and Z code fields with a green control, X
// filled by lookup, M untouched, A computed; anything else a plain field.
bool IsHiddenKind(char kind);  // X, M or A
bool IsCodeKind(char kind);    // G or Z

struct FormField {
  char name[25] = {};
  char kind = ' ';
  int16_t codeSlot = 0;
  uint8_t fieldNumber = 0;  // in the table, from 1
  // From the letters of ENGCH field 4 ("A" 1, "B" 2, ...), ended by 0.
  // Z: the single number 1. A: operand 1, operand 2 (1-based indexes into
  // fields) and the operator (1 add, 2 subtract, 3 multiply, 4 divide).
  // X: the value's field number in the code table, then the 1-based index
  // in fields of the field that keys the lookup.
  uint8_t lookup[7] = {};
  char caption[9] = {};
  char type = 'A';               // "A", "N", "$", "D" or "S"
  uint8_t width = 0;             // declared width for A; 10 for N, $ and D; 6 for S
  uint16_t displayWidth = 0;     // width, at least 8
  std::unique_ptr<char[]> text;  // width + 1 bytes, the value as shown
  // The value by type: number for N and $, date for D, shortValue for S.
  double number = 0;
  EngineDate date = 0;
  int16_t shortValue = 0;
};

// The form's questions, in the system's dialog box. AskSaveEdit: 1 y, 0 n,
// 2 Esc, 3 Enter (go on editing). AskAddCode: for kind Z 1 to add the code
// (y, Y, Enter), 0 not (n, N, Esc); for any other kind it tells the user to
// add the code to its table, waits for a key and gives 0.
uint8_t AskSaveEdit();
uint8_t AskAddCode(const char* caption, char kind);

class RecordForm : public FailureLatch {
 public:
  RecordForm();
  virtual ~RecordForm();  // FormClose
  RecordForm(const RecordForm&) = delete;
  RecordForm& operator=(const RecordForm&) = delete;

  // Opens the form on the table of the catalog slot; draws the sunken frame
  // unless noFrame.
  void FormOpen(uint16_t slot, bool noFrame);
  // Makes record index + 1 current.
  void FormGoto(int32_t index);
  // Reads the current record and formats every field's text.
  void FormLoad();
  // Empties every text; with today set, date fields get today's date.
  void FormClear(bool today);
  // 1 save, 0 do not save (also after a failure), 2 Esc at the question.
  uint8_t FormEdit();
  // Computes the kind-A fields and puts every field's value into the
  // form's record buffer.
  void FormStore();
  // Sets the slot's flag in every CHANFLAG record; a missing CHANFLAG is
  // shown but never fails the form.
  void MarkTableChanged(uint16_t slot);
  // Frees the texts and closes the form's tables and buffers (if opened).
  void FormClose();

  // The window, set by the owner before FormOpen.
  uint16_t left = 0, top = 0, width = 0, height = 0, windowRows = 0;

  uint8_t opened = 0;
  uint16_t fieldCount = 0;
  FormField fields[kFormFields];
  // The form's own table with the buffer of the record being edited.
  TableWithBuffer formTable;
  // CODETRAN, which turns typed abbreviations into their full texts.
  TableWithBuffer codeTran;
  // Used in turn for ENGCH, the code tables and CHANFLAG (and by the
  // contract tasks), closed after each use.
  TableWithBuffer aux;
  uint16_t visibleCount = 0;
  uint16_t visible[kFormFields] = {};
  uint16_t visibleRows = 0;
  uint16_t cursorRow = 0, scrollTop = 0;
  std::unique_ptr<FieldControl> control;
  std::unique_ptr<PickList> pickList;

 protected:
  // Converts the texts to values, checks code fields against their code
  // tables (offering to add a missing Z code) and fills the X fields.
  void FormValidate();
  void DrawRows();
  void DrawRow(uint16_t row);
  void OpenControl();
  void CommitField();

  // The auxiliary table: the table of a catalog slot and a record buffer
  // on it (0, or the failure shown and failed set), closed by CloseAux.
  ErrorCode OpenAux(int16_t slot);
  void CloseAux();
  // The table path of a catalog slot ("" for a slot outside the catalog,
  // which the engine refuses).
  static const char* SlotPath(int16_t slot);
  // The field of the cursor row, and the screen line of a window row.
  FormField& CurrentField();
  uint16_t RowY(uint16_t row) const;
  // Reads a field of a record buffer into the form field's value and text,
  // and puts the form field's value (text for A) into a field of a buffer,
  // both by the form field's type.
  ErrorCode ReadValue(FormField& field, RecordHandle buffer, uint16_t number);
  ErrorCode PutValue(const FormField& field, RecordHandle buffer, uint16_t number);

 private:
  void ReadFields();
  void ReadDictionary();
  void ReplaceCode(FormField& field);
  void ConvertText(FormField& field);
  void CheckCode(FormField& field);
  void LookUp(FormField& field);
  void Compute(FormField& field);
  void RunPickList();
  void EndRowMove();

  // What the date control showed for a blank date, while it is open.
  std::string blankDateShown_;
};

}  // namespace qh
