// The sales and purchase contracts of the demo: contracts signed over the
// two years before today, the older ones in force with their deliveries
// partly or fully registered, the most recent ones not yet in force.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/DemoData.h"
#include "demo/DemoLayout.h"
#include "demo/DemoRandom.h"
#include "demo/DemoTableWriter.h"

namespace qh {

namespace {

// Fills the contract tables of the sales and the purchase side with generated records. WriteSide
// plans dates and sizes, numbers the plans in date order, then draws a customer, staff and goods
// lines for each plan and writes one record per line plus one header record to a list. Contracts
// in force go to the work pair of tables, the rest to the other pair. One generator per side feeds
// every draw, so adding, removing or reordering a draw changes the data drawn after it.
constexpr uint64_t kSalesSeed = 0x5341'4C45'434E'5443ull;
constexpr uint64_t kPurchaseSeed = 0x5355'504C'434E'5443ull;
constexpr int kMaxLinesPerContract = 6;
// Used for sales when no line count is asked for: 32 and 8 make the 40 contracts of the ordinary
// demo.
constexpr int kOrdinaryInForce = 32;
constexpr int kOrdinaryNotInForce = 8;
constexpr int kDaysBack = 730;

// What is settled about a contract before its customer and goods are drawn; number stays empty
// until NumberContracts has sorted the plans.
struct ContractPlan {
  EngineDate date = 0;
  bool inForce = false;
  int lines = 0;
  int order = 0;  // drawing order, keeps sorting stable
  std::string number;
};

struct Line {
  const DemoGoods* goods = nullptr;
  double price = 0;
  double quantity = 0;
  double amount = 0;
  double freight = 0;
  EngineDate delivery = 0;
  std::string place;
  std::string way;
  std::string paymentWay;
  std::string paymentTime;
  std::string quality;
  double done = 0;
  std::string note;
};

// Contracts of `count` lines in total (or `contracts` contracts of random
// size when count is 0), dated from `newest` back to `oldest` days.
void PlanGroup(DemoRandom& random, EngineDate today, bool inForce, int contracts, int lineCount,
               int newest, int oldest, std::vector<ContractPlan>& plans) {
  int linesLeft = lineCount;
  // With a line count the loop runs until the lines are used up, else until the contracts are. For
  // 8 lines, draws of 5 and 6 give contracts of 5 and 3 lines, the last one cut to keep the total
  // exact.
  for (int i = 0; lineCount > 0 ? linesLeft > 0 : i < contracts; ++i) {
    ContractPlan plan;
    plan.inForce = inForce;
    plan.date = today - random.Uniform(newest, oldest);
    plan.lines = random.Uniform(1, kMaxLinesPerContract);
    if (lineCount > 0) {
      plan.lines = std::min(plan.lines, linesLeft);
      linesLeft -= plan.lines;
    }
    plan.order = static_cast<int>(plans.size());
    plans.push_back(plan);
  }
}

// Numbers: prefix, signing date and a sequence within the day, so that
// both lists come out in number order as they are written.
void NumberContracts(const std::string& prefix, std::vector<ContractPlan>& plans) {
  // std::sort is not stable; the drawing order breaks ties between equal dates, so the same plans
  // end in the same sequence.
  std::sort(plans.begin(), plans.end(), [](const ContractPlan& a, const ContractPlan& b) {
    return a.date != b.date ? a.date < b.date : a.order < b.order;
  });
  // The busiest day sets one width for all numbers: as text, 100 would sort before 99, but 099
  // sorts before 100.
  int mostPerDay = 0;
  for (size_t i = 0, run = 0; i < plans.size(); ++i) {
    run = i > 0 && plans[i].date == plans[i - 1].date ? run + 1 : 1;
    mostPerDay = std::max(mostPerDay, static_cast<int>(run));
  }
  int digits = std::max(2, static_cast<int>(std::to_string(mostPerDay).size()));
  int sequence = 0;
  for (size_t i = 0; i < plans.size(); ++i) {
    sequence = i > 0 && plans[i].date == plans[i - 1].date ? sequence + 1 : 1;
    int year = 0, month = 0, day = 0;
    DemoDateParts(plans[i].date, &year, &month, &day);
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d-", year % 10000, month % 100, day % 100);
    std::string count = std::to_string(sequence);
    // No sequence has more digits than the width, so the subtraction cannot wrap. The seventh
    // sales contract of a day ends in -07 and takes 13 of the 16 characters of the number field.
    plans[i].number =
        prefix + date + std::string(static_cast<size_t>(digits) - count.size(), '0') + count;
  }
}

// Rounds down to a lot that follows the goods' largest quantity. For a maximum of 1000 or more,
// 1234 becomes 1200, and 57 becomes 0 and is raised to 100; from 100 on the lot is 10, below that
// the draw is kept.
double LineQuantity(DemoRandom& random, const DemoGoods& goods) {
  int quantity = random.Uniform(goods.minQuantity, goods.maxQuantity);
  if (goods.maxQuantity >= 1000) return std::max(100, quantity / 100 * 100);
  if (goods.maxQuantity >= 100) return std::max(10, quantity / 10 * 10);
  return quantity;
}

// What has been delivered of a line in force: most of the old lines in
// full, the younger ones in part, the newest not yet.
double DoneQuantity(DemoRandom& random, const Line& line, EngineDate signed_, EngineDate today) {
  // Only a line due at least 10 days ago can be complete. The others get a share rounded down: 45
  // percent of 50 gives 22.
  if (line.delivery <= today - 10) {
    if (random.Chance(85)) return line.quantity;
    return std::floor(line.quantity * random.Uniform(30, 90) / 100.0);
  }
  if (today - signed_ > 20 && random.Chance(60)) {
    return std::floor(line.quantity * random.Uniform(10, 60) / 100.0);
  }
  return 0;
}

// Returns up to plan.lines lines, each for a different goods of the classes the customer buys. The
// goods pointers refer into DemoGoodsList() and are not owned.
std::vector<Line> MakeLines(DemoRandom& random, const ContractPlan& plan, const DemoClient& client,
                            EngineDate today) {
  static const std::vector<std::string> paymentTimes = {"提货前付清", "货到付款",   "货到10天内",
                                                        "货到30天内", "签约时预付", "每月25日结算",
                                                        "分期付款"};
  static const std::vector<std::string> qualities = {"按国家标准", "按部颁标准", "按企业标准",
                                                     "按样品验收"};
  static const std::vector<std::string> notes = {
      "", "", "", "", "", "分批交货", "含包装费", "质量保证一年", "需方自备车辆"};
  static const std::vector<std::string> doorWays = {"送货上门", "公路运输", "代办托运"};

  std::vector<const DemoGoods*> candidates;
  for (const DemoGoods& goods : DemoGoodsList()) {
    std::string goodsClass(goods.code, 2);
    // Classes are stored without separators: "010305" is read as 01, 03 and 05. A class listed
    // twice would add its goods twice and undo the at-most-once rule below.
    for (size_t i = 0; i + 1 < client.goodsClasses.size(); i += 2) {
      if (client.goodsClasses.compare(i, 2, goodsClass) == 0) candidates.push_back(&goods);
    }
  }
  const DemoCity& city = DemoCities()[static_cast<size_t>(client.city)];
  std::vector<Line> lines;
  // Caps the plan at the matching goods: 6 planned lines with 4 candidates give 4.
  int count = std::min(plan.lines, static_cast<int>(candidates.size()));
  for (int i = 0; i < count; ++i) {
    // A partial shuffle: every goods appears at most once in a contract.
    std::swap(candidates[static_cast<size_t>(i)],
              candidates[static_cast<size_t>(
                  random.Uniform(i, static_cast<int>(candidates.size()) - 1))]);
    Line line;
    line.goods = candidates[static_cast<size_t>(i)];
    line.price = DemoRoundCents(line.goods->salePrice * random.Uniform(95, 103) / 100.0);
    line.quantity = LineQuantity(random, *line.goods);
    line.amount = line.price * line.quantity;
    // Freight is 0.5 to 2 percent of the amount, rounded to a whole number: 10000 with a draw of
    // 12 gives 120.
    line.freight = random.Chance(25) ? std::round(line.amount * random.Uniform(5, 20) / 1000.0) : 0;
    line.delivery = plan.date + random.Uniform(7, 90);
    // Place and way are chosen together so that they agree: pick-up by the customer, for instance,
    // goes only with the supplier's warehouse.
    int where = random.Uniform(0, 9);
    if (where < 3) {
      line.place = "供方仓库";
      line.way = "自提";
    } else if (where < 6) {
      line.place = "需方仓库";
      line.way = random.Pick(doorWays);
    } else if (where < 9) {
      line.place = std::string(city.name) + "火车站";
      line.way = "铁路运输";
    } else {
      line.place = "需方码头";
      line.way = "水路运输";
    }
    line.paymentWay = random.Pick(DemoPaymentWays()).code;
    line.paymentTime = random.Pick(paymentTimes);
    line.quality = random.Pick(qualities);
    // Reads the quantity and delivery date set above, so it must follow them. A contract not in
    // force uses no draw here.
    line.done = plan.inForce ? DoneQuantity(random, line, plan.date, today) : 0;
    line.note = random.Pick(notes);
    lines.push_back(line);
  }
  return lines;
}

// Values repeated in every record of one contract. plan and client are borrowed and must outlive
// the header.
struct Header {
  const ContractPlan* plan;
  const DemoClient* client;
  std::string method;
  std::string staff;
  std::string signer;
  double total;
};

// Serves line tables and lists alike because both begin with the same header fields; the caller
// inserts the record.
void PutHeader(DemoTableWriter& writer, const Header& header) {
  namespace F = ContractField;
  const DemoCity& city = DemoCities()[static_cast<size_t>(header.client->city)];
  writer.Text(F::Number, header.plan->number);
  writer.Date(F::SignDate, header.plan->date);
  writer.Text(F::SignStyle, header.method);
  writer.Text(F::Staff, header.staff);
  writer.Text(F::ClientCode, header.client->code);
  writer.Text(F::ClientName, header.client->name);
  writer.Text(F::ClientZone, city.zone);
  writer.Text(F::ClientClass, header.client->clientClass);
  writer.Text(F::ClientGrade, header.client->grade);
  writer.Text(F::Signer, header.signer);
  writer.Number(F::Total, header.total);
}

void PutLine(DemoTableWriter& writer, const Line& line) {
  namespace F = ContractField;
  writer.Text(F::GoodsCode, line.goods->code);
  writer.Text(F::GoodsName, line.goods->name);
  writer.Text(F::GoodsSpec, line.goods->spec);
  writer.Number(F::Price, line.price);
  writer.Number(F::Quantity, line.quantity);
  writer.Number(F::Amount, line.amount);
  writer.Number(F::Freight, line.freight);
  writer.Date(F::DeliveryDate, line.delivery);
  writer.Text(F::DeliveryPlace, line.place);
  writer.Text(F::DeliveryWay, line.way);
  writer.Text(F::PaymentWay, line.paymentWay);
  writer.Text(F::PaymentTime, line.paymentTime);
  writer.Text(F::Quality, line.quality);
  writer.Number(F::DoneQuantity, line.done);
  // The value of the delivered part, without freight: 40 pieces at 12.5 give 500.
  writer.Number(F::DoneAmount, line.price * line.done);
  writer.Text(F::Note, line.note);
}

// Each table name must be listed in DemoTables(), because WriteSide dereferences what
// FindDemoTable returns.
struct ContractSide {
  const char* prefix;
  const char* contractTable;  // not yet in force, one record per line
  const char* listTable;
  const char* workTable;  // in force, one record per line
  const char* workListTable;
  uint64_t seed;
};

ErrorCode WriteSide(const std::string& root, const ContractSide& side, EngineDate today,
                    int inForceContracts, int notInForceContracts, int lines) {
  DemoRandom random(side.seed);
  std::vector<ContractPlan> plans;
  PlanGroup(random, today, true, inForceContracts, lines, 10, kDaysBack, plans);
  // A tenth of the lines, rounded: 124 gives 12 and 125 gives 13. The least is 1, since a 0 would
  // make PlanGroup count contracts instead of lines.
  PlanGroup(random, today, false, notInForceContracts,
            lines > 0 ? std::max(1, (lines + 5) / 10) : 0, 0, 45, plans);
  NumberContracts(side.prefix, plans);

  std::vector<std::string> salesStaff;
  for (const DemoStaff& staff : DemoStaffList()) {
    if (staff.sales) salesStaff.push_back(staff.code);
  }

  DemoTableWriter contractLines(root, *FindDemoTable(side.contractTable));
  DemoTableWriter contractList(root, *FindDemoTable(side.listTable));
  DemoTableWriter workLines(root, *FindDemoTable(side.workTable));
  DemoTableWriter workList(root, *FindDemoTable(side.workListTable));
  for (const ContractPlan& plan : plans) {
    const DemoClient& client = random.Pick(DemoClients());
    // Braces evaluate their initialisers from left to right, which fixes the order of the draws
    // for method, staff and signer.
    Header header{&plan,
                  &client,
                  random.Pick(DemoSigningMethods()).code,
                  random.Pick(salesStaff),
                  random.Chance(70) ? client.linkman : DemoPersonName(random),
                  0};
    std::vector<Line> contract = MakeLines(random, plan, client, today);
    // Must be complete before the first PutHeader, as each line record carries the whole
    // contract's total: 1000 with 10 freight and 500 with none make 1510.
    for (const Line& line : contract) header.total += line.amount + line.freight;

    DemoTableWriter& lineTable = plan.inForce ? workLines : contractLines;
    for (const Line& line : contract) {
      PutHeader(lineTable, header);
      PutLine(lineTable, line);
      lineTable.Insert();
    }
    DemoTableWriter& listTable = plan.inForce ? workList : contractList;
    PutHeader(listTable, header);
    listTable.Insert();
  }
  for (DemoTableWriter* writer : {&contractLines, &contractList, &workLines, &workList}) {
    if (ErrorCode error = writer->Close()) return error;
  }
  return 0;
}

}  // namespace

ErrorCode WriteDemoContractTables(const std::string& root, EngineDate today, int lines) {
  const ContractSide sales{"XS", "SALECNTC", "SALENAME", "SALEWORK", "SALEWNAM", kSalesSeed};
  const ContractSide purchase{"JH", "SUPLCNTC", "SUPLNAME", "SUPLWORK", "SUPLWNAM", kPurchaseSeed};
  if (ErrorCode error =
          WriteSide(root, sales, today, kOrdinaryInForce, kOrdinaryNotInForce, lines)) {
    return error;
  }
  // The purchase side does not follow the requested size: a line count of 0 makes PlanGroup go by
  // the 4 and 2 contracts.
  if (ErrorCode error = WriteSide(root, purchase, today, 4, 2, 0)) return error;
  // The scratch table of the contract editor, empty until a contract is edited.
  DemoTableWriter scratch(root, *FindDemoTable("SALETEMP"));
  return scratch.Close();
}

}  // namespace qh
