// Entering a new sales contract or changing a stored one: the header and
// the goods lines are edited on the scratch table (SALETEMP), the number is
// checked against the contract list, and the contract is saved into the
// contract table (one record per line, the header repeated in fields 1-11)
// and the contract list (one record per contract).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "contracts/ContractHeader.h"

namespace qh {

class ContractEditor : public ContractHeader {
 public:
  enum Mode : uint8_t { kAdd = 0, kModify = 1 };

  // Builds the grid and the header and derives the scratch table's name
  // (also written into catalog slot 38) and the contract list's path.
  ContractEditor(uint16_t contractSlot, uint8_t mode);
  // Clears the work area to colour 7, then destroys the header and closes
  // the form.
  ~ContractEditor() override;

  // The whole task: pick (modify), load, edit, ask, commit, check, save.
  void ContractEditorRun();

  uint8_t mode;
  uint16_t contractSlot;
  char pickColumns[7] = {1, 2, 3, 4, 6, 10, 0};
  char contractPath[50] = {};
  char scratchName[9] = {};
  std::string listPath;
  char oldNumber[17] = {};

 protected:
  // 1 when the contract is to be saved (replacing is then set when an
  // existing number was confirmed for overwriting), 0 when nothing is saved.
  uint8_t CheckContractNumber();
  void SaveContract();
  // Copies the lines of the contract `number` into the scratch table and
  // its header into the header fields (from the list record when the
  // contract has no lines).
  void LoadContract();
  void LoadListHeader();
  ErrorCode EmptyScratchTable();
  // The save's changes to the contract table and the list: the records of
  // the replaced numbers deleted, the scratch lines (or the list record)
  // inserted with the header.
  ErrorCode WriteLines(TableHandle lines, RecordHandle buffer,
                       const std::vector<std::string>& replaced);
  ErrorCode WriteListRecord(TableHandle list, RecordHandle buffer,
                            const std::vector<std::string>& replaced);

  bool replacing = false;
};

// 1 for y or Y; 0 for n, N or Esc; other keys are ignored.
uint8_t AskSaveContract();

// The menu actions "1.销售合同录入" and "2.销售合同修改": build the editor
// on the contract slot, run it, destroy it (140 when it cannot be had).
void RunContractEntry(uint16_t contractSlot);
void RunContractChange(uint16_t contractSlot);

}  // namespace qh
