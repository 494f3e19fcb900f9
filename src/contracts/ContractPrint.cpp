/*
 * Prints one chosen contract as a wide form with a goods table, a total and the blocks of buyer
 * and supplier. The user picks a kind and a contract, the reads gather the data from four tables
 * into members, and the text goes to a scratch file that is then printed. ReadContract has to come
 * before ReadBuyer and ReadGoods, since it supplies the customer number and the lines they work
 * on. ContractPrintRun goes on after a 1 from the picks and reads, but after a 0 from
 * WriteContractText.
 */
#include "contracts/ContractPrint.h"

#include <cstdio>

#include "contracts/ContractPickers.h"
#include "controls/ChoiceList.h"
#include "reports/ReportPrinter.h"
#include "reports/ReportText.h"
#include "screen/CreateTask.h"
#include "screen/FailureLatch.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/StatusLine.h"
#include "screen/SystemErrors.h"
#include "screen/Window.h"
#include "store/ScratchDirectory.h"
#include "store/TableCatalog.h"
#include "store/TableWithBuffer.h"

namespace qh {
namespace {

// Field numbers as bytes ended by a 0, the form the picker takes: number, date, method, staff,
// customer name and signer.
constexpr char kPickFields[] = {1, 2, 3, 4, 6, 10, 0};
constexpr int16_t kContractLineWidth = 132;

constexpr char kHeadingStart[] = "                  字第";
constexpr char kHeadingMiddle[] = "  号                                   签定日期：";
// A box character is two columns wide, so the twelve of the first cell match the 24 columns the
// goods name is padded to; the other cells are 16, 8, 8, four times 10, 12 and 16. A width changed
// here must also change in the strings below and in WriteContractText.
constexpr char kTopBorder[] =
    "  ┏━━━━━━━━━━━━┯━━━━━━━━┯━━━━┯━━━━┯━━━━━┯━━━━━┯━━━━━┯━━━━━┯━━━━━━┯━━━━━━━━┓";
constexpr char kColumnHeadings[] =
    "  ┃   品              名   │  规 格 型 号   │ 单  位 │ 产  地 │ 单  价   │ 数    量 │ 金   额 "
    " │ 交 货 期 │付 款 时 间 │  备        注  ┃";
constexpr char kLineSeparator[] =
    "  ┠────────────┼────────┼────┼────┼─────┼─────┼─────┼─────┼──────┼────────┨";
// The total row is left open at its seventh cell, the amount column, where the total is put in at
// 10 columns.
constexpr char kTotalStart[] =
    "  ┃    合             计   │                │        │        │          │          │";
constexpr char kTotalEnd[] = "│          │            │                ┃";
constexpr char kBottomBorder[] =
    "  ┗━━━━━━━━━━━━┷━━━━━━━━┷━━━━┷━━━━┷━━━━━┷━━━━━┷━━━━━┷━━━━━┷━━━━━━┷━━━━━━━━┛";

// A table held open for one read, every failing call shown; once one has
// failed the read stops.
class ReadTable : public FailureLatch {
 public:
  // A failed open is shown and latched here, since a constructor returns nothing; users test
  // Failed() before they read.
  explicit ReadTable(const char* path) { CheckEngine(handle_.Open(path)); }

  TableHandle Table() const { return handle_.Table(); }
  RecordHandle Buffer() const { return handle_.Buffer(); }
  // True when the call failed (or an earlier one had).
  bool Check(ErrorCode code) { return Failed() || CheckEngine(code) != 0; }
  // True means failure, as with Check, so a chain joined by || stops at the first field that
  // cannot be read.
  bool Text(uint16_t field, std::string& text) {
    return Check(FieldPrintText(Table(), Buffer(), field, text));
  }
  // Makes the first record whose field 1 is `key` current and reads it.
  bool FindKey(const std::string& key) {
    // A missing key is a failure as well, because RecordNotFound passes through Check: a customer
    // or goods code without a record is shown and ends the printing.
    return Check(FieldPutText(Buffer(), 1, key.c_str())) ||
           Check(FieldSearch(Table(), Buffer(), 1, 0)) || Check(RecordGet(Table(), Buffer()));
  }

 private:
  TableWithBuffer handle_;
};

}  // namespace

ContractPrint::ContractPrint(uint8_t sales)
    : workSlot(sales ? CatalogSlot::SalesWork : CatalogSlot::PurchaseWork),
      contractSlot(sales ? CatalogSlot::SalesContracts : CatalogSlot::PurchaseContracts) {
  fileName = ScratchFilePath("CNTCTEXT.FIL");
}

ContractPrint::~ContractPrint() {
  // PrintContract removes the file after printing; this covers a run that ends before that.
  // Removing a file that is not there does no harm.
  if (!fileName.empty()) std::remove(fileName.c_str());
}

uint8_t ContractPrint::ChooseKind() {
  ScreenWindow* window = WindowCreate(192, 72, 128, 90, 12, WindowStyle::RaisedShadow);
  if (window == nullptr) return ShowError(SystemError::OutOfMemory) != 0;
  WindowShow(window);
  auto list = ChoiceListCreate(window, 8, 18, 10, 2, 0, 7, 14, 2, WindowStyle::Sunken);
  uint8_t chosen = 0;
  if (list == nullptr) {
    ShowError(SystemError::OutOfMemory);
  } else {
    list->SetText("未执行合同");
    list->SetText("已执行合同");
    list->Activate();
    ShowPromptText("请输入您想打印什么类型的合同");
    // Keys go to the list until it answers 1; Esc leaves chosen at 0.
    for (KeyCode key = ReadKey(); key != Key::Esc; key = ReadKey()) {
      if (list->HandleKey(key) == 1) {
        chosen = 1;
        // inForce later decides both which picker is shown and which table ReadContract opens, so
        // the two stay in step.
        inForce = list->SelectedValue() == 1 ? 1 : 0;
        break;
      }
    }
    ClearPromptText();
    // The list was created on the window, so it goes before the window does.
    list.reset();
  }
  WindowDestroy(window);
  return chosen;
}

uint8_t ContractPrint::PickContract() {
  // Del in the list deletes an entered contract whole and beeps over those
  // in force.
  auto picker =
      inForce ? InForceContractPicker(ContractsInForce(workSlot), kPickFields, "合同编号")
              : EnteredContractPicker(EnteredContracts(contractSlot), kPickFields, "合同编号");
  if (picker == nullptr) return ShowError(SystemError::OutOfMemory) != 0;
  if (picker->Run() == 0 || picker->Record() == -1) return 0;
  number = picker->Text();
  return 1;
}

uint8_t ContractPrint::ReadSupplier() {
  // By its name, in the current directory, as the report heading reads it
  // (ReadOrganisationName): catalog slot 39 names the same table.
  ReadTable organisation("ORGANIZE");
  // The supplier is the first record of the table; no key is searched for.
  if (organisation.Failed() || organisation.Check(RecordFirst(organisation.Table())) ||
      organisation.Check(RecordGet(organisation.Table(), organisation.Buffer())))
    return 0;
  ContractParty& s = supplier;
  const bool failed = organisation.Text(1, s.name) || organisation.Text(3, s.address) ||
                      organisation.Text(4, s.telephone) || organisation.Text(5, s.fax) ||
                      organisation.Text(7, s.cable) || organisation.Text(8, s.postcode) ||
                      organisation.Text(9, s.bank) || organisation.Text(10, s.account);
  return failed ? 0 : 1;
}

uint8_t ContractPrint::ReadContract() {
  // The slot's own path is the lines table of the pair whose list the number was picked from.
  ReadTable contracts(TableCatalog[inForce ? workSlot : contractSlot]);
  if (contracts.Failed() || contracts.FindKey(number)) return 0;
  // The header is repeated on each line of the contract, so the first line found is enough for it.
  if (contracts.Text(2, date) || contracts.Text(3, method) || contracts.Text(4, staffName) ||
      contracts.Text(5, clientNumber) || contracts.Text(10, signer) || contracts.Text(11, total))
    return 0;
  // Every line of the contract, found by its number wherever it stands.
  lines.clear();
  // FindKey has already read the first line, so the body takes the current line before it searches
  // for the next.
  while (true) {
    ContractPrintLine line;
    if (contracts.Text(12, line.goodsCode) || contracts.Text(13, line.goodsName) ||
        contracts.Text(14, line.specification) || contracts.Text(15, line.unitPrice) ||
        contracts.Text(16, line.quantity) || contracts.Text(17, line.amount) ||
        contracts.Text(19, line.deliveryDate) || contracts.Text(23, line.paymentTime))
      return 0;
    lines.push_back(std::move(line));
    const ErrorCode next = FieldSearch(contracts.Table(), contracts.Buffer(), 1, 1);
    // Tested ahead of Check so that the normal end is not shown as an error. With three lines, two
    // of these searches succeed and the third ends the loop.
    if (next == EngineError::RecordNotFound) break;
    if (contracts.Check(next) || contracts.Check(RecordGet(contracts.Table(), contracts.Buffer())))
      return 0;
  }
  return 1;
}

uint8_t ContractPrint::ReadBuyer() {
  ReadTable clients(TableCatalog[CatalogSlot::Clients]);
  if (clients.Failed() || clients.FindKey(clientNumber)) return 0;
  ContractParty& b = buyer;
  const bool failed = clients.Text(2, b.name) || clients.Text(6, b.address) ||
                      clients.Text(7, b.telephone) || clients.Text(8, b.fax) ||
                      clients.Text(10, b.cable) || clients.Text(13, b.postcode);
  return failed ? 0 : 1;
}

uint8_t ContractPrint::ReadGoods() {
  ReadTable goods(TableCatalog[CatalogSlot::Goods]);
  if (goods.Failed()) return 0;
  // Unit and origin are taken from the goods record and written back into the line, with one
  // search per line even when a code is repeated.
  for (ContractPrintLine& line : lines) {
    if (goods.FindKey(line.goodsCode) || goods.Text(9, line.unit) || goods.Text(5, line.origin))
      return 0;
  }
  return 1;
}

uint8_t ContractPrint::WriteContractText() {
  std::remove(fileName.c_str());
  // Binary mode keeps each line end a single byte, with no translation of the newline.
  std::FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr) return ShowError(SystemError::CannotCreateTextFile) != 0;
  // The whole text is built in memory first, so that one write and one check cover it.
  std::string text;
  const auto line = [&](const std::string& content) { text += content + "\n"; };
  line("");
  line(kHeadingStart + number + kHeadingMiddle + date);
  line(kTopBorder);
  line(kColumnHeadings);
  // Each goods line brings its own separator above it and so takes two lines of text.
  for (const ContractPrintLine& goods : lines) {
    line(kLineSeparator);
    line(std::string("  ┃") + PadFront(goods.goodsName, 24) + "│" +
         PadFront(goods.specification, 16) + "│" + PadFront(goods.unit, 8) + "│" +
         PadFront(goods.origin, 8) + "│" + PadFront(goods.unitPrice, 10) + "│" +
         PadFront(goods.quantity, 10) + "│" + PadFront(goods.amount, 10) + "│" +
         PadFront(goods.deliveryDate, 10) + "│" + PadFront(goods.paymentTime, 12) + "│" +
         PadFront(std::string(8, ' '), 16) + "┃");
  }
  line(kLineSeparator);
  line(kTotalStart + PadFront(total, 10) + kTotalEnd);
  line(kBottomBorder);
  line("");
  line("");
  line("购货单位：                                                            ┃  供货单位：");
  line("名称：  " + PadBehind(buyer.name, 32) + "                              ┃" + "  名称：" +
       PadBehind(supplier.name, 32));
  line("地址：  " + PadBehind(buyer.address, 48) + "邮编：" + PadBehind(buyer.postcode, 6) + "  ┃" +
       "  地址：" + PadBehind(supplier.address, 48) + "  邮编：" + PadBehind(supplier.postcode, 6));
  // ReadBuyer reads no bank or account, so the buyer's two places are filled with blanks that keep
  // the dividing bar in line.
  line("开户行：" + PadBehind("   ", 32) + "帐  号：" + PadBehind("   ", 18) + "    ┃" +
       "  开户行：" + PadBehind(supplier.bank, 32) + "  帐  号：" +
       PadBehind(supplier.account, 18));
  line("电话：  " + PadBehind(buyer.telephone, 20) + "传真：" + PadBehind(buyer.fax, 20) +
       "电挂：" + PadBehind(buyer.cable, 8) + "  ┃" + "  电话：" +
       PadBehind(supplier.telephone, 20) + "传真：" + PadBehind(supplier.fax, 20) + "电挂：" +
       PadBehind(supplier.cable, 8));
  line(std::string("代表签字：                           (章)") + "                             ┃" +
       "  代表签字：                           (章)");
  // The flush forces buffered bytes out, so that a full disk is noticed here while the file can
  // still be discarded.
  const bool written =
      std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  if (!written) {
    // The full disk or failed write names itself: the file was not made.
    std::fclose(file);
    // Removed after the close, since some systems refuse to delete an open file; no partial text
    // is left behind.
    std::remove(fileName.c_str());
    return ShowError(SystemError::CannotCreateTextFile) != 0;
  }
  if (std::fclose(file) != 0) return ShowError(SystemError::CannotCloseTextFile) != 0;
  return 0;
}

void ContractPrint::PrintContract() {
  ScreenWindow* window = WindowCreate(160, 90, 288, 108, 7, WindowStyle::RaisedShadow);
  if (window == nullptr) {
    ShowError(SystemError::OutOfMemory);
    return;
  }
  WindowShow(window);
  WindowTextOpaque(window, 16, 36, "请使用宽行打印纸", 12, 7);
  WindowTextOpaque(window, 16, 54, "请按任一键继续...", 12, 7);
  ReadKey();
  // Blanks are drawn over the two prompts so that no rest of them shows beside the page count.
  WindowTextOpaque(window, 16, 36, "                ", 12, 7);
  WindowTextOpaque(window, 16, 54, "                 ", 12, 7);
  // A contract of more than 14 lines takes more than one page of 43 lines.
  const size_t pages = (TextLineCount() + kPrintedBodyLines - 1) / kPrintedBodyLines;
  // The division rounds up. Fourteen goods lines make 4 + 28 + 11 = 43 lines of text and (43 + 42)
  // / 43 = 1 page; fifteen make 45, and 87 / 43 = 2.
  const std::string count = "该报表共 " + std::to_string(pages) + " 页, ";
  WindowTextOpaque(window, 16, 54, count.c_str(), 12, 7);
  {
    // The inner block ends the printer before the window it was given is destroyed and its file is
    // removed.
    ReportPrinter printer(fileName.c_str(), kContractLineWidth);
    printer.PrintFile(static_cast<uint16_t>(pages - 1), "销售合同", window, 0);
  }
  WindowDestroy(window);
  std::remove(fileName.c_str());
}

void ContractPrint::ContractPrintRun() {
  if (ChooseKind() != 1 || PickContract() != 1) return;
  if (ReadSupplier() != 1 || ReadContract() != 1 || ReadBuyer() != 1 || ReadGoods() != 1) return;
  if (WriteContractText() != 0) return;
  PrintContract();
}

void RunContractPrint() {
  // The 1 selects the sales tables in the constructor; without a task nothing runs.
  if (auto task = CreateTask<ContractPrint>(uint8_t{1})) task->ContractPrintRun();
}

}  // namespace qh
