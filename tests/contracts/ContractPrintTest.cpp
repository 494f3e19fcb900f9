// Contract printing over real tables: every line of a contract is found by
// its number, blanks print as blanks, and the laid-out file has 15 + 2n
// lines however many goods lines there are.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "contracts/ContractPrint.h"
#include "startup/StartupTestSupport.h"
#include "store/ScratchDirectory.h"
#include "store/TableCatalog.h"

namespace qh {
namespace {

using test::FieldValue;
using test::TableSpec;

// A contract line: header fields 1-11 and line fields 12-23.
std::vector<FieldValue> Line(const std::string& number, const std::string& code,
                             const std::string& amount, const std::string& delivery) {
  // Records of one contract repeat these header fields; only number, code, amount and delivery
  // vary. An empty string stands for a blank field.
  std::vector<FieldValue> record = {number,
                                    std::string("03/05/1996"),
                                    std::string("订货会签订"),
                                    std::string("0204"),
                                    std::string("C1"),
                                    std::string(""),
                                    std::string(""),
                                    std::string(""),
                                    std::string(""),
                                    std::string("王"),
                                    std::string("")};
  // A value's index here is its field number minus 12, so delivery, at index 7, becomes field 19.
  // The goods name is built from the code, which keeps the lines distinguishable.
  const std::vector<FieldValue> line = {code,
                                        std::string("名") + code,
                                        std::string("规格"),
                                        std::string("2.5"),
                                        std::string("4"),
                                        amount,
                                        std::string(""),
                                        delivery,
                                        std::string(""),
                                        std::string(""),
                                        std::string(""),
                                        std::string("货到付款")};
  record.insert(record.end(), line.begin(), line.end());
  return record;
}

// Prepares the 23-column layout but creates no table, since a test first puts its own records into
// spec_.
class ContractPrintTest : public test::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    std::strcpy(TableCatalog[CatalogSlot::SalesContracts], "SALECNTC");
    std::strcpy(TableCatalog[CatalogSlot::Goods], "GOODS");
    std::strcpy(TableCatalog[CatalogSlot::Clients], "CLIENT");
    std::vector<const char*> names, types;
    // The two arrays run in parallel: a type in kinds belongs to the column at the same position
    // in all. Both must match the 23 values that Line returns, in the same order.
    const char* all[] = {"No",       "Date",  "Style", "Staff",  "Client", "CName",
                         "Zone",     "Class", "Grade", "Signer", "Total",  "Code",
                         "GName",    "Spec",  "Price", "Qty",    "Amount", "Freight",
                         "Delivery", "Place", "Way",   "Pay",    "PayTime"};
    const char* kinds[] = {"A16", "D",  "A10", "A8",  "A8",  "A32", "A8", "A8",
                           "A1",  "A8", "N",   "A8",  "A24", "A16", "$",  "N",
                           "$",   "$",  "D",   "A20", "A8",  "A8",  "A12"};
    // The pointers refer to string literals, so the copies in spec_ stay valid after SetUp
    // returns.
    names.assign(std::begin(all), std::end(all));
    types.assign(std::begin(kinds), std::end(kinds));
    spec_ = TableSpec{names, types, {}};
  }
  TableSpec spec_;
};

TEST_F(ContractPrintTest, LinesApartInTheTableAreAllFoundAndBlanksStayBlank) {
  // B-1 stands between the two records of A-1, so a search that stopped at the first other number
  // would find one line instead of two.
  spec_.records = {Line("A-1", "G1", "10", "03/07/1996"), Line("B-1", "G2", "20", "03/07/1996"),
                   Line("A-1", "G2", "", "")};
  // Not the keyed form, because A-1 occurs in the first field of two records.
  test::CreateTable("SALECNTC", spec_);
  test::CreateTable("GOODS", TableSpec{{"Code", "Name", "Spec", "Class", "Origin", "Maker", "Buy",
                                        "Sale", "Unit"},
                                       {"A8", "A24", "A16", "A8", "A8", "A32", "$", "$", "A4"},
                                       {{std::string("G1"), std::string(""), std::string(""),
                                         std::string(""), std::string("天津"), std::string(""),
                                         std::string(""), std::string(""), std::string("吨")},
                                        {std::string("G2"), std::string(""), std::string(""),
                                         std::string(""), std::string("四川"), std::string(""),
                                         std::string(""), std::string(""), std::string("件")}}});
  ContractPrint print(1);
  print.number = "A-1";
  ASSERT_EQ(print.ReadContract(), 1);
  // ReadGoods completes the lines that ReadContract found, so it must run second. The unit is not
  // in the contract record: 件 for G2 comes from GOODS.
  ASSERT_EQ(print.ReadGoods(), 1);
  EXPECT_TRUE(Screens().empty());
  // Asserted, because the checks below index lines[1].
  ASSERT_EQ(print.lines.size(), 2u);
  EXPECT_EQ(print.lines[1].goodsCode, "G2");
  EXPECT_EQ(print.lines[1].amount, "") << "a blank amount prints as a blank";
  EXPECT_EQ(print.lines[1].deliveryDate, "");
  // Leading zeros are dropped in print, so 03/07/1996 in the record becomes 1996.3.7.
  EXPECT_EQ(print.lines[0].deliveryDate, "1996.3.7");
  EXPECT_EQ(print.lines[1].unit, "件");
  // The total comes from the blank header field and is not added up from the amount of 10 on the
  // first line.
  EXPECT_EQ(print.total, "");
  EXPECT_EQ(print.date, "1996.3.5");
}

// The lines are filled in directly and no table is read, so only the layout is tested. The
// expected counts are 15, 17 and 55 for 0, 1 and 20 goods lines.
TEST_F(ContractPrintTest, TheFileHasFifteenLinesAndTwoPerGoodsLine) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{20}}) {
    ContractPrint print(1);
    print.number = "A-1";
    print.lines.resize(count);
    for (ContractPrintLine& line : print.lines) line.goodsName = std::string(30, 'x');
    ASSERT_EQ(print.WriteContractText(), 0);
    // Binary mode keeps the bytes as written, without newline translation before the count.
    std::ifstream in(ScratchFilePath("CNTCTEXT.FIL"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string laid = text.str();
    EXPECT_EQ(static_cast<size_t>(std::count(laid.begin(), laid.end(), '\n')), 15 + 2 * count);
    // TextLineCount must agree with the file, so a change to the layout has to keep both in step.
    EXPECT_EQ(print.TextLineCount(), 15 + 2 * count);
    // A goods name longer than its 24 columns pushes the row, never cut.
    if (count > 0) {
      // The frame marks touch the 30 characters on both sides, which rules out cutting and padding
      // alike.
      EXPECT_NE(laid.find("┃" + std::string(30, 'x') + "│"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace qh
