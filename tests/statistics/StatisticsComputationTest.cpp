// The statistics computation over tables the tests build: rows, amounts,
// totals, shares and changes in the result table, checked against totals
// the tests work out from their own records.
#include "statistics/StatisticsComputation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "controls/DictionaryTestSupport.h"
#include "screen/SystemErrors.h"
#include "statistics/StatisticsNumbers.h"
#include "store/TableCatalog.h"

namespace qh::test {
namespace {

// Indexes into TableCatalog, where SetUp writes the table name that belongs to each slot. The
// dictionary entries for Client and Style carry the other two slots, which ties those fields to
// their code tables.
constexpr uint16_t kWorkSlot = 32;
constexpr uint16_t kClientSlot = 1;
constexpr uint16_t kStyleSlot = 22;
constexpr const char* kResult = "RLTTABLE";

// Fields of the test's work table.
constexpr int16_t kSigner = 1, kClient = 2, kStyle = 3, kQuantity = 4, kAmount = 5, kSignDate = 6;

// One record to be written to WORK, kept afterwards as the source for Expected. An empty optional
// leaves its field blank in the table, and the model then counts 0 or takes kBlankDate.
struct Line {
  std::string signer, client, style;
  std::optional<double> quantity, amount;  // nullopt: blank
  std::optional<EngineDate> date;
};

// DateEncode takes month, day, year, so the order changes here; the tests write the year first.
EngineDate Date(int year, int month, int day) {
  EngineDate date = 0;
  DateEncode(static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year),
             &date);
  return date;
}

using Rows = std::vector<std::vector<std::string>>;

// Fixture for the whole path. WriteWork fills WORK and remembers its lines, Run computes the
// result table from it, ReadResult reads that table back as text, and Expected builds the same
// rows from the remembered lines. WriteWork has to come before Expected, or the model has nothing
// to sum.
class StatisticsComputationTest : public StartupTest {
 protected:
  // clientLookup is read while the dictionary is built, so a test that changes it must run SetUp
  // again.
  void SetUp() override {
    StartupTest::SetUp();
    std::strcpy(TableCatalog[34], "ENGCH");
    std::strcpy(TableCatalog[kWorkSlot], "WORK");
    std::strcpy(TableCatalog[kClientSlot], "CLIENT");
    std::strcpy(TableCatalog[kStyleSlot], "CNTCSTYL");
    CreateDictionary("ENGCH", {Dictionary("Signer", "", 0, "", "签定人员"),
                               Dictionary("Client", "X", kClientSlot, clientLookup, "客户名称"),
                               Dictionary("Style", "Z", kStyleSlot, "A", "签定方式"),
                               Dictionary("Quantity", "Y", 0, "", "数量"),
                               Dictionary("Amount", "A", 0, "", "金额"),
                               Dictionary("SignDate", "", 0, "", "签定时间"),
                               Dictionary("ClientCode", "", 0, "", "客户编号"),
                               Dictionary("ClientName", "", 0, "", "客户名称"),
                               Dictionary("StyleCode", "", 0, "", "签定方式"),
                               Dictionary("StyleNote", "", 0, "", "说明")});
    // The record order here decides the row order when a test groups by client. Lookup letter B
    // names the second field, ClientName, so work records hold the client's name and not its code.
    CreateKeyedTable("CLIENT", TableSpec{{"ClientCode", "ClientName"},
                                         {"A8", "A32"},
                                         {{std::string("C1"), std::string("北京启衡公司")},
                                          {std::string("C2"), std::string("上海分公司")},
                                          {std::string("C3"), std::string("天津办事处")}}});
    CreateKeyedTable("CNTCSTYL", TableSpec{{"StyleCode", "StyleNote"},
                                           {"A10", "A30"},
                                           {{std::string("传真"), std::string("")},
                                            {std::string("面签"), std::string("")},
                                            {std::string("邮寄"), std::string("")}}});
  }

  // The columns must stay in the order of the field constants from kSigner to kSignDate, because
  // records are filled by number. A failed ASSERT leaves only this helper, before lines_ is set,
  // and the calling test goes on.
  void WriteWork(const std::vector<Line>& lines) {
    const char* names[] = {"Signer", "Client", "Style", "Quantity", "Amount", "SignDate"};
    const char* types[] = {"A8", "A32", "A10", "N", "$", "D"};
    ASSERT_EQ(TableCreate("WORK", 6, names, types), 0);
    TableHandle table = 0;
    RecordHandle buffer = 0;
    ASSERT_EQ(TableOpen("WORK", &table), 0);
    ASSERT_EQ(RecordBufferOpen(table, &buffer), 0);
    for (const Line& line : lines) {
      // Blank values are skipped below, so without this clear a line would inherit the quantity,
      // amount or date of the line before it.
      RecordBufferClear(buffer);
      FieldPutText(buffer, kSigner, line.signer.c_str());
      FieldPutText(buffer, kClient, line.client.c_str());
      FieldPutText(buffer, kStyle, line.style.c_str());
      if (line.quantity) FieldPutNumber(buffer, kQuantity, *line.quantity);
      if (line.amount) FieldPutNumber(buffer, kAmount, *line.amount);
      if (line.date) FieldPutDate(buffer, kSignDate, *line.date);
      ASSERT_EQ(RecordInsert(table, buffer), 0);
    }
    RecordBufferClose(buffer);
    TableClose(table);
    lines_ = lines;
  }

  // Runs the computation over the work table and writes the result table.
  uint8_t Run(const StatisticsRequest& request, const RecordTest& counts = {}) {
    FieldCaptionList fields(kWorkSlot);
    EXPECT_EQ(fields.FieldCaptionListOpen(kWorkSlot), 0);
    // The computation works on the fixture's results: row names set before the call end up in the
    // table, and the sums can be checked after it.
    StatisticsComputation computation(request, fields, results);
    uint8_t failed = computation.Compute(fields.table, counts, {});
    // Each step runs only if the one before returned 0, so a refused computation never gets as far
    // as creating the table.
    if (!failed) failed = computation.CreateResultTable(kResult);
    if (!failed) failed = computation.WriteResultRows(kResult);
    return failed;
  }

  static Rows ReadResult() {
    Rows rows;
    TableHandle table = 0;
    RecordHandle buffer = 0;
    EXPECT_EQ(TableOpen(kResult, &table), 0);
    EXPECT_EQ(RecordBufferOpen(table, &buffer), 0);
    uint16_t fields = 0;
    FieldCount(table, &fields);
    // Any nonzero code ends the loop, an error as well as the end of the table; a read that stops
    // early shows up as missing rows.
    for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) {
      RecordGet(table, buffer);
      std::vector<std::string> row;
      for (uint16_t f = 1; f <= fields; ++f) {
        char text[64];
        FieldGetText(buffer, f, sizeof text, text);
        row.emplace_back(text);
      }
      rows.push_back(row);
    }
    RecordBufferClose(buffer);
    TableClose(table);
    return rows;
  }

  // The expected result rows of a grouping: per group value (in the order
  // given) the sums of the lines in each period, then the total row.
  Rows Expected(const std::vector<std::string>& groups, std::string Line::*by,
                const StatisticsPeriod& period, const StatisticsPeriod* compare,
                bool withQuantity = false) const {
    // Index 0 is the period asked for, index 1 the comparison period, which stays 0 when there is
    // none.
    struct Sums {
      double amount[2] = {}, quantity[2] = {};
    };
    std::map<std::string, Sums> sums;
    for (const Line& line : lines_) {
      const EngineDate date = line.date.value_or(kBlankDate);
      for (int p = 0; p < (compare ? 2 : 1); ++p) {
        if (!(p == 0 ? period : *compare).Contains(date)) continue;
        sums[line.*by].amount[p] += line.amount.value_or(0);
        sums[line.*by].quantity[p] += line.quantity.value_or(0);
      }
    }
    // The total adds up only the groups passed in, not every line. A record whose value is missing
    // from the code table therefore stays out of the total as well as the rows: 10 + 5 + 30 gives
    // 45, without the 1000.
    Sums total;
    for (const std::string& g : groups) {
      for (int p = 0; p < 2; ++p) {
        // Indexing the map creates a zero entry for a group without lines, which is how 传真 gets
        // its row of zeros.
        total.amount[p] += sums[g].amount[p];
        total.quantity[p] += sums[g].quantity[p];
      }
    }
    Rows rows;
    // Column order: the name, then for each period the quantity if wanted, the amount and the
    // share, then the changes. One content field with a comparison gives 1 + 2 * 2 + 2 = 7
    // columns; two give 1 + 2 * 3 + 4 = 11.
    auto row = [&](const std::string& name, const Sums& s, bool totalRow) {
      std::vector<std::string> r{name};
      for (int p = 0; p < (compare ? 2 : 1); ++p) {
        if (withQuantity) r.push_back(FormatAmount(s.quantity[p]));
        r.push_back(FormatAmount(s.amount[p]));
        // With a related field the share comes from the quantity, not the amount. Shares can leave
        // the range 0 to 100%: when another group nets -300, a group with 1200.5 of a total of
        // 900.5 has more than 100%.
        const double base = withQuantity ? total.quantity[p] : total.amount[p];
        const double mine = withQuantity ? s.quantity[p] : s.amount[p];
        // A total of 0 cannot be divided by, so every share is 0 then, the one in the total row
        // included.
        r.push_back(FormatPercent(totalRow ? (base != 0 ? 1 : 0) : (base != 0 ? mine / base : 0)));
      }
      if (compare) {
        // The change is the period minus its comparison, measured against the comparison.
        // ChangeRatio and the formatters are the ones under the computation's own header set, so
        // this model checks sums and column order, while literal texts in the tests pin the
        // format.
        if (withQuantity) {
          r.push_back(FormatAmount(s.quantity[0] - s.quantity[1]));
          r.push_back(FormatPercent(ChangeRatio(s.quantity[0] - s.quantity[1], s.quantity[1])));
        }
        r.push_back(FormatAmount(s.amount[0] - s.amount[1]));
        r.push_back(FormatPercent(ChangeRatio(s.amount[0] - s.amount[1], s.amount[1])));
      }
      rows.push_back(r);
    };
    for (const std::string& g : groups) row(g, sums[g], false);
    row("总    计", total, true);
    return rows;
  }

  // Builds a request with a single period that sums kAmount. A compareStart of 0 means no
  // comparison, and the comparison members then keep their defaults.
  static StatisticsRequest Monthly(int16_t byField, EngineDate start, EngineDate compareStart) {
    StatisticsRequest request;
    request.byField = byField;
    request.contentFields[0] = kAmount;
    request.dateFieldCount = 1;
    request.dateFields[0] = kSignDate;
    request.timeField = kSignDate;
    request.timeUnit = TimeUnit::Month;
    request.periods[0].start = start;
    // The start has to be set first, since PeriodEnd works out the end from it. The end is the
    // first day outside: 1 March gives 1 April.
    PeriodEnd(TimeUnit::Month, request.periods[0]);
    if (compareStart != 0) {
      request.compareUnit = TimeUnit::Month;
      request.comparePeriods[0].start = compareStart;
      PeriodEnd(TimeUnit::Month, request.comparePeriods[0]);
    }
    return request;
  }

  const char* clientLookup = "B";
  std::vector<Line> lines_;
  StatisticsResults results;
};

TEST_F(StatisticsComputationTest, GroupsByValueInOrderOfFirstOccurrenceWithComparison) {
  const EngineDate march = Date(2026, 3, 1), february = Date(2026, 2, 1);
  // March nets 1200.5 for 张三 and -500 + 200 = -300 for 王五, together 900.5. February has 300 for 李四
  // and 99.99 for 张三. Rows follow the first counted line of each name, whichever of the two
  // periods it falls in.
  WriteWork({
      {"张三", "", "", 1, 1200.5, Date(2026, 3, 2)},
      {"李四", "", "", 2, 300, Date(2026, 2, 10)},  // only in the comparison month
      {"王五", "", "", 1, -500, Date(2026, 3, 5)},  // a negative net
      {"王五", "", "", 1, 200, Date(2026, 3, 6)},
      {"张三", "", "", 1, 99.99, Date(2026, 2, 28)},
      {"张三", "", "", 1, 1000, Date(2026, 4, 1)},          // on the period's end: in neither
      {"赵六", "", "", 1, 777, Date(2026, 1, 31)},          // in neither period: no row
      {"张三", "", "", 1, std::nullopt, Date(2026, 3, 9)},  // a blank amount counts 0
      {"钱七", "", "", 1, 0, Date(2026, 3, 9)},             // nothing but 0: no row
  });
  const StatisticsRequest request = Monthly(kSigner, march, february);
  ASSERT_EQ(Run(request), 0);
  const Rows rows = ReadResult();
  EXPECT_EQ(rows, Expected({"张三", "李四", "王五"}, &Line::signer, request.periods[0],
                           &request.comparePeriods[0]));
  // Spot checks of what the model above works out.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][1], "0");
  EXPECT_EQ(rows[1][3], "300");
  // (0 - 300) / 300, as 李四 has no amount in March.
  EXPECT_EQ(rows[1][6], "-100%");
  EXPECT_EQ(rows[2][1], "-300");
  EXPECT_EQ(rows[3][0], "总    计");
  EXPECT_EQ(rows[3][1], "900.5");
  EXPECT_EQ(rows[3][2], "100%");
  // The count leaves out the total row, so it is one less than the rows in the table.
  EXPECT_EQ(results.rowCount, 3);
  EXPECT_DOUBLE_EQ(results.compared[0][0], 99.99);
}

TEST_F(StatisticsComputationTest, SumsKeepTheirCentsAndTheRelatedFieldIsTotalledBeside) {
  // 1234.56 has no exact binary form, so a thousand additions gather rounding error; the text must
  // still come out as 1234560.
  std::vector<Line> lines(1000, Line{"张三", "", "", 2, 1234.56, Date(2026, 3, 2)});
  WriteWork(lines);
  StatisticsRequest request = Monthly(kSigner, Date(2026, 3, 1), 0);
  // The quantity becomes the first content field and the amount the related one, so the quantity
  // fills column 1, the amount column 2 and the share column 3.
  request.contentFields[0] = kQuantity;
  request.contentFields[1] = kAmount;
  request.extraCount = 1;
  ASSERT_EQ(Run(request), 0);
  const Rows rows = ReadResult();
  EXPECT_EQ(rows, Expected({"张三"}, &Line::signer, request.periods[0], nullptr, true));
  EXPECT_EQ(rows[0][2], "1234560");
  EXPECT_EQ(rows[0][1], "2000");
}

TEST_F(StatisticsComputationTest, YearPartsTakeEveryMonthOrQuarterAgainstTheYearBefore) {
  std::vector<Line> lines;
  for (int month = 1; month <= 12; ++month) {
    // The amounts of 2026 are ten times those of 2025, so swapped years would show in every row.
    // The first quarter is 100 + 200 + 300 = 600 against 60.
    lines.push_back({"张三", "", "", 1, month * 100.0, Date(2026, month, 1)});
    lines.push_back({"李四", "", "", 1, month * 10.0, Date(2025, month, 28)});
  }
  lines.push_back({"张三", "", "", 1, 5, Date(2027, 1, 1)});  // the next year
  WriteWork(lines);
  // The second pass finds the result table of the first still there, and the row count shows that
  // no old rows stay in it. 12 has to come last, since the check after the loop reads a month
  // name.
  for (int16_t parts : {int16_t{4}, int16_t{12}}) {
    SCOPED_TRACE(parts);
    StatisticsRequest request;
    request.byField = kSignDate;
    request.contentFields[0] = kAmount;
    request.yearParts = parts;
    request.timeUnit = parts == 12 ? TimeUnit::Month : TimeUnit::Quarter;
    request.compareUnit = request.timeUnit;
    request.dateFieldCount = 1;
    request.periods[0].start = Date(2026, 1, 1);
    request.comparePeriods[0].start = Date(2025, 1, 1);
    // The year is split from the start already set in the first period, so that assignment must
    // come before. Only this call is given the row names; the comparison year needs none.
    ASSERT_EQ(BuildYearPeriods(parts, request.periods, results.rowNames), 0);
    ASSERT_EQ(BuildYearPeriods(parts, request.comparePeriods, nullptr), 0);
    ASSERT_EQ(Run(request), 0);
    const Rows rows = ReadResult();
    ASSERT_EQ(rows.size(), static_cast<size_t>(parts + 1));
    const int step = 12 / parts;
    double total = 0, compareTotal = 0;
    for (int i = 0; i < parts; ++i) {
      double now = 0, before = 0;
      // The months of part i: for quarters step is 3, so i = 1 covers months 4 to 6.
      for (int m = i * step + 1; m <= (i + 1) * step; ++m) {
        now += m * 100.0;
        before += m * 10.0;
      }
      total += now;
      compareTotal += before;
      EXPECT_EQ(rows[i][0], results.rowNames[i]);
      EXPECT_EQ(rows[i][1], FormatAmount(now)) << i;
      EXPECT_EQ(rows[i][3], FormatAmount(before)) << i;
      EXPECT_EQ(rows[i][5], FormatAmount(now - before)) << i;
    }
    EXPECT_EQ(rows[parts][1], FormatAmount(total));
    EXPECT_EQ(rows[parts][3], FormatAmount(compareTotal));
    EXPECT_EQ(rows[parts][6], FormatPercent((total - compareTotal) / compareTotal));
  }
  EXPECT_STREQ(results.rowNames[11], "第12月份");
}

TEST_F(StatisticsComputationTest, CodeTableGroupsComeInTheCodeTablesOrder) {
  // 天津办事处 stands first here but last in CLIENT, so the two possible row orders differ.
  WriteWork({
      {"张三", "天津办事处", "邮寄", 1, 30, Date(2026, 3, 2)},
      {"张三", "北京启衡公司", "面签", 1, 10, Date(2026, 3, 3)},
      {"张三", "不在表中", "其它", 1, 1000, Date(2026, 3, 3)},  // counts in no row
      {"张三", "北京启衡公司", "面签", 1, 5, Date(2026, 3, 4)},
  });
  const StatisticsRequest byClient = Monthly(kClient, Date(2026, 3, 1), 0);
  ASSERT_EQ(Run(byClient), 0);
  // Values of CLIENT field 2 (lookup B) in CLIENT's order; the client with
  // nothing counted has no row.
  EXPECT_EQ(ReadResult(),
            Expected({"北京启衡公司", "天津办事处"}, &Line::client, byClient.periods[0], nullptr));

  // A kind Z grouping: every record of the code table is a row, zeros too.
  StatisticsResults styleResults;
  // The fixture's results still hold the client run, so they are replaced before the second
  // request.
  results = styleResults;
  const StatisticsRequest byStyle = Monthly(kStyle, Date(2026, 3, 1), 0);
  ASSERT_EQ(Run(byStyle), 0);
  const Rows rows = ReadResult();
  EXPECT_EQ(rows, Expected({"传真", "面签", "邮寄"}, &Line::style, byStyle.periods[0], nullptr));
  EXPECT_EQ(rows[0][2], "0%");
}

TEST_F(StatisticsComputationTest, OnlyTheRecordsTheConditionsAcceptCount) {
  // The condition drops the first record, so 李四 becomes the first name to occur although 张三 opens
  // the table. The total is 20 + 40 = 60, without the 10.
  WriteWork({
      {"张三", "", "", 1, 10, Date(2026, 3, 2)},
      {"李四", "", "", 7, 20, Date(2026, 3, 3)},
      {"张三", "", "", 7, 40, Date(2026, 3, 4)},
  });
  const StatisticsRequest request = Monthly(kSigner, Date(2026, 3, 1), 0);
  // The verdict goes out through counts; the return value only reports whether the field could be
  // read.
  auto quantitySeven = [](RecordHandle buffer, bool& counts) -> ErrorCode {
    double quantity = 0;
    ErrorCode e = FieldGetNumber(buffer, kQuantity, &quantity);
    counts = quantity == 7;
    return e;
  };
  ASSERT_EQ(Run(request, quantitySeven), 0);
  const Rows rows = ReadResult();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "李四");
  EXPECT_EQ(rows[0][1], "20");
  EXPECT_EQ(rows[1][1], "40");
  EXPECT_EQ(rows[2][1], "60");
}

TEST_F(StatisticsComputationTest, FailuresAreShownAndLeaveNoResult) {
  struct Case {
    const char* name;
    int lines;       // distinct signers, one line each
    bool noneCount;  // the conditions accept nothing
    const char* lookup;
    int16_t byField;
    ErrorCode shown;
  };
  const Case cases[] = {
      {"501 groups", 501, false, "B", kSigner, SystemError::TooManyStatisticsItems},
      {"nothing selected", 3, true, "B", kSigner, EngineError::EmptyTable},
      {"a lookup letter past the code table", 3, false, "Q", kClient,
       SystemError::SelectorResultWrong},
      {"a lookup letter before A", 3, false, "*", kClient, SystemError::SelectorResultWrong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableDelete(kResult);
    // The letter reaches the dictionary only in SetUp, so the fixture is taken down and built
    // again for each case. GoogleTest's own TearDown after the test matches the last SetUp.
    clientLookup = c.lookup;
    TearDown();
    // Screens left from an earlier case would break the check that exactly one was shown.
    keyWait_.screens.clear();
    SetUp();
    std::vector<Line> lines;
    for (int i = 0; i < c.lines; ++i) {
      lines.push_back({"S" + std::to_string(i), "北京启衡公司", "", 1, 1.0, Date(2026, 3, 2)});
    }
    WriteWork(lines);
    // Queued before the run, to answer the error screen it will show.
    Keys({Key::Enter});
    const RecordTest none = [](RecordHandle, bool& counts) -> ErrorCode {
      counts = false;
      return 0;
    };
    EXPECT_EQ(Run(Monthly(c.byField, Date(2026, 3, 1), 0), c.noneCount ? none : RecordTest{}), 1);
    ASSERT_EQ(Screens().size(), 1u);
    EXPECT_TRUE(ShowsError(Screens()[0], c.shown)) << Screens()[0];
    // Starts as true, so the check passes only once TableExists has written false.
    bool exists = true;
    TableExists(kResult, &exists);
    EXPECT_FALSE(exists);
  }
}

TEST_F(StatisticsComputationTest, LongFieldNamesAndValuesFitTheResultTable) {
  const char* names[] = {"SignerOfTheContractLong1", "AmountOfTheContractLong1", "SignDate"};
  const char* types[] = {"A60", "$", "D"};
  // The columns differ from those WriteWork makes, so the table is built by hand. lines_ stays
  // empty, and the expected texts are literals instead of rows from Expected.
  ASSERT_EQ(TableCreate("WORK", 3, names, types), 0);
  TableHandle table = 0;
  RecordHandle buffer = 0;
  ASSERT_EQ(TableOpen("WORK", &table), 0);
  ASSERT_EQ(RecordBufferOpen(table, &buffer), 0);
  // Thirty characters of two bytes fill the A60 field exactly; the row name keeps 24 of them.
  const std::string longValue = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
  FieldPutText(buffer, 1, longValue.c_str());
  FieldPutNumber(buffer, 2, 12345678901.0);
  FieldPutDate(buffer, 3, Date(2026, 3, 2));
  RecordInsert(table, buffer);
  RecordBufferClose(buffer);
  TableClose(table);
  // Slot 34 names the dictionary, so pointing it at a new table is what brings in captions for the
  // long field names.
  std::strcpy(TableCatalog[34], "ENGCH2");
  CreateDictionary("ENGCH2", {Dictionary("SignerOfTheContractLong1", "", 0, "", "签定人员"),
                              Dictionary("AmountOfTheContractLong1", "", 0, "", "金额"),
                              Dictionary("SignDate", "", 0, "", "签定时间")});
  // The same month on both sides makes every change 0. Monthly fills in field numbers of the usual
  // six columns, so the amount and time fields are set again for this table of three.
  StatisticsRequest request = Monthly(1, Date(2026, 3, 1), Date(2026, 3, 1));
  request.contentFields[0] = 2;
  request.timeField = 3;
  ASSERT_EQ(Run(request), 0);
  const Rows rows = ReadResult();
  ASSERT_EQ(rows.size(), 2u);
  // The row name keeps 49 bytes, cut between characters.
  EXPECT_EQ(rows[0][0], longValue.substr(0, 48));
  EXPECT_EQ(rows[0][1], "1.2346e+10");
  EXPECT_EQ(rows[0][5], "0");
  EXPECT_EQ(rows[0][6], "0%");
}

}  // namespace
}  // namespace qh::test
