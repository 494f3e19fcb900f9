// The system and dictionary tables of the demo: CONFIG, CODETRAN, ENGCH,
// the saved queries and statistics, and the change warnings.
#include <initializer_list>
#include <map>
#include <string>

#include "demo/DemoData.h"
#include "demo/DemoLayout.h"
#include "demo/DemoTableWriter.h"
#include "store/TableCatalog.h"

namespace qh {

namespace {

// The length of the flag text in CHANFLAG; the slots marked there must lie from 0 to 39.
constexpr int kFlagCount = 40;
constexpr int16_t kOwnSubsystem = 8;

// The items are inserted in array order, and the directories have to remain third, fourth and
// fifth. A new item therefore belongs after them.
ErrorCode WriteConfig(const std::string& root) {
  struct Item {
    const char* item;
    const char* value;
  };
  // Records 3, 4 and 5 are the directories of groups 1, 2 and 3.
  const Item items[] = {
      {"系统名称", "启衡商务管理系统"},     {"单位名称", "京华恒通商贸有限公司"},
      {"系统库目录", kDemoSystemDirectory}, {"代码库目录", kDemoCodesDirectory},
      {"数据库目录", kDemoDataDirectory},   {"备份驱动器", "A:"},
  };
  DemoTableWriter writer(root, *FindDemoTable("CONFIG"));
  for (const Item& item : items) {
    writer.Text(1, item.item);
    writer.Text(2, item.value);
    writer.Insert();
  }
  return writer.Close();
}

// Abbreviations that the record form replaces by their full text.
ErrorCode WriteCodeTranslation(const std::string& root) {
  // Each abbreviation occurs once. A new one must differ from all the others, as it could not
  // otherwise stand for a single text.
  const DemoCode codes[] = {
      {"BJ", "北京"},         {"TJ", "天津"},           {"SH", "上海"},
      {"GZ", "广州"},         {"WH", "武汉"},           {"CD", "成都"},
      {"XA", "西安"},         {"SY", "沈阳"},           {"NJ", "南京"},
      {"HZ", "杭州"},         {"HDFK", "货到付款"},     {"TQFQ", "提货前付清"},
      {"YFK", "签约时预付"},  {"DBTY", "代办托运"},     {"SHSM", "送货上门"},
      {"ZT", "自提"},         {"TLYS", "铁路运输"},     {"GLYS", "公路运输"},
      {"GJBZ", "按国家标准"}, {"BBBZ", "按部颁标准"},   {"QYBZ", "按企业标准"},
      {"YPYS", "按样品验收"}, {"XFCK", "需方仓库"},     {"GFCK", "供方仓库"},
      {"FPJH", "分批交货"},   {"ZBYN", "质量保证一年"},
  };
  DemoTableWriter writer(root, *FindDemoTable("CODETRAN"));
  for (const DemoCode& code : codes) {
    writer.Text(1, code.code);
    writer.Text(2, code.note);
    writer.Insert();
  }
  return writer.Close();
}

// Captions and lookups are compared as text, not by address. The field type is left out, so a name
// may have different widths in two tables and still count as the same entry.
bool SameEntry(const DemoField& a, const DemoField& b) {
  return std::string(a.caption) == b.caption && a.kind == b.kind && a.codeSlot == b.codeSlot &&
         std::string(a.lookup) == b.lookup;
}

// One record per field name of every table; a name used by several tables
// must mean the same everywhere.
ErrorCode WriteDictionary(const std::string& root) {
  // The map holds one entry for each name and sorts them, so the records are written in order of
  // name, whatever the order of the tables.
  std::map<std::string, DemoField> entries;
  auto add = [&entries](const DemoField& field) {
    // An existing entry is not replaced: the first definition stays, and a later one is only
    // compared with it. The result is false when the two disagree.
    auto [place, added] = entries.emplace(field.name, field);
    return added || SameEntry(place->second, field);
  };
  for (const DemoTable& table : DemoTables()) {
    for (const DemoField& field : table.fields) {
      if (!add(field)) return EngineError::InvalidParameter;
    }
  }
  for (const DemoField& field : DemoExtraDictionary()) {
    if (!add(field)) return EngineError::InvalidParameter;
  }
  // The writer is created only after all entries agree, because its constructor removes the old
  // files. A conflict thus returns before the existing dictionary is touched.
  DemoTableWriter writer(root, *FindDemoTable("ENGCH"));
  for (const auto& [name, field] : entries) {
    writer.Text(1, name);
    // A blank kind is stored as an empty text, not as a space.
    writer.Text(2, field.kind == ' ' ? "" : std::string(1, field.kind));
    writer.Short(3, field.codeSlot);
    writer.Text(4, field.lookup);
    writer.Text(5, field.caption);
    writer.Insert();
  }
  return writer.Close();
}

// One flag character per field of the contract work table.
std::string Flags(std::initializer_list<int> fields, char others = '0') {
  std::string flags(ContractField::LineTableFields, others);
  // Field numbers count from 1 and text positions from 0: fields 1 and 3 give a text that begins
  // 101. Each number must lie within the contract work table, since the index is not checked.
  for (int field : fields) flags[static_cast<size_t>(field - 1)] = '1';
  return flags;
}

// No field is listed, so the filler 1 stands in every position.
std::string AllFlags() {
  return Flags({}, '1');
}

ErrorCode WriteSavedQueries(const std::string& root) {
  namespace F = ContractField;
  struct Saved {
    int16_t slot;
    const char* name;
    std::string conditions;
    std::string display;
  };
  // Each query has two flag texts of equal length, one for the fields of its condition and one for
  // the fields it displays. The first query marks only the client name in the former and seven
  // fields in the latter.
  const Saved saved[] = {
      {CatalogSlot::SalesWork, "按客户查询合同", Flags({F::ClientName}),
       Flags({F::Number, F::SignDate, F::ClientName, F::GoodsName, F::Quantity, F::Amount,
              F::DeliveryDate})},
      {CatalogSlot::SalesWork, "按商品查询合同", Flags({F::GoodsName}),
       Flags({F::Number, F::SignDate, F::ClientName, F::GoodsCode, F::GoodsName, F::GoodsSpec,
              F::Price, F::Quantity, F::Amount})},
      {CatalogSlot::SalesWork, "按签定时间查询", Flags({F::SignDate}),
       Flags({F::Number, F::SignDate, F::SignStyle, F::Staff, F::ClientName, F::Total})},
      {CatalogSlot::PurchaseWork, "进货合同查询", Flags({F::ClientName}),
       Flags({F::Number, F::SignDate, F::ClientName, F::Total})},
      {CatalogSlot::SalesWork, "大额合同查询", Flags({F::Total}),
       Flags({F::Number, F::SignDate, F::ClientName, F::Signer, F::Total})},
      {CatalogSlot::SalesWork, "交货进度查询", Flags({F::DeliveryDate, F::DoneQuantity}),
       Flags({F::Number, F::ClientName, F::GoodsName, F::Quantity, F::DeliveryDate,
              F::DoneQuantity})},
  };
  DemoTableWriter writer(root, *FindDemoTable("SEACOND"));
  for (const Saved& query : saved) {
    writer.Short(1, query.slot);
    writer.Text(2, query.name);
    writer.Text(3, query.conditions);
    writer.Text(4, query.display);
    writer.Insert();
  }
  return writer.Close();
}

// A statistics setting written as a code letter: "A" plus the value.
char Code(int value) {
  // 0 becomes A, 3 becomes D and 12 becomes M. The value -1, used below where no field applies,
  // becomes the character before A, which is @.
  return static_cast<char>('A' + value);
}

ErrorCode WriteSavedStatistics(const std::string& root) {
  namespace F = ContractField;
  struct Statistics {
    const char* name;
    std::string conditions;
    int byField, timeUnit, compareUnit;
    int extraCount, content0, content1, resultFields;
    int timeField, dateFields, yearParts;
  };
  // The settings depend on one another. A second content field goes with an extra count of 1, and
  // -1 in its place with a count of 0. The monthly row is already grouped by the signing date and
  // so has -1 as its time field.
  const Statistics saved[] = {
      {"各客户销售金额", Flags({}), F::ClientName, 6, 7, 0, F::Amount, -1, 3, F::SignDate, 2, 0},
      {"商品销量季度对比", Flags({}), F::GoodsName, 4, 4, 1, F::Quantity, F::Amount, 11,
       F::SignDate, 2, 0},
      {"月度销售金额", Flags({}), F::SignDate, 3, 7, 0, F::Amount, -1, 3, -1, 2, 12},
      {"职员年度业绩对比", Flags({}), F::Staff, 6, 6, 0, F::Amount, -1, 7, F::SignDate, 2, 0},
      {"分地区签定方式统计", Flags({F::ClientZone}), F::SignStyle, 5, 7, 0, F::Amount, -1, 3,
       F::SignDate, 2, 0},
  };
  // Both tables are filled from the same array with the same slot and name, so each statistic has
  // its conditions here and its settings in STACOND. A new row in the array supplies both.
  DemoTableWriter conditions(root, *FindDemoTable("SSEACOND"));
  for (const Statistics& statistics : saved) {
    conditions.Short(1, CatalogSlot::SalesWork);
    conditions.Text(2, statistics.name);
    conditions.Text(3, statistics.conditions);
    conditions.Text(4, AllFlags());
    conditions.Insert();
  }
  ErrorCode error = conditions.Close();
  // Returning here leaves the old STACOND files alone, since they are removed only when the second
  // writer is created.
  if (error) return error;

  DemoTableWriter settings(root, *FindDemoTable("STACOND"));
  for (const Statistics& s : saved) {
    settings.Short(1, CatalogSlot::SalesWork);
    settings.Text(2, s.name);
    // The braces build a text from single letters, one for each setting, so their order fixes the
    // position of each. The monthly statistic, with units 3 and 7, ends in DH here, and its last
    // field reads @CM.
    settings.Text(3, {Code(s.byField), Code(s.timeUnit), Code(s.compareUnit)});
    settings.Text(4,
                  {Code(s.extraCount), Code(s.content0), Code(s.content1), Code(s.resultFields)});
    settings.Text(5, {Code(s.timeField), Code(s.dateFields), Code(s.yearParts)});
    settings.Insert();
  }
  return settings.Close();
}

// This subsystem's record starts without warnings; the suite's other
// subsystems have been told that the contract tables changed.
ErrorCode WriteChangeFlags(const std::string& root) {
  struct Record {
    int16_t subsystem;
    std::initializer_list<int> changed;
  };
  // The slots count from 0, unlike the field numbers given to Flags: 5 marks the sixth character
  // and 32 the thirty-third. An empty list leaves all 40 flags at 0.
  const Record records[] = {
      {1, {5, 32}}, {2, {0, 5, 32}}, {3, {1, 5}}, {6, {32}}, {kOwnSubsystem, {}},
  };
  DemoTableWriter writer(root, *FindDemoTable("CHANFLAG"));
  for (const Record& record : records) {
    std::string flags(kFlagCount, '0');
    for (int slot : record.changed) flags[static_cast<size_t>(slot)] = '1';
    writer.Short(1, record.subsystem);
    writer.Text(2, flags);
    writer.Insert();
  }
  return writer.Close();
}

}  // namespace

// Stops at the first table that fails and returns its error. Tables finished before it are kept,
// and those after it are not started.
ErrorCode WriteDemoSystemTables(const std::string& root) {
  for (auto write : {WriteConfig, WriteCodeTranslation, WriteDictionary, WriteSavedQueries,
                     WriteSavedStatistics, WriteChangeFlags}) {
    if (ErrorCode error = write(root)) return error;
  }
  return 0;
}

}  // namespace qh
