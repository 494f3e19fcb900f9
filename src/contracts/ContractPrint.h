// Printing one sales contract in contract form on wide paper: the user
// chooses a contract not yet in force or one in force and picks it by
// number; its header, all its goods lines (wherever they stand in the
// table), the buyer from CLIENT and the supplier from ORGANIZE are laid out
// in CNTCTEXT.FIL with a boxed goods table, which is printed page by page
// and deleted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "store/TableStore.h"

namespace qh {

struct ContractPrintLine {
  std::string goodsCode, goodsName, specification, unit, origin;
  std::string unitPrice, quantity, amount, deliveryDate, paymentTime;
};

struct ContractParty {
  std::string name, address, telephone, fax, cable, postcode, bank, account;
};

class ContractPrint {
 public:
  // ContractPrintCreate: sales 1 gives the work table slot 32.
  explicit ContractPrint(uint8_t sales);
  // ContractPrintDestroy: deletes the text file.
  ~ContractPrint();
  ContractPrint(const ContractPrint&) = delete;
  ContractPrint& operator=(const ContractPrint&) = delete;

  // Choose, pick, read, lay out and print; any failing step ends the task.
  void ContractPrintRun();

  // The steps of the run; each 1 when done, 0 when it ended the task (a
  // failure was shown, or the user gave up).
  uint8_t ChooseKind();
  uint8_t PickContract();
  uint8_t ReadSupplier();
  // The header of the contract `number` and every line of it, found by the
  // number wherever the lines stand in the table.
  uint8_t ReadContract();
  uint8_t ReadBuyer();
  uint8_t ReadGoods();

  // Writes the laid-out contract; 0, or 1 after 141 or 143 was shown.
  uint8_t WriteContractText();
  // The number of lines WriteContractText writes.
  size_t TextLineCount() const { return 15 + 2 * lines.size(); }

  // The tables of the contracts in force and of the entered ones.
  uint16_t workSlot = 0;
  uint16_t contractSlot = 0;
  uint16_t inForce = 0;
  std::string fileName;
  std::string number, date, method, staffName, clientNumber, signer, total;
  std::vector<ContractPrintLine> lines;
  ContractParty buyer, supplier;

 private:
  void PrintContract();
};

// The menu action "4.销售合同打印".
void RunContractPrint();

}  // namespace qh
