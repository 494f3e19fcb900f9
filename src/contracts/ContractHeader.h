// The upper part of the contract screen: six edit controls for the
// contract's header (number, signing date, staff member, signing method,
// customer, signer) and the customer's name beneath them, over the goods
// line grid that it extends. Tab moves between the header and the grid.
// The header is stored as fields 1-11 of every record of the contract
// tables: 1 number, 2 date, 3 method, 4 staff, 5 customer number, 6 its
// name, 7 and 8 customer fields 3 and 4, 9 customer field 15, 10 signer,
// 11 total.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "controls/FieldControl.h"
#include "forms/LineGrid.h"

namespace qh {

// Creates (or overwrites) an empty, unkeyed table with the fields of the
// model table.
ErrorCode CreateTableLike(const char* path, const char* modelPath);
// Empties the scratch table a contract is edited in. An installation that
// has none (a new working directory) gets one of the model table's
// structure, unkeyed, so that the lines keep the order they are entered in.
ErrorCode EmptyScratchTableLike(const char* scratchName, const char* modelPath);

class ContractHeader : public LineGrid {
 public:
  ContractHeader();            // HeaderReset
  ~ContractHeader() override;  // HeaderDestroy

  // Empties every value, today's date, control 0 current.
  void HeaderReset();
  // Draws the labels and creates the six controls.
  void HeaderBuildControls();
  // Puts the values into their controls and draws the customer's name.
  void HeaderShow();
  // The key loop: 1 on Tab (to the goods lines), 0 on Esc or a failure.
  uint8_t HeaderEdit();
  // Takes the texts back from the controls, encodes the date, checks the
  // signing method (offering to add it) and reads the customer.
  void HeaderCommit();
  void HeaderDestroy();

  // Writes the header into fields 1-11 of a contract-table record buffer.
  ErrorCode HeaderPut(RecordHandle buffer);
  // Reads the header from fields 2-11 of a contract-table record buffer
  // (the number stays), the date text made from the date.
  ErrorCode HeaderGet(RecordHandle buffer);
  // Draws the labels and the values read-only (colour 10), for a contract
  // that is looked at but whose header is not edited.
  void HeaderShowReadOnly();
  // total := the sum of fields 17 and 18 of every line of the grid's table.
  ErrorCode SumLineTotals();

  uint8_t controlsBuilt = 0;
  char number[17] = {};
  char dateText[11] = {};
  EngineDate date = 0;
  char method[11] = {};
  char clientNumber[9] = {};
  char clientName[33] = {};
  char clientField3[9] = {};
  char clientField4[9] = {};
  char clientField15[2] = {};
  char signer[9] = {};
  char staffName[9] = {};
  double total = 0;
  std::unique_ptr<FieldControl> controls[6];
  uint16_t current = 0;

 protected:
  // The layout the contract screens share (the line form and the goods
  // grid under the header), and the scratch table they edit the lines in:
  // copies the path of the contract table of `slot` into tablePath, derives
  // the scratch table's name from it into scratchName and writes that name
  // into the scratch slot, where the form opens it. False, with failed set,
  // for a slot outside the catalog.
  bool PlaceOverScratchTable(uint16_t slot, char* tablePath, size_t pathSize, char* scratchName,
                             size_t nameSize);
  // Copies every line of the contract `number` from the contract table at
  // linesPath into the scratch table, and the header from its first line;
  // headerRead tells whether there was one. Failures are shown and latched.
  void LoadLines(const char* linesPath, const char* scratchName, bool* headerRead);
  // Inserts every line of the grid's table into a contract table through a
  // record buffer on it, each line carrying the header in fields 1-11.
  ErrorCode InsertLinesWithHeader(TableHandle lines, RecordHandle buffer);
  // Reads the customer clientNumber from CLIENT into the customer fields
  // (a missing one is reported and changes nothing).
  void LookUpClient();
  void DrawClientName();
  // Deactivates the current control, makes index current and activates it.
  void MoveTo(uint16_t index);
  // Ins on the current control: the pick list of a green control.
  void PickForCurrent();
  // Checks the signing method against CNTCSTYL, offering to add it.
  void CheckMethod();
};

}  // namespace qh
