// The contracts in force: registering, line by line, the quantities
// delivered (grid mode 2) and changing the lines of a contract in force
// (grid mode 0). The contract picked from the work list (SALEWNAM) has its
// lines copied into the scratch table (SALETEMP), shown under its header,
// which is read-only here, edited in the grid and, after the save
// question, written back into the work table (SALEWORK) as one change:
// every line of the contract replaced by the edited ones, each carrying the
// contract's number and header in fields 1-11.
#pragma once
#include <cstdint>
#include <string>

#include "contracts/ContractHeader.h"
#include "contracts/ContractMoves.h"

namespace qh {

class ExecutionEditor : public ContractHeader {
 public:
  enum Mode : uint8_t { kChange = 0, kRegister = 2 };

  // Derives the scratch table's name (also written into catalog slot 38)
  // and the work list's path; the grid and the line form are placed as in
  // the contract editor.
  ExecutionEditor(uint16_t workSlot, uint8_t gridMode);
  // Clears the work area to colour 7, then closes the form.
  ~ExecutionEditor() override;

  // The whole task: pick, load, show, edit, ask, save.
  void ExecutionRun();

  uint8_t gridMode;
  uint16_t workSlot;
  char pickColumns[7] = {1, 2, 3, 4, 6, 10, 0};
  char workPath[50] = {};
  char scratchName[9] = {};
  ContractPair contracts;

 protected:
  // Copies the lines of `number` into the scratch table and its header into
  // the header values; false (nothing loaded) when the work list does not
  // hold the number or a failure was shown.
  bool LoadExecution();
  void SaveExecution();
  // The save's change to the work table: the contract's lines deleted, the
  // scratch lines inserted with the header in fields 1-11.
  ErrorCode WriteExecutionLines(TableHandle lines, RecordHandle buffer);
};

// The menu actions "2.合同执行登记" and "3.合同执行变更" (140 when the task
// cannot be had).
void RunExecutionRegistration(uint16_t workSlot);
void RunExecutionChange(uint16_t workSlot);

}  // namespace qh
