// The record form's life outside the edit loop: opening on a table with its
// dictionary entries, loading, clearing and storing a record, the change
// flags, and the value texts shared by the form and its owners.
#include "forms/RecordForm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Machine.h"
#include "screen/MessageBox.h"
#include "screen/Window.h"
#include "store/ChangeFlags.h"
#include "store/TableCatalog.h"

namespace qh {
namespace {

// Field numbers in ENGCH. Field 1 is the search key and holds the field's name as the engine
// reports it; the other four are read from the record found.
constexpr uint16_t kNameField = 1, kKindField = 2, kCodeSlotField = 3, kLookupField = 4,
                   kCaptionField = 5;
// Only these seven characters are compared, so a name such as "Explain2" is passed over as well.
constexpr char kExplain[] = "Explain";

// The width of a field from its type text; a type other than N, $, D and S
// is read and written as text, like an alpha field.
uint8_t WidthOf(const char* typeText) {
  switch (typeText[0]) {
    case 'N':
    case '$':
    case 'D':
      return 10;
    case 'S':
      return 6;
    default: {
      // "A25" gives 25. The cap at 255 keeps the width inside its one byte. A missing or unusable
      // number gives 1 for A and 10 for any other letter.
      long width = std::strtol(typeText + 1, nullptr, 10);
      if (width < 1) return typeText[0] == 'A' ? 1 : 10;
      return static_cast<uint8_t>(width > 255 ? 255 : width);
    }
  }
}

// ENGCH field 4: "A" is 1, "B" 2, ..., up to the first NUL or "0" (any
// other character ends the list as well). Z fields always pick field 1.
void SetLookup(FormField& field, const char* letters) {
  // Clearing seven bytes and filling at most six keeps a 0 at the end, which RunPickList relies on
  // when it passes the array on as a C string. "BC" becomes 2, 3, 0.
  std::memset(field.lookup, 0, sizeof field.lookup);
  if (field.kind == 'Z') {
    field.lookup[0] = 1;
    return;
  }
  for (size_t i = 0; i + 1 < sizeof field.lookup; ++i) {
    const char letter = letters[i];
    if (letter < 'A' || letter > 'Z') break;
    field.lookup[i] = static_cast<uint8_t>(letter - 'A' + 1);
  }
}

// The value of an operand of a computed field, as a double; NaN for blank.
double OperandValue(const FormField& field) {
  switch (field.type) {
    case 'N':
    case '$':
      // NaN carries through all four operations, so one blank operand is enough to make Compute's
      // result blank.
      return IsBlankNumber(field.number) ? NAN : field.number;
    case 'S':
      return field.shortValue == kBlankShort ? NAN : field.shortValue;
    case 'D':
      return field.date == kBlankDate ? NAN : field.date;
    default:
      return field.text[0] == '\0' ? NAN : std::strtod(field.text.get(), nullptr);
  }
}

}  // namespace

const char* RecordForm::SlotPath(int16_t slot) {
  // The engine refuses the empty path, so a bad slot surfaces as an ordinary open error instead of
  // a read outside the catalog.
  return slot >= 0 && slot < kCatalogSlots ? TableCatalog[slot] : "";
}

bool IsHiddenKind(char kind) {
  return kind == 'X' || kind == 'M' || kind == 'A';
}
bool IsCodeKind(char kind) {
  return kind == 'G' || kind == 'Z';
}

RecordForm::RecordForm() = default;

RecordForm::~RecordForm() {
  FormClose();
}

ErrorCode RecordForm::OpenAux(int16_t slot) {
  return CheckEngine(aux.Open(SlotPath(slot)));
}

void RecordForm::CloseAux() {
  CheckEngine(aux.Close());
}

void RecordForm::FormOpen(uint16_t slot, bool noFrame) {
  FormClose();
  // Set before the first table is opened, so that FormClose also cleans up after an open that
  // failed half way.
  opened = 1;
  fieldCount = visibleCount = visibleRows = 0;
  cursorRow = scrollTop = 0;
  if (CheckEngine(formTable.Open(SlotPath(static_cast<int16_t>(slot)))) != 0) return;
  if (CheckEngine(codeTran.Open(SlotPath(CatalogSlot::CodeTranslation))) != 0) return;

  ReadFields();
  if (failed) return;
  ReadDictionary();
  if (failed) return;
  // Can be 0 when every field is hidden; the edit loop then opens no control and only Esc does
  // anything.
  visibleRows = visibleCount < windowRows ? visibleCount : windowRows;
  if (!noFrame && width >= 8 && height >= 8) {
    DrawFrame(2, left + 4, top + 4, width - 8, height - 8, 3);
  }
}

void RecordForm::ReadFields() {
  uint16_t count = 0;
  if (CheckEngine(FieldCount(formTable.Table(), &count)) != 0) return;
  // The engine numbers fields from 1. Fields beyond the capacity of the array are left out of the
  // form.
  for (uint16_t n = 1; n <= count && fieldCount < kFormFields; ++n) {
    char name[25] = {};
    if (CheckEngine(FieldName(formTable.Table(), n, sizeof name, name)) != 0) return;
    if (std::strncmp(name, kExplain, sizeof kExplain - 1) == 0) continue;
    char typeText[5] = {};
    if (CheckEngine(FieldType(formTable.Table(), n, sizeof typeText, typeText)) != 0) return;

    FormField& field = fields[fieldCount++];
    field = FormField{};
    std::memcpy(field.name, name, sizeof field.name);
    field.name[sizeof field.name - 1] = '\0';
    // Skipped fields make index and number differ: with Explain as table field 1, table field 2
    // lands in fields[0] but keeps number 2. Engine calls on the form's own table need this
    // number, while the operand and key letters of the dictionary count positions in fields.
    field.fieldNumber = static_cast<uint8_t>(n);
    field.type = typeText[0];
    field.width = WidthOf(typeText);
    field.displayWidth = field.width < 8 ? 8 : field.width;
    // One byte more than the width for the closing NUL, and zero-filled, so the text starts out
    // empty.
    field.text = std::make_unique<char[]>(field.width + 1u);
  }
}

void RecordForm::ReadDictionary() {
  if (OpenAux(CatalogSlot::FieldCaptions) != 0) return;
  for (uint16_t i = 0; i < fieldCount; ++i) {
    FormField& field = fields[i];
    char kind[2] = {};
    char letters[7] = {};
    // The name is put into the buffer, searched for, and the matching record read into the same
    // buffer. A field without a dictionary entry makes the search fail, which sets failed and so
    // stops FormOpen.
    if (CheckEngine(FieldPutText(aux.Buffer(), kNameField, field.name)) != 0 ||
        CheckEngine(FieldSearch(aux.Table(), aux.Buffer(), kNameField, 0)) != 0 ||
        CheckEngine(RecordGet(aux.Table(), aux.Buffer())) != 0 ||
        CheckEngine(FieldGetText(aux.Buffer(), kKindField, sizeof kind, kind)) != 0 ||
        CheckEngine(FieldGetShort(aux.Buffer(), kCodeSlotField, &field.codeSlot)) != 0 ||
        CheckEngine(FieldGetText(aux.Buffer(), kLookupField, sizeof letters, letters)) != 0 ||
        CheckEngine(
            FieldGetText(aux.Buffer(), kCaptionField, sizeof field.caption, field.caption)) != 0) {
      break;
    }
    field.kind = kind[0] != '\0' ? kind[0] : ' ';
    SetLookup(field, letters);
    // Holds indexes into fields, in table order. Hidden fields get no row but stay in fields,
    // where they are still loaded, looked up, computed and stored.
    if (!IsHiddenKind(field.kind)) visible[visibleCount++] = i;
  }
  CloseAux();
}

void RecordForm::FormGoto(int32_t index) {
  if (failed) return;
  // Callers count records from 0, the engine from 1: index 0 is record 1.
  CheckEngine(RecordGoto(formTable.Table(), index + 1));
}

ErrorCode RecordForm::ReadValue(FormField& field, RecordHandle buffer, uint16_t number) {
  char* text = field.text.get();
  // Taken from the form field, also when LookUp reads from a code table, so a longer text there
  // cannot run past this field's buffer.
  const size_t size = field.width + 1u;
  switch (field.type) {
    case 'N':
    case '$':
      if (ErrorCode code = CheckEngine(FieldGetNumber(buffer, number, &field.number))) return code;
      FormatNumberText(field.number, text, size);
      return 0;
    case 'D':
      if (ErrorCode code = CheckEngine(FieldGetDate(buffer, number, &field.date))) return code;
      FormatDateText(field.date, text, size);
      return 0;
    case 'S':
      if (ErrorCode code = CheckEngine(FieldGetShort(buffer, number, &field.shortValue))) {
        return code;
      }
      FormatShortText(field.shortValue, text, size);
      return 0;
    default:
      return CheckEngine(FieldGetText(buffer, number, static_cast<uint16_t>(size), text));
  }
}

ErrorCode RecordForm::PutValue(const FormField& field, RecordHandle buffer, uint16_t number) {
  switch (field.type) {
    case 'N':
    case '$':
      return CheckEngine(FieldPutNumber(buffer, number, field.number));
    case 'D':
      return CheckEngine(FieldPutDate(buffer, number, field.date));
    case 'S':
      return CheckEngine(FieldPutShort(buffer, number, field.shortValue));
    default:
      return CheckEngine(FieldPutText(buffer, number, field.text.get()));
  }
}

void RecordForm::FormLoad() {
  if (failed) return;
  // Reads whichever record is current, so FormGoto comes first. The record stays in the buffer,
  // and FormStore later overwrites only the fields the form knows; a skipped field keeps its
  // loaded content.
  if (CheckEngine(RecordGet(formTable.Table(), formTable.Buffer())) != 0) return;
  for (uint16_t i = 0; i < fieldCount; ++i) {
    if (ReadValue(fields[i], formTable.Buffer(), fields[i].fieldNumber) != 0) return;
  }
}

void RecordForm::FormClear(bool today) {
  char todayText[11] = {};
  EngineDate todayDate = kBlankDate;
  Clock* clock = TheMachine().clock.get();
  // Without a clock, or when the date cannot be encoded, todayDate stays blank and the date fields
  // are cleared like the rest.
  if (today && clock != nullptr) {
    const DateTime now = clock->Now();
    if (DateEncode(static_cast<int16_t>(now.month), static_cast<int16_t>(now.day),
                   static_cast<int16_t>(now.year), &todayDate) == 0) {
      FormatDateText(todayDate, todayText, sizeof todayText);
    }
  }
  // The values go blank with the texts, so that a cleared form never stores
  // what an earlier record left in its hidden fields.
  for (uint16_t i = 0; i < fieldCount; ++i) {
    FormField& field = fields[i];
    if (!field.text) continue;
    field.text[0] = '\0';
    field.number = BlankNumber();
    field.date = kBlankDate;
    field.shortValue = kBlankShort;
    if (field.type == 'D' && todayDate != kBlankDate) {
      std::snprintf(field.text.get(), field.width + 1u, "%s", todayText);
      field.date = todayDate;
    }
  }
}

void RecordForm::Compute(FormField& field) {
  const uint8_t first = field.lookup[0], second = field.lookup[1], op = field.lookup[2];
  // Operands are 1-based positions in fields. "ABC" gives 1, 2, 3: the first field times the
  // second.
  if (first < 1 || first > fieldCount || second < 1 || second > fieldCount || op < 1 || op > 4) {
    // The dictionary entry makes no sense: said so, and the old value stays.
    ShowError(1);
    return;
  }
  // These are the converted values, not the typed texts, except for text fields. FormValidate must
  // therefore have run after the last edit.
  const double a = OperandValue(fields[first - 1]);
  const double b = OperandValue(fields[second - 1]);
  double result = NAN;
  switch (op) {
    case 1:
      result = a + b;
      break;
    case 2:
      result = a - b;
      break;
    case 3:
      result = a * b;
      break;
    default:
      // A NaN divisor also passes the test for 0, and the quotient is then NaN, so a blank divisor
      // gives a blank result.
      result = b != 0 ? a / b : NAN;
      break;
  }
  // A blank operand (or a division by zero) leaves the result blank.
  const bool blank = !std::isfinite(result);
  char* text = field.text.get();
  const size_t size = field.width + 1u;
  switch (field.type) {
    case 'N':
    case '$':
      field.number = blank ? BlankNumber() : result;
      FormatNumberText(field.number, text, size);
      break;
    case 'S':
      // The cast drops the fraction, so 7 / 2 is stored as 3. A result beyond 32767 in either
      // direction would not fit and goes blank, for instance 200 * 200.
      field.shortValue =
          blank || std::fabs(result) > 32767 ? kBlankShort : static_cast<int16_t>(result);
      FormatShortText(field.shortValue, text, size);
      break;
    case 'D':
      field.date = blank ? kBlankDate : static_cast<EngineDate>(result);
      FormatDateText(field.date, text, size);
      break;
    default:
      // A text field has no separate value; the formatted number in its text is what PutValue
      // stores.
      FormatNumberText(blank ? BlankNumber() : result, text, size);
      break;
  }
}

void RecordForm::FormStore() {
  if (failed) return;
  for (uint16_t i = 0; i < fieldCount; ++i) {
    FormField& field = fields[i];
    // Computed in table order, so a formula may use the result of an earlier A field but would see
    // the old value of a later one. Nothing is written to the table here, only to the record
    // buffer.
    if (field.kind == 'A') Compute(field);
    if (PutValue(field, formTable.Buffer(), field.fieldNumber) != 0) return;
  }
}

void RecordForm::MarkTableChanged(uint16_t slot) {
  // Leaving early on an older failure matters: the reset at the end can then only clear a failure
  // that arose in this call.
  if (failed) return;
  // This local hides the form's member of the same name; it tells whether CHANFLAG could be
  // opened. Once it was, a later error does leave failed set.
  bool opened = false;
  CheckEngine(MarkChangeFlag(slot, &opened));
  // Shown, but a missing CHANFLAG never stops a save.
  if (!opened) failed = 0;
}

void RecordForm::FormClose() {
  // Makes repeated calls harmless: FormOpen and the destructor both call this whether or not a
  // table is open.
  if (!opened) return;
  // The control and the list go before the texts and tables they were set up from.
  control.reset();
  pickList.reset();
  for (FormField& field : fields) field.text.reset();
  fieldCount = visibleCount = visibleRows = 0;
  CloseAux();
  CheckEngine(codeTran.Close());
  CheckEngine(formTable.Close());
  opened = 0;
}

}  // namespace qh
