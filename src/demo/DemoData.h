// The sample data of the demo installation: a trading company in
// hardware, electrical goods, household appliances, chemicals and building
// materials, with its goods, customers, staff and code tables, and the
// writers that put them and the contracts into the tables. All texts are
// GB2312. Everything is fixed or drawn from DemoRandom with fixed seeds, so
// the same today always gives the same tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "store/TableStore.h"

namespace qh {

class DemoRandom;

struct DemoGoods {
  const char* code;
  const char* name;
  const char* spec;
  const char* goodsClass;
  const char* origin;
  const char* maker;
  double buyPrice;
  double salePrice;
  const char* unit;
  int minQuantity;  // a plausible quantity of one contract line
  int maxQuantity;
};

struct DemoCity {
  const char* name;
  const char* zone;
  const char* areaCode;
  const char* province;
  const char* postPrefix;  // the first four digits of the city's postcodes
};

struct DemoClient {
  std::string code;
  std::string name;
  int city;  // index into DemoCities()
  std::string clientClass;
  std::string address;
  std::string trade;
  std::string goodsClasses;  // two-digit goods classes the customer buys
  std::string linkman;
  std::string telephone;
  std::string fax;
  std::string cable;
  std::string bank;
  std::string account;
  std::string postcode;
  std::string grade;
  std::string term;
  double creditLimit;
};

struct DemoStaff {
  const char* code;
  const char* name;
  const char* sex;
  int age;  // in years at today; the staff dates count back from today
  const char* department;
  const char* duty;
  const char* education;
  int yearsOfService;
  double salary;
  bool sales;  // signs sales contracts
};

// A code and its note, a row of a two-field code table.
struct DemoCode {
  const char* code;
  const char* note;
};

const std::vector<DemoGoods>& DemoGoodsList();
const std::vector<DemoCity>& DemoCities();
const std::vector<DemoClient>& DemoClients();
const std::vector<DemoStaff>& DemoStaffList();
const std::vector<DemoCode>& DemoZones();
const std::vector<DemoCode>& DemoSigningMethods();
const std::vector<DemoCode>& DemoDeliveryWays();
const std::vector<DemoCode>& DemoPaymentWays();

// A person's name drawn from common surnames and given names.
std::string DemoPersonName(DemoRandom& random);
// Digits drawn at random.
std::string DemoDigits(DemoRandom& random, int count);

// A price rounded to whole fen.
double DemoRoundCents(double value);

// Year, month and day of an engine date.
void DemoDateParts(EngineDate date, int* year, int* month, int* day);

// The table writers. root is the installation directory; each returns 0 or
// the first engine error.
ErrorCode WriteDemoSystemTables(const std::string& root);
ErrorCode WriteDemoCodeTables(const std::string& root);
ErrorCode WriteDemoMasterTables(const std::string& root, EngineDate today);
ErrorCode WriteDemoSuiteTables(const std::string& root, EngineDate today);
// lines 0: about 40 sales contracts; otherwise about `lines` goods lines in
// SALEWORK and a tenth of that in SALECNTC.
ErrorCode WriteDemoContractTables(const std::string& root, EngineDate today, int lines);

}  // namespace qh
