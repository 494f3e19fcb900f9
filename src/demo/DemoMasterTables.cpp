// The code tables and the shared master tables of the demo: goods,
// customers, staff, the own organisation, exchange rates, business cards
// and the manager's diary.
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

// Each of the four writers that use random values starts its own DemoRandom from its own constant
// here, so an extra draw in one table does not shift the values of the other three.
constexpr uint64_t kGoodsSeed = 0x474F'4F44'5331ull;
constexpr uint64_t kStaffSeed = 0x5354'4146'4631ull;
constexpr uint64_t kCardSeed = 0x4341'5244'5331ull;
constexpr uint64_t kDiarySeed = 0x4449'4152'5931ull;

// Takes year, month, day, the order in which the callers here think of a date, while DateEncode
// wants month, day, year. Keep the swap in this one place.
EngineDate Encode(int year, int month, int day) {
  EngineDate date = kBlankDate;
  if (DateEncode(static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year),
                 &date) != 0) {
    // A date that DateEncode rejects becomes the blank date, and whatever the call may have left
    // in the local variable is dropped.
    return kBlankDate;
  }
  return date;
}

// 0 Monday ... 6 Sunday.
int Weekday(EngineDate date) {
  int year = 0, month = 0, day = 0;
  DemoDateParts(date, &year, &month, &day);
  // One offset per month, indexed by month - 1, so the month must be 1 to 12. January and February
  // count as part of the previous year, which puts the leap day at the end of the counted year.
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  // The sum counts from 0 for Sunday, and the last step turns that into 0 for Monday. For 1
  // January 2000 the year is 1999, so 1999 + 499 - 19 + 4 + 0 + 1 = 2484, remainder 6, and (6 + 6)
  // % 7 = 5, a Saturday.
  int sunday0 = (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
  return (sunday0 + 6) % 7;
}

// Writes one row per entry, code in field 1 and note in field 2. The table name must be one that
// DemoTables lists, because the pointer from FindDemoTable is dereferenced at once. The other
// writers here rely on the same rule, and like this one they report the status that Close returns.
ErrorCode WriteCodes(const std::string& root, const char* table,
                     const std::vector<DemoCode>& codes) {
  DemoTableWriter writer(root, *FindDemoTable(table));
  for (const DemoCode& code : codes) {
    writer.Text(1, code.code);
    writer.Text(2, code.note);
    writer.Insert();
  }
  return writer.Close();
}

ErrorCode WritePlaces(const std::string& root) {
  DemoTableWriter writer(root, *FindDemoTable("NATIXZQH"));
  for (const DemoCity& city : DemoCities()) {
    writer.Text(1, city.name);
    writer.Text(2, city.zone);
    writer.Text(3, city.areaCode);
    writer.Text(4, city.province);
    // The postcode field gets the city's prefix with two zeros added, so a prefix of 1000 would be
    // stored as 100000.
    writer.Text(5, std::string(city.postPrefix) + "00");
    writer.Insert();
  }
  return writer.Close();
}

// Has its own writer because its rows carry a number of days between code and note, which the
// two-field WriteCodes cannot fill.
ErrorCode WriteCreditTerms(const std::string& root) {
  struct Term {
    const char* code;
    int16_t days;
    const char* note;
  };
  // The days do not identify a term: the monthly settlement and the 30-day term both have 30 and
  // differ only in code and note. Cash has 0.
  const Term terms[] = {{"现款", 0, "现款现货"},
                        {"月结", 30, "每月末结算一次"},
                        {"30天", 30, "发货后30天内付款"},
                        {"60天", 60, "发货后60天内付款"},
                        {"90天", 90, "发货后90天内付款"}};
  DemoTableWriter writer(root, *FindDemoTable("CLITRMCL"));
  for (const Term& term : terms) {
    writer.Text(1, term.code);
    writer.Short(2, term.days);
    writer.Text(3, term.note);
    writer.Insert();
  }
  return writer.Close();
}

// This list and the four after it are built during program start-up, so WriteDemoCodeTables must
// not be called from the initialiser of a global in another source file.
const std::vector<DemoCode> kClientClasses = {
    {"批发商", "从事商品批发"},   {"零售商", "商场商店"},       {"代理商", "代理销售"},
    {"厂矿企业", "生产建设单位"}, {"机关团体", "机关事业团体"}, {"个体户", "个体工商户"}};
const std::vector<DemoCode> kTrades = {{"商业", "商业企业"},        {"物资", "物资供销企业"},
                                       {"工业", "工业企业"},        {"建筑业", "建筑安装企业"},
                                       {"外贸", "外贸企业"},        {"交通运输", "交通运输企业"},
                                       {"机关事业", "机关事业单位"}};
const std::vector<DemoCode> kLossStyles = {{"破损", "运输装卸中破损"},
                                           {"霉变", "受潮霉变"},
                                           {"丢失", "短少丢失"},
                                           {"过期失效", "超过保质期"},
                                           {"质量不合格", "检验不合格"}};
// WriteGoods marks goods with the first four of these codes and never with the last. Renaming a
// code here means changing its list of flags too, or goods would carry a flag this table does not
// hold.
const std::vector<DemoCode> kMarketFlags = {{"畅销", "供不应求"},
                                            {"平销", "供求平衡"},
                                            {"滞销", "供过于求"},
                                            {"新品", "新上市商品"},
                                            {"淘汰", "停止经营"}};
const std::vector<DemoCode> kDocumentClasses = {{"合同", "经济合同"}, {"公文", "上级来文"},
                                                {"函件", "往来函件"}, {"报表", "统计报表"},
                                                {"票据", "各类票据"}, {"技术资料", "产品技术资料"}};

// Goods data is copied from DemoGoodsList; only the market flag and the note are drawn. Both draws
// are made for each row, flag first, so inserting goods in the middle of the list changes the
// flags and notes of those that follow.
ErrorCode WriteGoods(const std::string& root) {
  DemoRandom random(kGoodsSeed);
  // Repeated entries serve as weights: the empty note fills three of the seven places, and in the
  // flags below the first two values fill two of six places each.
  const std::vector<std::string> notes = {"",         "",         "",          "国优产品",
                                          "部优产品", "省优产品", "出口转内销"};
  const std::vector<std::string> flags = {"畅销", "畅销", "平销", "平销", "滞销", "新品"};
  DemoTableWriter writer(root, *FindDemoTable("GOODS"));
  for (const DemoGoods& goods : DemoGoodsList()) {
    writer.Text(1, goods.code);
    writer.Text(2, goods.name);
    writer.Text(3, goods.spec);
    writer.Text(4, goods.goodsClass);
    writer.Text(5, goods.origin);
    writer.Text(6, goods.maker);
    writer.Number(7, goods.buyPrice);
    writer.Number(8, goods.salePrice);
    writer.Text(9, goods.unit);
    // Field 10 is derived rather than copied: a minQuantity of 50 is stored as 100.
    writer.Number(10, goods.minQuantity * 2);
    writer.Text(11, random.Pick(flags));
    writer.Text(12, random.Pick(notes));
    writer.Insert();
  }
  return writer.Close();
}

ErrorCode WriteClients(const std::string& root) {
  DemoTableWriter writer(root, *FindDemoTable("CLIENT"));
  const std::vector<std::string> notes = {"", "", "老客户", "重点客户", "需预收货款"};
  int n = 0;
  for (const DemoClient& client : DemoClients()) {
    // The client holds its city as an index into DemoCities, so it must be in range, and
    // reordering that list would move customers to other cities. Zone and city name both come from
    // this one record and therefore agree.
    const DemoCity& city = DemoCities()[static_cast<size_t>(client.city)];
    writer.Text(1, client.code);
    writer.Text(2, client.name);
    writer.Text(3, city.zone);
    writer.Text(4, client.clientClass);
    writer.Text(5, client.linkman);
    writer.Text(6, client.address);
    writer.Text(7, client.telephone);
    writer.Text(8, client.fax);
    writer.Text(9, city.name);
    writer.Text(10, client.cable);
    writer.Text(11, client.bank);
    writer.Text(12, client.account);
    writer.Text(13, client.postcode);
    writer.Text(14, client.trade);
    writer.Text(15, client.grade);
    writer.Text(16, client.term);
    writer.Number(17, client.creditLimit);
    // The notes go round by row instead of by chance: rows 1 and 2 are empty, rows 3 to 5 take the
    // three texts, and row 6 starts again with an empty one.
    writer.Text(18, notes[static_cast<size_t>(n++) % notes.size()]);
    writer.Insert();
  }
  return writer.Close();
}

// The number of the resident identity card: the 15-digit number of the
// first cards, the 18-digit one with its check character from 1999 on.
std::string IdentityCardNumber(DemoRandom& random, int issuedYear, int birthYear, int month,
                               int day, bool male) {
  std::string order = DemoDigits(random, 2);
  // The last digit of the order number shows the sex, odd for a man and even for a woman. A draw
  // of 3 gives 7 or 6.
  order += static_cast<char>('0' + random.Uniform(0, 4) * 2 + (male ? 1 : 0));
  char birth[12];
  if (issuedYear < 1999) {
    std::snprintf(birth, sizeof birth, "%02d%02d%02d", birthYear % 100, month % 100, day % 100);
    // Six digits of area, six of birth date with a two-digit year, and three of order make 15,
    // with no check character.
    return "110108" + std::string(birth) + order;
  }
  std::snprintf(birth, sizeof birth, "%04d%02d%02d", birthYear % 10000, month % 100, day % 100);
  // Area, birth date with a four-digit year and order make 17 digits, one for each weight. The
  // loop below indexes the weights by position, so a part of another length would break it.
  std::string number = "110108" + std::string(birth) + order;
  static const int weights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (size_t i = 0; i < number.size(); ++i) sum += (number[i] - '0') * weights[i];
  // The remainder picks the check character from the string: a sum of 179 leaves 3 and gives 9,
  // while a remainder of 2 gives X.
  return number + "10X98765432"[sum % 11];
}

ErrorCode WriteStaff(const std::string& root, EngineDate today) {
  DemoRandom random(kStaffSeed);
  const std::vector<std::string> streets = {"海淀区学院路", "海淀区中关村", "西城区德胜门外",
                                            "朝阳区和平里", "东城区安定门内"};
  int thisYear = 0, thisMonth = 0, thisDay = 0;
  DemoDateParts(today, &thisYear, &thisMonth, &thisDay);
  DemoTableWriter writer(root, *FindDemoTable("STAFF"));
  for (const DemoStaff& staff : DemoStaffList()) {
    // Days stop at 28 so that the date exists in any month and year.
    int month = random.Uniform(1, 12), day = random.Uniform(1, 28);
    // The age counts full years: one whose birthday is still to come this
    // year was born a year earlier.
    bool birthdayToCome = month > thisMonth || (month == thisMonth && day > thisDay);
    // With today 15 June 2000 and an age of 40, a birthday on 20 August gives 1959. A birthday on
    // 15 June itself counts as reached and gives 1960.
    int birthYear = thisYear - staff.age - (birthdayToCome ? 1 : 0);
    bool male = std::string(staff.sex) == "男";
    writer.Text(1, staff.code);
    writer.Text(2, staff.name);
    writer.Text(3, staff.sex);
    writer.Date(4, Encode(birthYear, month, day));
    writer.Text(5, staff.department);
    writer.Text(6, staff.duty);
    writer.Text(7, staff.education);
    writer.Text(8, "010-62" + DemoDigits(random, 6));
    writer.Text(9, "北京市" + random.Pick(streets) + std::to_string(random.Uniform(1, 120)) + "号");
    writer.Date(10, Encode(thisYear - staff.yearsOfService, random.Uniform(1, 12), 1));
    writer.Number(11, staff.salary);
    // The current year is passed as the year of issue, so all cards of one run have the same form.
    // Birth date and sex are the values stored in fields 4 and 3, which keeps the number
    // consistent with the row.
    writer.Text(12, IdentityCardNumber(random, thisYear, birthYear, month, day, male));
    writer.Insert();
  }
  return writer.Close();
}

// Writes a single row of fixed values, with no draws and no dependence on the date.
ErrorCode WriteOrganization(const std::string& root) {
  DemoTableWriter writer(root, *FindDemoTable("ORGANIZE"));
  writer.Text(1, "京华恒通商贸有限公司");
  writer.Text(2, "京华恒通");
  writer.Text(3, "北京市海淀区学院路38号");
  writer.Text(4, "010-62345678");
  writer.Text(5, "010-62345679");
  writer.Text(6, "孙立新");
  writer.Text(7, "4512");
  writer.Text(8, "100083");
  writer.Text(9, "中国工商银行北京市海淀区支行");
  writer.Text(10, "0200-00123456789");
  writer.Text(11, "110108101234567");
  writer.Insert();
  return writer.Close();
}

// Rates of the day in yuan per 100 units of the currency.
ErrorCode WriteExchangeRates(const std::string& root, EngineDate today) {
  struct Rate {
    const char* code;
    const char* name;
    double middle;
  };
  const Rate rates[] = {
      {"ATS", "奥地利先令", 78.65}, {"AUD", "澳大利亚元", 652.10}, {"BEF", "比利时法郎", 26.84},
      {"CAD", "加拿大元", 606.70},  {"CHF", "瑞士法郎", 672.30},   {"DEM", "德国马克", 553.40},
      {"DKK", "丹麦克朗", 145.22},  {"ESP", "比塞塔", 6.55},       {"FIM", "芬兰马克", 182.10},
      {"FRF", "法国法郎", 163.90},  {"GBP", "英镑", 1352.80},      {"HKD", "港币", 107.32},
      {"IDR", "印尼盾", 0.35},      {"INR", "印度卢比", 23.15},    {"ITL", "意大利里拉", 0.56},
      {"JPY", "日元", 7.18},        {"KRW", "韩国元", 0.98},       {"MOP", "澳门元", 104.20},
      {"MYR", "林吉特", 328.40},    {"NLG", "荷兰盾", 492.60},     {"NOK", "挪威克朗", 128.70},
      {"NZD", "新西兰元", 566.30},  {"PHP", "菲律宾比索", 31.60},  {"PKR", "巴基斯坦币", 20.85},
      {"SEK", "瑞典克朗", 118.40},  {"SGD", "新加坡元", 590.40},   {"THB", "泰国铢", 32.90},
      {"TWD", "新台币", 30.25},     {"USD", "美元", 830.20},       {"XEU", "欧洲货币", 1045.60}};
  DemoTableWriter writer(root, *FindDemoTable("MONYRATE"));
  for (const Rate& rate : rates) {
    writer.Text(1, rate.code);
    writer.Text(2, rate.name);
    // The two derived rates lie 0.25 percent below and above the middle one: 830.20 gives 828.12
    // and 832.28. For very small rates the margin disappears in the rounding to cents, as with
    // 0.35, where both come out as 0.35 again.
    writer.Number(3, DemoRoundCents(rate.middle * 0.9975));
    writer.Number(4, DemoRoundCents(rate.middle * 1.0025));
    writer.Number(5, rate.middle);
    writer.Date(6, today);
    writer.Insert();
  }
  return writer.Close();
}

// A card for every customer's contact, then cards of further people met at
// the customers, until there are enough to page through in the browser.
ErrorCode WriteNameCards(const std::string& root) {
  constexpr int kCards = 48;
  DemoRandom random(kCardSeed);
  const std::vector<std::string> titles = {"经理",   "副经理",   "业务科长",
                                           "采购员", "业务主管", "供应科长"};
  const std::vector<std::string> notes = {"", "", "老客户", "订货会上结识", "年底回访"};
  const std::vector<DemoClient>& clients = DemoClients();
  DemoTableWriter writer(root, *FindDemoTable("NAMECARD"));
  for (int number = 1; number <= kCards; ++number) {
    const size_t index = static_cast<size_t>(number - 1);
    // The index wraps round, so cards beyond the number of customers start again at the first
    // customer. The client list must not be empty, since its size is the divisor, and with more
    // than 48 customers the later ones would get no card.
    const DemoClient& client = clients[index % clients.size()];
    const bool contact = index < clients.size();
    char code[8];
    // Leading zeros keep the codes in numeric order when they are compared as text: 0009 comes
    // before 0010.
    std::snprintf(code, sizeof code, "%04d", number);
    writer.Text(1, code);
    // A name is drawn only for the further people; a contact's card uses no draw here. The
    // company, address and telephone fields stay those of the customer in both cases.
    writer.Text(2, contact ? client.linkman : DemoPersonName(random));
    writer.Text(3, random.Pick(titles));
    writer.Text(4, client.name);
    writer.Text(5, client.address);
    writer.Text(6, client.telephone);
    writer.Text(7, client.fax);
    writer.Text(8, client.postcode);
    // The digits are drawn only when the chance succeeds, so the number of draws differs from card
    // to card. Otherwise the field is empty.
    writer.Text(9, random.Chance(60) ? "126-" + DemoDigits(random, 7) : "");
    writer.Text(10, random.Pick(notes));
    writer.Insert();
  }
  return writer.Close();
}

// The manager's entries for the last 60 working days before today.
ErrorCode WriteDiary(const std::string& root, EngineDate today) {
  DemoRandom random(kDiarySeed);
  const char* const weekdays[] = {"星期一", "星期二", "星期三", "星期四",
                                  "星期五", "星期六", "星期日"};
  struct Event {
    const char* event;
    const char* place;
    const char* person;
    // When set, the client's name is appended to the event text, which therefore ends in a colon,
    // and the client's contact replaces the person, which is left empty in the list.
    bool withClient;
  };
  const std::vector<Event> events = {
      {"主持召开销售工作例会", "公司会议室", "各部门经理", false},
      {"审阅上月销售统计报表", "经理办公室", "徐静", false},
      {"接待客户来访：", "公司会议室", "", true},
      {"与银行洽谈流动资金贷款", "工商银行", "信贷科", false},
      {"检查储运部仓库安全", "公司仓库", "周敏", false},
      {"签定购销合同：", "经理办公室", "", true},
      {"参加全国五金交电订货会", "国际展览中心", "王建国 陈明", false},
      {"研究下季度销售计划", "公司会议室", "王建国 陈明", false},
      {"走访重点客户：", "客户单位", "", true},
      {"处理客户质量投诉", "经理办公室", "李秀英", false},
      {"参加市商业局工作会议", "市商业局", "", false},
      {"安排商品调运", "储运部", "周敏 吴军", false},
      {"审批货款回收计划", "财务部", "徐静", false},
      {"与生产厂家商谈代理事宜", "经理办公室", "陈明", false},
  };
  const std::vector<std::string> notes = {"", "", "已落实", "待办", "需跟踪"};
  std::vector<EngineDate> days;
  // Walks back from yesterday and puts each working day at the front, so the list ends up oldest
  // first. Sixty working days are twelve weeks, so the walk covers at most 84 calendar days. Only
  // weekends are skipped; public holidays are not considered.
  for (EngineDate day = today - 1; days.size() < 60; --day) {
    if (Weekday(day) < 5) days.insert(days.begin(), day);
  }
  DemoTableWriter writer(root, *FindDemoTable("MANDAILY"));
  for (EngineDate day : days) {
    int year = 0, month = 0, dayOfMonth = 0;
    DemoDateParts(day, &year, &month, &dayOfMonth);
    // Built anew for each day because it depends on the month: the last entry is a shower from May
    // to September and light rain otherwise. From December to February light snow is added as a
    // sixth choice.
    std::vector<std::string> weather = {"晴", "晴", "多云", "阴",
                                        month >= 5 && month <= 9 ? "阵雨" : "小雨"};
    if (month == 12 || month <= 2) weather.push_back("小雪");
    const Event& event = random.Pick(events);
    // Drawn even when the event needs no client, so each day uses the same four picks and changing
    // an event's flag leaves the other days as they were.
    const DemoClient& client = random.Pick(DemoClients());
    writer.Date(1, day);
    writer.Text(2, weekdays[Weekday(day)]);
    writer.Text(3, random.Pick(weather));
    writer.Text(4, std::string(event.event) + (event.withClient ? client.name : ""));
    writer.Text(5, event.place);
    writer.Text(6, event.withClient ? client.linkman : event.person);
    writer.Text(7, random.Pick(notes));
    writer.Insert();
  }
  return writer.Close();
}

}  // namespace

ErrorCode WriteDemoCodeTables(const std::string& root) {
  const struct {
    const char* table;
    // Holds a reference, so the lists are not copied into the array.
    const std::vector<DemoCode>& codes;
  } codeTables[] = {{"NATIZONE", DemoZones()},
                    {"CLITCLAF", kClientClasses},
                    {"PROFESON", kTrades},
                    {"CNTCSTYL", DemoSigningMethods()},
                    {"GGODSWAY", DemoDeliveryWays()},
                    {"PAYMWAYS", DemoPaymentWays()},
                    {"LOSTSTYL", kLossStyles},
                    {"MARKFLAG", kMarketFlags},
                    {"DOCUCLAF", kDocumentClasses}};
  for (const auto& codeTable : codeTables) {
    // A nonzero ErrorCode ends the run at once. Tables written before it stay as they are, and the
    // later ones are not started.
    if (ErrorCode error = WriteCodes(root, codeTable.table, codeTable.codes)) return error;
  }
  if (ErrorCode error = WritePlaces(root)) return error;
  return WriteCreditTerms(root);
}

ErrorCode WriteDemoMasterTables(const std::string& root, EngineDate today) {
  // The list can hold only functions of one type, those that take just the root. A writer that
  // also needs the date has to be called separately, as the three below are.
  for (auto write : {WriteGoods, WriteClients, WriteOrganization, WriteNameCards}) {
    if (ErrorCode error = write(root)) return error;
  }
  // The same date goes to all three, so ages, rate dates and diary days refer to one and the same
  // today.
  if (ErrorCode error = WriteStaff(root, today)) return error;
  if (ErrorCode error = WriteExchangeRates(root, today)) return error;
  return WriteDiary(root, today);
}

}  // namespace qh
