/*
 * Carries a contract's header between records, member values and screen controls, and its goods
 * lines between a stored table and the scratch table. Loading copies the lines out and takes the
 * header from the first one; saving sums the totals, then writes each scratch line back with the
 * header laid over it. The members are the shared state: HeaderShow copies them into the controls,
 * and typed text counts only after HeaderCommit has copied it back. SumLineTotals has to run
 * before HeaderPut, which stores the total. Screen steps pass errors to CheckEngine and their
 * callers then test failed, while the record steps return the error.
 */
#include "contracts/ContractHeader.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "controls/Fields.h"
#include "controls/PickList.h"
#include "platform/Gb2312.h"
#include "platform/Machine.h"
#include "screen/KeyWait.h"
#include "screen/StatusLine.h"
#include "screen/SystemErrors.h"
#include "screen/Text.h"
#include "store/TableCatalog.h"
#include "store/TableWithBuffer.h"

namespace qh {

namespace {

constexpr uint16_t kControlCount = 6;
constexpr uint16_t kHelpTopic = 25;
constexpr uint8_t kLabelColour = 14, kTextColour = 15, kPlainBg = 1, kCodeBg = 2;
constexpr uint8_t kWorkAreaColour = 7, kReadOnlyColour = 10;
// The line fields summed into the contract's total: amount and freight.
constexpr uint16_t kTotalFields[] = {17, 18};
constexpr uint16_t kClientNameX = 216, kClientNameY = 108, kClientNameCells = 32;
constexpr uint16_t kPickRows = 10;

constexpr char kPrompt[] =
    "请录入合同的信息，↑、↓、Ctrl+←、Ctrl+→键上下左右移动，若为绿底色项，可按Ins "
    "键进行选择，也可以直接输入内容，Tab 键与下面录入的内容切换，Esc 键结束";

// The six controls: label, its place, the control's place, its cells (0 for
// the date field) and its background.
struct ControlPlace {
  const char* label;
  uint16_t labelX, y, controlX, cells;
  uint8_t bg;
};
constexpr ControlPlace kPlaces[kControlCount] = {
    {"合同编号:", 144, 54, 216, 16, kPlainBg}, {"签定时间:", 352, 54, 424, 0, kPlainBg},
    {"职员姓名:", 144, 72, 216, 8, kCodeBg},   {"签定方式:", 352, 72, 424, 10, kCodeBg},
    {"客户编号:", 144, 90, 216, 8, kCodeBg},   {"签定人员:", 352, 90, 424, 8, kPlainBg},
};

// The pick lists of the green controls 2, 3 and 4.
struct PickSource {
  int16_t slot;
  char columns[7];
  const char* title;
};
// In the order of controls 2, 3 and 4, because PickForCurrent indexes it with current - 2. Each
// column list ends with 0.
constexpr PickSource kPickSources[3] = {
    {CatalogSlot::Staff, {1, 2, 0}, "职员编号"},
    {CatalogSlot::SigningMethods, {1, 0}, "签定方式"},
    {CatalogSlot::Clients, {1, 2, 5, 9, 13, 0}, "客户编号"},
};

// YYYY.MM.DD, the date text the header's date field shows.
void FormatHeaderDate(char (&text)[11], int year, int month, int day) {
  // The remainders hold each part to its width, so that ten characters and the end byte fill the
  // buffer exactly: 2024, 3, 5 gives 2024.03.05.
  std::snprintf(text, sizeof text, "%04u.%02u.%02u", static_cast<unsigned>(year) % 10000u,
                static_cast<unsigned>(month) % 100u, static_cast<unsigned>(day) % 100u);
}

}  // namespace

// Emptying is tried first, and only a missing table is created from the model. Success and any
// other error go straight back to the caller.
ErrorCode EmptyScratchTableLike(const char* scratchName, const char* modelPath) {
  const ErrorCode emptied = TableEmpty(scratchName);
  if (emptied != EngineError::TableNotFound) return emptied;
  return CreateTableLike(scratchName, modelPath);
}

ErrorCode CreateTableLike(const char* path, const char* modelPath) {
  TableHandle model = 0;
  if (ErrorCode error = TableOpen(modelPath, &model)) return error;
  uint16_t count = 0;
  ErrorCode error = FieldCount(model, &count);
  // The texts need storage of their own, since TableCreate takes arrays of pointers and the model
  // is closed by then. The pointers are taken below, after the vectors have their final size.
  std::vector<std::array<char, 26>> names(count);
  std::vector<std::array<char, 8>> types(count);
  for (uint16_t i = 0; error == 0 && i < count; ++i) {
    // Fields are numbered from 1, the vectors from 0.
    error = FieldName(model, static_cast<uint16_t>(i + 1), names[i].size(), names[i].data());
    if (error == 0) {
      error = FieldType(model, static_cast<uint16_t>(i + 1), types[i].size(), types[i].data());
    }
  }
  // The model is closed even when reading its fields failed, and the earlier error is the one
  // kept.
  if (ErrorCode closed = TableClose(model); error == 0) error = closed;
  if (error != 0) return error;
  std::vector<const char*> namePointers, typePointers;
  for (uint16_t i = 0; i < count; ++i) {
    namePointers.push_back(names[i].data());
    typePointers.push_back(types[i].data());
  }
  return TableCreate(path, count, namePointers.data(), typePointers.data());
}

ContractHeader::ContractHeader() {
  HeaderReset();
}

ContractHeader::~ContractHeader() {
  HeaderDestroy();
}

void ContractHeader::HeaderReset() {
  number[0] = '\0';
  dateText[0] = '\0';
  date = 0;
  method[0] = '\0';
  clientNumber[0] = '\0';
  clientName[0] = '\0';
  clientField3[0] = '\0';
  clientField4[0] = '\0';
  clientField15[0] = '\0';
  signer[0] = '\0';
  staffName[0] = '\0';
  total = 0;
  current = 0;
  // Only the text gets today's date. The encoded date stays 0 until HeaderCommit encodes the text
  // or HeaderGet reads a record.
  if (Clock* clock = TheMachine().clock.get()) {
    const DateTime today = clock->Now();
    FormatHeaderDate(dateText, today.year, today.month, today.day);
  }
}

void ContractHeader::HeaderBuildControls() {
  for (uint16_t i = 0; i < kControlCount; ++i) {
    const ControlPlace& place = kPlaces[i];
    DrawText(place.labelX, place.y, place.label, kLabelColour);
    if (place.cells == 0) {
      controls[i] = DateFieldCreate(place.controlX, place.y, kTextColour, place.bg);
    } else {
      auto field = TextFieldCreate(place.controlX, place.y, place.cells, kTextColour, place.bg);
      // An invalid field is dropped, so that the null test below covers both a failed creation and
      // an unusable field.
      if (field != nullptr && field->Valid()) controls[i] = std::move(field);
    }
    if (controls[i] == nullptr) {
      CheckEngine(SystemError::OutOfMemory);
      return;
    }
  }
  DrawText(144, kClientNameY, "客户名称:", kLabelColour);
  // Set only once all six controls exist, because HeaderShow, HeaderEdit and HeaderCommit rely on
  // it before they touch any of them.
  controlsBuilt = 1;
}

// Draws the member texts directly and creates no controls, so controlsBuilt is left alone and
// HeaderEdit would return 0 at once. The values must be loaded before the call.
void ContractHeader::HeaderShowReadOnly() {
  const char* texts[kControlCount] = {number, dateText, staffName, method, clientNumber, signer};
  for (uint16_t i = 0; i < kControlCount; ++i) {
    const ControlPlace& place = kPlaces[i];
    DrawText(place.labelX, place.y, place.label, kLabelColour);
    DrawText(place.controlX, place.y, texts[i], kReadOnlyColour);
  }
  DrawText(144, kClientNameY, "客户名称:", kLabelColour);
  DrawText(kClientNameX, kClientNameY, clientName, kReadOnlyColour);
}

bool ContractHeader::PlaceOverScratchTable(uint16_t slot, char* tablePath, size_t pathSize,
                                           char* scratchName, size_t nameSize) {
  left = 144;
  top = 262;
  width = 496;
  height = 158;
  windowRows = 8;
  gridLeft = 144;
  gridTop = 126;
  gridWidth = 488;
  gridRows = 5;
  // A slot outside the catalog sets failed without a message; the tasks test it before they do
  // anything else.
  if (slot >= kCatalogSlots) {
    failed = 1;
    return false;
  }
  CopyGb2312Text(tablePath, pathSize, TableCatalog[slot]);
  CopyGb2312Text(scratchName, nameSize, ScratchTableName(tablePath).c_str());
  // The form is opened later by the Scratch slot, not by name, so the slot has to name this table
  // before FormOpen runs.
  CopyGb2312Text(TableCatalog[CatalogSlot::Scratch], kCatalogSlotSize, scratchName);
  return true;
}

// Needs number set, as it is the search key. With no matching line headerRead stays false, which
// tells the caller to fetch the header from the list record instead.
void ContractHeader::LoadLines(const char* linesPath, const char* scratchName, bool* headerRead) {
  *headerRead = false;
  TableWithBuffer lines, scratch;
  if (CheckEngine(lines.Open(linesPath)) == 0 && CheckEngine(scratch.Open(scratchName)) == 0 &&
      CheckEngine(FieldPutText(lines.Buffer(), 1, number)) == 0) {
    // The first search starts afresh and the later ones continue from the last match. The record
    // read into the buffer has the same number in field 1, so the buffer still serves as the key
    // for the next search.
    for (ErrorCode found = FieldSearch(lines.Table(), lines.Buffer(), 1, 0);;
         found = FieldSearch(lines.Table(), lines.Buffer(), 1, 1)) {
      // Running out of matches is the normal end and must not reach CheckEngine.
      if (found == EngineError::RecordNotFound) break;
      if (CheckEngine(found) != 0 || CheckEngine(RecordGet(lines.Table(), lines.Buffer())) != 0) {
        break;
      }
      // The header is repeated in each line, so it is read once: for three lines HeaderGet runs
      // for the first alone.
      if (!*headerRead && CheckEngine(HeaderGet(lines.Buffer())) != 0) break;
      *headerRead = true;
      if (CheckEngine(RecordBufferCopy(lines.Buffer(), scratch.Buffer())) != 0 ||
          CheckEngine(RecordInsert(scratch.Table(), scratch.Buffer())) != 0) {
        break;
      }
    }
  }
  CheckEngine(scratch.Close());
  CheckEngine(lines.Close());
}

// Reads the form's table, so the form must still be open, and total must already be summed. With
// no lines it inserts nothing and returns 0. An error stops it with the earlier lines already
// inserted; the callers' change group is what gives those up.
ErrorCode ContractHeader::InsertLinesWithHeader(TableHandle lines, RecordHandle buffer) {
  for (uint32_t line = 1; line <= lineCount; ++line) {
    if (ErrorCode error = RecordGoto(formTable.Table(), static_cast<int32_t>(line))) return error;
    if (ErrorCode error = RecordGet(formTable.Table(), formTable.Buffer())) return error;
    if (ErrorCode error = RecordBufferCopy(formTable.Buffer(), buffer)) return error;
    // Must follow the copy, which would otherwise overwrite the header with the line's own fields
    // 1-11.
    if (ErrorCode error = HeaderPut(buffer)) return error;
    if (ErrorCode error = RecordInsert(lines, buffer)) return error;
  }
  return 0;
}

ErrorCode ContractHeader::SumLineTotals() {
  // Starting from 0 keeps a repeated call from counting the lines twice. After an error the total
  // holds only part of the sum.
  total = 0;
  for (uint32_t line = 1; line <= lineCount; ++line) {
    if (ErrorCode error = RecordGoto(formTable.Table(), static_cast<int32_t>(line))) return error;
    if (ErrorCode error = RecordGet(formTable.Table(), formTable.Buffer())) return error;
    for (uint16_t field : kTotalFields) {
      double value = 0;
      if (ErrorCode error = FieldGetNumber(formTable.Buffer(), field, &value)) return error;
      // Blank fields are skipped, not added. A line with 100 and 5 and another with a blank and 20
      // give 125.
      if (!IsBlankNumber(value)) total += value;
    }
  }
  return 0;
}

void ContractHeader::HeaderShow() {
  if (!controlsBuilt) return;
  const char* texts[kControlCount] = {number, dateText, staffName, method, clientNumber, signer};
  for (uint16_t i = 0; i < kControlCount; ++i) controls[i]->SetText(texts[i]);
  DrawClientName();
}

void ContractHeader::DrawClientName() {
  DrawTextField(kClientNameX, kClientNameY, clientName, kLabelColour, kWorkAreaColour,
                kClientNameCells);
}

void ContractHeader::MoveTo(uint16_t index) {
  controls[current]->Deactivate();
  current = index;
  controls[current]->Activate();
}

// Returns 1 when Tab leaves for the goods lines, 0 for Esc or a failure. The value of current is
// kept, so coming back from the grid resumes at the same control.
uint8_t ContractHeader::HeaderEdit() {
  if (failed || !controlsBuilt) return 0;
  ShowPromptText(kPrompt);
  controls[current]->Activate();
  for (;;) {
    const KeyCode key = ReadKeyWithHelp(kHelpTopic);
    switch (key) {
      case Key::Enter:
      case Key::CtrlRight:
        MoveTo(static_cast<uint16_t>((current + 1) % kControlCount));
        break;
      case Key::CtrlLeft:
        // The count is added first so that the value cannot go below zero: from control 0, (0 + 6
        // - 1) % 6 gives 5.
        MoveTo(static_cast<uint16_t>((current + kControlCount - 1) % kControlCount));
        break;
      case Key::Up:
        // The controls stand two to a row, so a step of 2 keeps the column: 3 goes to 1, and the
        // top row wraps to the bottom, 1 to 5.
        MoveTo(static_cast<uint16_t>(current > 1 ? current - 2 : current + 4));
        break;
      case Key::Down:
        // The reverse step: 2 goes to 4, and the bottom row wraps to the top, 5 to 1.
        MoveTo(static_cast<uint16_t>(current < 4 ? current + 2 : current - 4));
        break;
      case Key::Ins:
        PickForCurrent();
        break;
      case Key::Tab:
        controls[current]->Deactivate();
        return 1;
      case Key::Esc:
        controls[current]->Deactivate();
        ClearPromptText();
        return 0;
      default:
        controls[current]->HandleKey(key);
        break;
    }
    // Picking from a list can fail inside the loop, so failed is tested after each key.
    if (failed) {
      controls[current]->Deactivate();
      ClearPromptText();
      return 0;
    }
  }
}

void ContractHeader::PickForCurrent() {
  // The other controls have no list, so Ins does nothing there. The test also keeps the index
  // below within the table.
  if (current < 2 || current > 4) return;
  const PickSource& source = kPickSources[current - 2];
  controls[current]->Deactivate();
  pickList = PickListCreate(kPickRows, TableCatalog[source.slot], source.columns, source.title);
  if (pickList == nullptr) {
    CheckEngine(SystemError::OutOfMemory);
    return;
  }
  char picked[sizeof clientName] = {};
  const bool chosen = pickList->Run() == 1;
  // Copied out now because the list, which supplies the text, is destroyed before the text is
  // used.
  if (chosen) CopyGb2312Text(picked, sizeof picked, pickList->Text());
  // The list's windows cover the lower controls and the customer's name:
  // they go first, so that what is drawn now is not put back under them.
  pickList.reset();
  if (chosen) {
    controls[current]->SetText(picked);
    // A picked customer is looked up at once so that the name on screen follows it. A picked staff
    // name or method stays in its control until HeaderCommit.
    if (current == 4) {
      CopyGb2312Text(clientNumber, sizeof clientNumber, picked);
      LookUpClient();
      DrawClientName();
    }
  }
  controls[current]->Activate();
  ShowPromptText(kPrompt);
}

// Fills the customer's name and further fields from the record that clientNumber finds. It serves
// both a pick and the final commit.
void ContractHeader::LookUpClient() {
  if (CheckEngine(aux.Open(TableCatalog[CatalogSlot::Clients])) != 0) return;
  if (CheckEngine(RecordBufferClear(aux.Buffer())) == 0 &&
      CheckEngine(FieldPutText(aux.Buffer(), 1, clientNumber)) == 0) {
    const ErrorCode found = FieldSearch(aux.Table(), aux.Buffer(), 1, 0);
    // An unknown code leads to a question and is not reported as an engine error.
    if (found == EngineError::RecordNotFound) {
      AskAddCode("客户编号", 'G');
    } else if (CheckEngine(found) == 0 && CheckEngine(RecordGet(aux.Table(), aux.Buffer())) == 0 &&
               CheckEngine(FieldGetText(aux.Buffer(), 2, sizeof clientName, clientName)) == 0 &&
               CheckEngine(FieldGetText(aux.Buffer(), 3, sizeof clientField3, clientField3)) == 0 &&
               CheckEngine(FieldGetText(aux.Buffer(), 4, sizeof clientField4, clientField4)) == 0) {
      CheckEngine(FieldGetText(aux.Buffer(), 15, sizeof clientField15, clientField15));
    }
  }
  CheckEngine(aux.Close());
}

void ContractHeader::CheckMethod() {
  if (CheckEngine(aux.Open(TableCatalog[CatalogSlot::SigningMethods])) != 0) return;
  // Clearing matters beyond the search: this buffer may be inserted as the new record, and
  // leftovers would be stored with the code.
  if (CheckEngine(RecordBufferClear(aux.Buffer())) == 0 &&
      CheckEngine(FieldPutText(aux.Buffer(), 1, method)) == 0) {
    const ErrorCode found = FieldSearch(aux.Table(), aux.Buffer(), 1, 0);
    if (found == EngineError::RecordNotFound) {
      // The buffer holds only the code, which is what a new record gets.
      if (AskAddCode("签定方式", 'Z') == 1) CheckEngine(RecordInsert(aux.Table(), aux.Buffer()));
    } else {
      CheckEngine(found);
    }
  }
  // Closed here because LookUpClient, which follows in HeaderCommit, opens the same aux.
  CheckEngine(aux.Close());
}

// Copies all six controls into the members before any check, then validates. Callers have to test
// failed afterwards, since nothing is returned.
void ContractHeader::HeaderCommit() {
  if (!controlsBuilt) return;
  CopyGb2312Text(number, sizeof number, controls[0]->GetText());
  CopyGb2312Text(dateText, sizeof dateText, controls[1]->GetText());
  CopyGb2312Text(staffName, sizeof staffName, controls[2]->GetText());
  CopyGb2312Text(method, sizeof method, controls[3]->GetText());
  CopyGb2312Text(clientNumber, sizeof clientNumber, controls[4]->GetText());
  CopyGb2312Text(signer, sizeof signer, controls[5]->GetText());
  // Text that cannot be encoded as a date ends the commit before either lookup.
  if (CheckEngine(EncodeDateText(dateText, &date)) != 0) return;
  // An empty method is no code to look up or add, as in the form's code
  // fields.
  if (method[0] != '\0') CheckMethod();
  // Looked up again even after a pick, because the number may have been typed or altered by hand
  // since.
  if (!failed && clientNumber[0] != '\0') LookUpClient();
}

// Writes the whole of fields 1-11, so nothing of an earlier header is left in the buffer. The date
// and the total go separately because they are not text.
ErrorCode ContractHeader::HeaderPut(RecordHandle buffer) {
  const std::pair<uint16_t, const char*> texts[] = {
      {1, number},       {3, method},       {4, staffName},     {5, clientNumber}, {6, clientName},
      {7, clientField3}, {8, clientField4}, {9, clientField15}, {10, signer}};
  for (const auto& [field, text] : texts) {
    if (ErrorCode error = FieldPutText(buffer, field, text)) return error;
  }
  if (ErrorCode error = FieldPutDate(buffer, 2, date)) return error;
  return FieldPutNumber(buffer, 11, total);
}

// Field 1 is not read back: callers have found the record by number, so the member already holds
// it.
ErrorCode ContractHeader::HeaderGet(RecordHandle buffer) {
  const std::pair<uint16_t, std::pair<char*, size_t>> texts[] = {
      {3, {method, sizeof method}},
      {4, {staffName, sizeof staffName}},
      {5, {clientNumber, sizeof clientNumber}},
      {6, {clientName, sizeof clientName}},
      {7, {clientField3, sizeof clientField3}},
      {8, {clientField4, sizeof clientField4}},
      {9, {clientField15, sizeof clientField15}},
      {10, {signer, sizeof signer}}};
  for (const auto& [field, target] : texts) {
    if (ErrorCode error =
            FieldGetText(buffer, field, static_cast<uint16_t>(target.second), target.first)) {
      return error;
    }
  }
  if (ErrorCode error = FieldGetDate(buffer, 2, &date)) return error;
  if (ErrorCode error = FieldGetNumber(buffer, 11, &total)) return error;
  // The date text as the user types it; a date that does not decode (a
  // blank one) gives an empty text.
  int16_t month = 0, day = 0, year = 0;
  dateText[0] = '\0';
  if (DateDecode(date, &month, &day, &year) == 0) {
    // A year below 100 is taken as one of the 1900s, so 95 is shown as 1995.
    if (year < 100) year = static_cast<int16_t>(year + 1900);
    FormatHeaderDate(dateText, year, month, day);
  }
  return 0;
}

void ContractHeader::HeaderDestroy() {
  // Clearing the flag makes a second call do nothing.
  if (controlsBuilt) {
    for (auto& control : controls) control.reset();
    controlsBuilt = 0;
  }
}

}  // namespace qh
