// The structures of every table of the demo installation: where each table
// lives, whether it is keyed, and per field its name, type and the
// dictionary entry (caption, kind, code-table slot, lookup letters) that the
// demo writes into ENGCH. data/demo-tables.md lists the same layouts for
// readers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qh {

// Where a table's files are: the current directory (the installation
// itself), one of the three group directories named in CONFIG, or the
// exchange-rate directory "DBF".
enum class DemoPlace { Current, System, Codes, Data, Rates };

struct DemoField {
  const char* name;
  const char* type;     // "A<width>", "N", "$", "D" or "S"
  const char* caption;  // at most 8 bytes of GB2312
  char kind;            // ENGCH kind; ' ' for a plain field
  int16_t codeSlot;     // catalog slot of the code table (0 when none)
  const char* lookup;   // lookup letters ("A" is field 1)
};

struct DemoTable {
  const char* name;
  DemoPlace place;
  uint16_t keyFields;  // 1: keyed on field 1; 0: insertion order
  std::vector<DemoField> fields;
};

// The group directories written into CONFIG records 3, 4 and 5.
extern const char* const kDemoSystemDirectory;
extern const char* const kDemoCodesDirectory;
extern const char* const kDemoDataDirectory;
extern const char* const kDemoRatesDirectory;

// Every table the demo writes, in writing order.
const std::vector<DemoTable>& DemoTables();
// The table of that name (nullptr when the demo has none).
const DemoTable* FindDemoTable(const std::string& name);
// Dictionary entries of names that no stored table carries: the fields the
// statistics result table builds from "Radio", "ChgNum" and "ChgRadio".
const std::vector<DemoField>& DemoExtraDictionary();

// The directory of a place relative to the installation ("" for Current).
std::string DemoPlaceDirectory(DemoPlace place);

// Field numbers of the contract tables (SALECNTC, SALEWORK, SALETEMP and the
// purchase pair), fixed by the contract form, print-out and registration.
namespace ContractField {
constexpr uint16_t Number = 1, SignDate = 2, SignStyle = 3, Staff = 4, ClientCode = 5,
                   ClientName = 6, ClientZone = 7, ClientClass = 8, ClientGrade = 9, Signer = 10,
                   Total = 11, GoodsCode = 12, GoodsName = 13, GoodsSpec = 14, Price = 15,
                   Quantity = 16, Amount = 17, Freight = 18, DeliveryDate = 19, DeliveryPlace = 20,
                   DeliveryWay = 21, PaymentWay = 22, PaymentTime = 23, Quality = 24,
                   DoneQuantity = 25, DoneAmount = 26, Note = 27;
constexpr uint16_t LineTableFields = 27;
}  // namespace ContractField

}  // namespace qh
