// The suite's other business tables, which this subsystem only names in
// its catalog: sales and purchase records, stock, goods received and
// issued, shortages, damaged goods, market notes and the document store.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "demo/DemoData.h"
#include "demo/DemoLayout.h"
#include "demo/DemoRandom.h"
#include "demo/DemoTableWriter.h"

namespace qh {

namespace {

// The generator starts from this fixed seed and is passed by reference through every writer, so
// one stream of draws feeds all the tables. A draw that is added, removed or moved changes
// everything drawn after it, in later tables too. Dates are counted back from today and therefore
// shift with the day of the run.
constexpr uint64_t kSuiteSeed = 0x5355'4954'4531ull;

// A bill number: two letters, the date and a sequence within the day.
std::string BillNumber(const char* prefix, EngineDate date, int sequence) {
  int year = 0, month = 0, day = 0;
  DemoDateParts(date, &year, &month, &day);
  // The number takes 12 characters: sequence 2 on 5 March 1998 with prefix XD gives XD1998030502.
  // The remainders keep each part to its width. Sequence 100 would print as 00, so a table may
  // hold at most 99 bills for one day; the largest caller here writes 60 in all.
  char number[24];
  std::snprintf(number, sizeof number, "%s%04d%02d%02d%02d", prefix, year % 10000, month % 100,
                day % 100, sequence % 100);
  return number;
}

// `count` dates within the last `days` days before today, oldest first.
std::vector<EngineDate> RecentDates(DemoRandom& random, EngineDate today, int count, int days) {
  std::vector<EngineDate> dates;
  // The draw starts at 1, so today itself does not occur. Two draws may give the same date, which
  // is why the bills need a sequence within the day.
  for (int i = 0; i < count; ++i) dates.push_back(today - random.Uniform(1, days));
  std::sort(dates.begin(), dates.end());
  return dates;
}

// Sequence numbers that restart on every new day.
std::vector<int> DaySequences(const std::vector<EngineDate>& dates) {
  std::vector<int> sequences;
  for (size_t i = 0; i < dates.size(); ++i) {
    // Only the neighbour before is compared, so the dates must come sorted, as RecentDates returns
    // them. Days 5, 5, 7 give the sequences 1, 2, 1.
    sequences.push_back(i > 0 && dates[i] == dates[i - 1] ? sequences.back() + 1 : 1);
  }
  return sequences;
}

int SmallQuantity(DemoRandom& random, const DemoGoods& goods) {
  // A quarter of a normal order, rounded down. A draw of 3 would give 0, so the result is raised
  // to 1 and no bill has an empty quantity.
  return std::max(1, random.Uniform(goods.minQuantity, goods.maxQuantity) / 4);
}

// The class part of the goods code decides the place: 02 and 05 lie in the open yard, 04 in the
// chemicals store, 01 in the first store. Every other class falls to the second store, so a new
// class needs no entry here unless it belongs elsewhere.
const char* Storehouse(const DemoGoods& goods) {
  std::string goodsClass(goods.code, 2);
  if (goodsClass == "02" || goodsClass == "05") return "露天货场";
  if (goodsClass == "04") return "化工品库";
  return goodsClass == "01" ? "一号库" : "二号库";
}

ErrorCode WriteSales(const std::string& root, DemoRandom& random, EngineDate today) {
  std::vector<EngineDate> dates = RecentDates(random, today, 60, 90);
  std::vector<int> sequences = DaySequences(dates);
  // The result of FindDemoTable is dereferenced at once, so the name has to be one that the layout
  // knows. The same holds for the other writers.
  DemoTableWriter writer(root, *FindDemoTable("GOODSALE"));
  for (size_t i = 0; i < dates.size(); ++i) {
    const DemoGoods& goods = random.Pick(DemoGoodsList());
    int quantity = SmallQuantity(random, goods);
    writer.Text(1, BillNumber("XD", dates[i], sequences[i]));
    writer.Date(2, dates[i]);
    writer.Text(3, goods.code);
    writer.Text(4, goods.name);
    writer.Number(5, goods.salePrice);
    writer.Number(6, quantity);
    // The amount is computed from the same price and quantity as fields 5 and 6, so the three
    // agree in every record.
    writer.Number(7, goods.salePrice * quantity);
    writer.Text(8, random.Pick(DemoClients()).code);
    // Picks among the first eight staff entries, so the list must keep at least eight; the index
    // is not checked here.
    writer.Text(9, DemoStaffList()[static_cast<size_t>(random.Uniform(0, 7))].code);
    writer.Insert();
  }
  return writer.Close();
}

// Purchases and, two days later each, the goods-received note.
ErrorCode WritePurchases(const std::string& root, DemoRandom& random, EngineDate today) {
  // Counting back from two days ago leaves room for the receipt. The latest possible purchase is
  // three days before today, and its goods-received note is then dated yesterday, not in the
  // future.
  std::vector<EngineDate> dates = RecentDates(random, today - 2, 40, 120);
  std::vector<int> sequences = DaySequences(dates);
  DemoTableWriter purchases(root, *FindDemoTable("INCOGOOD"));
  DemoTableWriter received(root, *FindDemoTable("INCOSTOR"));
  for (size_t i = 0; i < dates.size(); ++i) {
    const DemoGoods& goods = random.Pick(DemoGoodsList());
    // Purchases use the full quantity range of the goods, unlike sales and issues, which take a
    // quarter of it.
    int quantity = random.Uniform(goods.minQuantity, goods.maxQuantity);
    purchases.Text(1, BillNumber("JD", dates[i], sequences[i]));
    purchases.Date(2, dates[i]);
    purchases.Text(3, goods.code);
    purchases.Text(4, goods.name);
    purchases.Number(5, goods.buyPrice);
    purchases.Number(6, quantity);
    purchases.Number(7, goods.buyPrice * quantity);
    purchases.Text(8, goods.maker);
    purchases.Text(9, random.Chance(50) ? "0101" : "0201");
    purchases.Insert();

    // Moving every date by the same two days keeps bills of one day together, so the purchase's
    // sequence number is also unique among the receipts of the new day.
    received.Text(1, BillNumber("RK", dates[i] + 2, sequences[i]));
    received.Date(2, dates[i] + 2);
    received.Text(3, goods.code);
    received.Number(4, quantity);
    received.Text(5, Storehouse(goods));
    received.Text(6, random.Chance(50) ? "吴军" : "周敏");
    received.Insert();
  }
  ErrorCode error = purchases.Close();
  // If the purchases failed, their error is returned and the receipts are closed by the
  // destructor, without their own result being reported.
  return error ? error : received.Close();
}

ErrorCode WriteIssues(const std::string& root, DemoRandom& random, EngineDate today) {
  // Issues are drawn independently of the sales, so an issue note does not belong to a particular
  // sale.
  std::vector<EngineDate> dates = RecentDates(random, today, 50, 90);
  std::vector<int> sequences = DaySequences(dates);
  DemoTableWriter writer(root, *FindDemoTable("OUPTSTOR"));
  for (size_t i = 0; i < dates.size(); ++i) {
    const DemoGoods& goods = random.Pick(DemoGoodsList());
    writer.Text(1, BillNumber("CK", dates[i], sequences[i]));
    writer.Date(2, dates[i]);
    writer.Text(3, goods.code);
    writer.Number(4, SmallQuantity(random, goods));
    writer.Text(5, random.Pick(DemoClients()).code);
    writer.Text(6, random.Chance(50) ? "吴军" : "周敏");
    writer.Insert();
  }
  return writer.Close();
}

// Stock of every goods, counted at the end of last month; goods that ran
// short are noted as shortages.
ErrorCode WriteStock(const std::string& root, DemoRandom& random, EngineDate today) {
  int year = 0, month = 0, day = 0;
  DemoDateParts(today, &year, &month, &day);
  // Taking the day of the month off today gives the last day of the month before: 15 March less 15
  // days is the end of February.
  EngineDate counted = today - day;
  DemoTableWriter stock(root, *FindDemoTable("STORE"));
  DemoTableWriter shortages(root, *FindDemoTable("LACKGOOD"));
  for (const DemoGoods& goods : DemoGoodsList()) {
    // About 15 in 100 goods get a low stock, the rest at least twice the minimum quantity. With a
    // minimum of 10 and a maximum of 50, the low ones hold 0 to 10 and the others 20 to 100.
    int quantity = random.Chance(15) ? random.Uniform(0, goods.minQuantity)
                                     : random.Uniform(goods.minQuantity * 2, goods.maxQuantity * 2);
    stock.Text(1, goods.code);
    stock.Text(2, goods.name);
    stock.Number(3, quantity);
    stock.Number(4, goods.buyPrice * quantity);
    stock.Text(5, Storehouse(goods));
    stock.Date(6, counted);
    stock.Insert();
    // The limit is the lower end of the normal range, so a stock of exactly twice the minimum is
    // no shortage. With a minimum of 10, a stock of 7 is noted as 13 missing.
    if (quantity < goods.minQuantity * 2) {
      shortages.Text(1, goods.code);
      shortages.Text(2, goods.name);
      shortages.Number(3, goods.minQuantity * 2 - quantity);
      shortages.Date(4, today - random.Uniform(1, 20));
      shortages.Text(5, random.Pick(DemoClients()).code);
      shortages.Insert();
    }
  }
  ErrorCode error = stock.Close();
  return error ? error : shortages.Close();
}

ErrorCode WriteLosses(const std::string& root, DemoRandom& random, EngineDate today) {
  const std::vector<std::string> styles = {"破损", "霉变", "丢失", "过期失效", "质量不合格"};
  std::vector<EngineDate> dates = RecentDates(random, today, 6, 180);
  std::vector<int> sequences = DaySequences(dates);
  DemoTableWriter writer(root, *FindDemoTable("LOSTSTOR"));
  for (size_t i = 0; i < dates.size(); ++i) {
    const DemoGoods& goods = random.Pick(DemoGoodsList());
    // A fifth of the minimum quantity, rounded down but at least 1, so that a minimum of 3 still
    // gives a loss of one piece.
    int quantity = std::max(1, goods.minQuantity / 5);
    writer.Text(1, BillNumber("SH", dates[i], sequences[i]));
    writer.Date(2, dates[i]);
    writer.Text(3, goods.code);
    writer.Number(4, quantity);
    writer.Text(5, random.Pick(styles));
    // Losses are valued at the buying price, as the stock is.
    writer.Number(6, goods.buyPrice * quantity);
    writer.Insert();
  }
  return writer.Close();
}

ErrorCode WriteMarket(const std::string& root, DemoRandom& random, EngineDate today) {
  const std::vector<std::string> flags = {"畅销", "平销", "滞销", "新品"};
  const std::vector<std::string> notes = {"货源充足价格平稳", "需求旺盛价格上扬",
                                          "竞争激烈价格下滑", "新品上市反映良好",
                                          "库存积压需要促销"};
  DemoTableWriter writer(root, *FindDemoTable("MARKET"));
  int n = 0;
  for (const DemoGoods& goods : DemoGoodsList()) {
    // The counter rises for skipped goods too, so the first, third, fifth and so on get a market
    // note.
    if (n++ % 2 != 0) continue;
    writer.Text(1, goods.code);
    writer.Date(2, today - random.Uniform(1, 60));
    writer.Text(3, std::string(random.Pick(DemoCities()).name) + "商业区");
    // The whole percentage from 95 to 115 makes the product a price in hundredths, which is
    // rounded before the division. A price of 12.50 at 103 gives 1287.5, then 1288, then 12.88.
    writer.Number(4, std::round(goods.salePrice * random.Uniform(95, 115)) / 100.0);
    writer.Text(5, random.Pick(flags));
    writer.Text(6, random.Pick(notes));
    writer.Insert();
  }
  return writer.Close();
}

ErrorCode WriteDocuments(const std::string& root, DemoRandom& random, EngineDate today) {
  struct Document {
    const char* title;
    const char* documentClass;
  };
  // The titles are paired by position with the sorted filing dates, so the first entry becomes the
  // oldest document. The number of dates is taken from this array, and a new entry needs no other
  // change.
  const Document documents[] = {
      {"关于加强经济合同管理的通知", "公文"}, {"年度商品购销合同汇总", "合同"},
      {"与鞍山钢铁公司供货协议", "合同"},     {"上年度财务决算报表", "报表"},
      {"关于调整部分商品价格的函", "函件"},   {"空调器安装使用说明", "技术资料"},
      {"增值税专用发票存根", "票据"},         {"商品质量投诉处理记录", "函件"},
      {"全国五金交电订货会资料", "技术资料"}, {"季度销售统计报表", "报表"},
  };
  const std::vector<std::string> keepers = {"徐静", "周敏", "孙立新"};
  const std::vector<std::string> places = {"档案室一号柜", "档案室二号柜", "财务部保险柜",
                                           "经理办公室"};
  // Filed over the last five months, oldest first; the number carries the
  // year of filing and counts within it.
  std::vector<EngineDate> filed =
      RecentDates(random, today, static_cast<int>(std::size(documents)), 150);
  DemoTableWriter writer(root, *FindDemoTable("DOCUMENT"));
  int lastYear = 0, number = 0;
  for (size_t i = 0; i < filed.size(); ++i) {
    int year = 0, month = 0, day = 0;
    DemoDateParts(filed[i], &year, &month, &day);
    // The starting year 0 matches no filing year, so the first document gets 1. Filings in
    // December, December and January are numbered 001, 002 and 001.
    number = year == lastYear ? number + 1 : 1;
    lastYear = year;
    char code[16];
    std::snprintf(code, sizeof code, "WJ%04d-%03d", year % 10000, number % 1000);
    writer.Text(1, code);
    writer.Text(2, documents[i].title);
    writer.Text(3, documents[i].documentClass);
    writer.Date(4, filed[i]);
    writer.Text(5, random.Pick(keepers));
    writer.Text(6, random.Pick(places));
    writer.Insert();
  }
  return writer.Close();
}

}  // namespace

// Runs the writers in a fixed order, which the shared generator makes part of the result. All of
// them need the same signature to stand in one list. The first error ends the run, and the tables
// written before it stay in place.
ErrorCode WriteDemoSuiteTables(const std::string& root, EngineDate today) {
  DemoRandom random(kSuiteSeed);
  for (auto write : {WriteSales, WritePurchases, WriteIssues, WriteStock, WriteLosses, WriteMarket,
                     WriteDocuments}) {
    if (ErrorCode error = write(root, random, today)) return error;
  }
  return 0;
}

}  // namespace qh
