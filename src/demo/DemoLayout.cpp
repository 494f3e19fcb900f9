// The table structures of the demo installation and their dictionary
// entries. Names are chosen so that no field name is the prefix of another
// field name less its last character, because the table reports find a
// caption by that shortened name in ENGCH order.
#include "demo/DemoLayout.h"

namespace qh {

// Keeps the structure of the demo tables as static data: for each table its name, directory and
// fields, and for each field its type, Chinese caption and dictionary values. BuildTables
// assembles the list once, DemoTables() hands it out and FindDemoTable() searches it, so writers
// and table protection work from one definition. Contract tables and simple code tables take their
// fields from shared helpers, where one change reaches each table that uses them. The order of
// fields matters, because form fields are tied to table fields by number.
const char* const kDemoSystemDirectory = "SYSTEM/";
const char* const kDemoCodesDirectory = "CODE/";
const char* const kDemoDataDirectory = "DATA/";
const char* const kDemoRatesDirectory = "DBF/";

namespace {

// Rows of this kind have code slot 0 and an empty lookup list. Goods code fields use slot 0 too,
// so the slot alone does not mark a field as plain.
constexpr char kPlain = ' ';

// The contract header, fields 1-11 of every contract table and list. The
// names begin with "Explain" so that the line form leaves them out and form
// field n is table field n + 11.
std::vector<DemoField> ContractHeaderFields() {
  // These 11 rows must stay first in both lists and line tables: the goods code is then table
  // field 12 and form field 1, and PutHeader can fill either kind of record.
  return {
      {"ExplainCntcNo", "A16", "合同编号", kPlain, 0, ""},
      {"ExplainSignDate", "D", "签定时间", kPlain, 0, ""},
      {"ExplainSignStyle", "A10", "签定方式", 'Z', 22, "A"},
      {"ExplainStaff", "A8", "经办职员", 'G', 2, "AB"},
      {"ExplainClientCode", "A8", "客户编号", 'G', 1, "ABEIM"},
      {"ExplainClientName", "A32", "客户名称", 'X', 1, "B"},
      {"ExplainZone", "A8", "所在地区", 'G', 17, "AB"},
      {"ExplainClass", "A8", "客户类别", 'G', 20, "AB"},
      {"ExplainGrade", "A1", "信用等级", kPlain, 0, ""},
      {"ExplainSigner", "A8", "签定人员", kPlain, 0, ""},
      {"ExplainTotal", "N", "合同总额", kPlain, 0, ""},
  };
}

// Header plus goods line. Form indexes (from 1, header left out): 1 goods
// code, 4 price, 5 quantity, 14 completed quantity, 15 completed amount.
std::vector<DemoField> ContractLineFields() {
  // Starts from the header so that the 16 goods rows follow it, 27 fields in all. Form field 4,
  // the price, is table field 15.
  std::vector<DemoField> fields = ContractHeaderFields();
  // In the amount's "DEC" the letters count from A as 1: D is form field 4, the price, E is form
  // field 5, the quantity, and C is operator 3. Moving the price or the quantity therefore means
  // changing that text too.
  const std::vector<DemoField> line = {
      {"LineGoodsCode", "A8", "商品编号", 'G', 0, "ABCEI"},
      {"LineGoodsName", "A24", "商品名称", 'X', 0, "BA"},
      {"LineGoodsSpec", "A16", "规格型号", 'X', 0, "CA"},
      {"LinePrice", "$", "单价", kPlain, 0, ""},
      {"LineQuantity", "N", "数量", 'Y', 0, ""},
      // price (form field 4) times quantity (form field 5), operator 3
      {"LineAmount", "$", "金额", 'A', 0, "DEC"},
      {"LineFreight", "$", "运杂费", kPlain, 0, ""},
      {"DeliveryDate", "D", "交货日期", kPlain, 0, ""},
      {"DeliveryPlace", "A20", "交货地点", kPlain, 0, ""},
      {"DeliveryWay", "A8", "提货方式", 'Z', 23, "A"},
      {"PaymentWay", "A8", "付款方式", 'Z', 24, "A"},
      {"PaymentTime", "A12", "付款时间", kPlain, 0, ""},
      {"QualityTerm", "A20", "质量标准", kPlain, 0, ""},
      {"DoneQuantity", "N", "完成数量", kPlain, 0, ""},
      {"DoneAmount", "N", "完成金额", 'E', 0, ""},
      {"LineNote", "A20", "备注", 'E', 0, ""},
  };
  fields.insert(fields.end(), line.begin(), line.end());
  return fields;
}

// Serves both SEACOND and SSEACOND, so the two keep the same structure.
std::vector<DemoField> SavedQueryFields() {
  return {
      {"TableSlot", "S", "数据表号", kPlain, 0, ""},
      {"QueryName", "A36", "查询名称", kPlain, 0, ""},
      {"ConditionFlags", "A35", "条件项", kPlain, 0, ""},
      {"DisplayFlags", "A35", "显示项", kPlain, 0, ""},
  };
}

// A code table: field 1 the code as other tables hold it, field 2 a note.
std::vector<DemoField> CodeFields(const char* codeName, const char* codeType, const char* caption,
                                  const char* noteName) {
  // The code's type is a parameter because it has to match the fields that store the code, A10 for
  // signing styles and A4 for market flags, for instance. Each table passes its own field names,
  // since the dictionary finds a caption by field name.
  return {{codeName, codeType, caption, kPlain, 0, ""}, {noteName, "A30", "说明", kPlain, 0, ""}};
}

// Tables are grouped by directory, but FindDemoTable goes by name alone and takes the first match,
// so a name may appear only once, even across directories.
std::vector<DemoTable> BuildTables() {
  using P = DemoPlace;
  std::vector<DemoTable> tables;
  tables.push_back({"CONFIG",
                    P::Current,
                    0,
                    {{"ConfigItem", "A20", "配置项目", kPlain, 0, ""},
                     {"ConfigValue", "A24", "配置内容", kPlain, 0, ""}}});
  // WriteDemoInstallation protects this table once it is written and looks it up by this name, so
  // the name must be the same in both places.
  tables.push_back({"ORGANIZE",
                    P::Current,
                    1,
                    {{"OrgName", "A32", "单位名称", kPlain, 0, ""},
                     {"OrgShort", "A16", "单位简称", kPlain, 0, ""},
                     {"OrgAddr", "A48", "单位地址", kPlain, 0, ""},
                     {"OrgTel", "A20", "电话", kPlain, 0, ""},
                     {"OrgFax", "A20", "传真", kPlain, 0, ""},
                     {"OrgManager", "A8", "法人代表", kPlain, 0, ""},
                     {"OrgCable", "A8", "电报挂号", kPlain, 0, ""},
                     {"OrgPost", "A6", "邮政编码", kPlain, 0, ""},
                     {"OrgBank", "A32", "开户银行", kPlain, 0, ""},
                     {"OrgAccount", "A20", "银行帐号", kPlain, 0, ""},
                     {"OrgTaxNo", "A20", "税务登记", kPlain, 0, ""}}});
  // Has the same fields as the contract line tables, so a field number means the same here as in
  // SALECNTC or SALEWORK.
  tables.push_back({"SALETEMP", P::Current, 0, ContractLineFields()});

  tables.push_back(
      {"CODETRAN",
       P::System,
       1,
       {{"CodeShort", "A8", "简码", kPlain, 0, ""}, {"CodeText", "A40", "全称", kPlain, 0, ""}}});
  // The widths here limit every field row of the demo: a name has at most 24 characters, the kind
  // one, the lookup list 6, and the caption 8 bytes, which is four Chinese characters in GB2312.
  tables.push_back({"ENGCH",
                    P::System,
                    1,
                    {{"FieldName", "A24", "字段名称", kPlain, 0, ""},
                     {"FieldKind", "A1", "字段类型", kPlain, 0, ""},
                     {"CodeSlot", "S", "代码库号", kPlain, 0, ""},
                     {"LookupList", "A6", "查找字段", kPlain, 0, ""},
                     {"FieldCaption", "A8", "中文名称", kPlain, 0, ""}}});
  tables.push_back({"SEACOND", P::System, 0, SavedQueryFields()});
  tables.push_back({"SSEACOND", P::System, 0, SavedQueryFields()});
  // The first two rows repeat those of SavedQueryFields and must stay equal to them, because the
  // dictionary knows a field by its name and not by its table.
  tables.push_back({"STACOND",
                    P::System,
                    0,
                    {{"TableSlot", "S", "数据表号", kPlain, 0, ""},
                     {"QueryName", "A36", "查询名称", kPlain, 0, ""},
                     {"StatUnits", "A3", "统计方式", kPlain, 0, ""},
                     {"StatContents", "A4", "统计内容", kPlain, 0, ""},
                     {"StatTimes", "A3", "统计时间", kPlain, 0, ""}}});
  tables.push_back({"CHANFLAG",
                    P::System,
                    1,
                    {{"SubsystemNo", "S", "子系统号", kPlain, 0, ""},
                     {"ChangeFlags", "A40", "修改标志", kPlain, 0, ""}}});

  // A zone is 8 bytes wide wherever it is stored: here, in NATIXZQH, in CLIENT and in the contract
  // header. Widening it means changing all four.
  tables.push_back({"NATIZONE",
                    P::Codes,
                    1,
                    {{"ZoneCode", "A8", "地区", kPlain, 0, ""},
                     {"ZoneNote", "A40", "所含省份", kPlain, 0, ""}}});
  tables.push_back({"NATIXZQH",
                    P::Codes,
                    1,
                    {{"PlaceName", "A8", "地名", kPlain, 0, ""},
                     {"PlaceZone", "A8", "所属地区", 'G', 17, "AB"},
                     {"PlaceAreaCode", "A4", "长途区号", kPlain, 0, ""},
                     {"PlaceProvince", "A8", "省份", kPlain, 0, ""},
                     {"PlacePost", "A6", "邮政编码", kPlain, 0, ""}}});
  // Written out in full because the number of days stands between code and note, and CodeFields
  // has no place for it.
  tables.push_back({"CLITRMCL",
                    P::Codes,
                    1,
                    {{"TermCode", "A8", "信用期限", kPlain, 0, ""},
                     {"TermDays", "S", "天数", kPlain, 0, ""},
                     {"TermNote", "A30", "说明", kPlain, 0, ""}}});
  tables.push_back(
      {"CLITCLAF", P::Codes, 1, CodeFields("ClassCode", "A8", "客户类别", "ClassNote")});
  tables.push_back({"PROFESON", P::Codes, 1, CodeFields("TradeCode", "A8", "行业", "TradeNote")});
  // Ten bytes, not eight, to match the signing style in the contract header.
  tables.push_back(
      {"CNTCSTYL", P::Codes, 1, CodeFields("StyleCode", "A10", "签定方式", "StyleNote")});
  tables.push_back({"GGODSWAY", P::Codes, 1, CodeFields("WayCode", "A8", "提货方式", "WayNote")});
  tables.push_back({"PAYMWAYS", P::Codes, 1, CodeFields("PayCode", "A8", "付款方式", "PayNote")});
  tables.push_back(
      {"LOSTSTYL", P::Codes, 1, CodeFields("LossCode", "A10", "损坏类型", "LossNote")});
  // Four bytes hold two Chinese characters and match the market flag in GOODS and MARKET.
  tables.push_back({"MARKFLAG", P::Codes, 1, CodeFields("MarkCode", "A4", "市场标志", "MarkNote")});
  tables.push_back({"DOCUCLAF", P::Codes, 1, CodeFields("DocuCode", "A8", "文件类别", "DocuNote")});

  // Code, name and specification are as wide as the goods fields of a contract line, which PutLine
  // fills from the same sample goods. The first two characters of a code are the class by which
  // MakeLines matches goods to customers.
  tables.push_back({"GOODS",
                    P::Data,
                    1,
                    {{"GoodsCode", "A8", "商品编号", kPlain, 0, ""},
                     {"GoodsName", "A24", "商品名称", kPlain, 0, ""},
                     {"GoodsSpec", "A16", "规格型号", kPlain, 0, ""},
                     {"GoodsClass", "A8", "商品类别", kPlain, 0, ""},
                     {"GoodsOrigin", "A8", "产地", kPlain, 0, ""},
                     {"GoodsMaker", "A32", "生产厂家", kPlain, 0, ""},
                     {"BuyPrice", "$", "进货价", kPlain, 0, ""},
                     {"SalePrice", "$", "销售价", kPlain, 0, ""},
                     {"GoodsUnit", "A4", "单位", kPlain, 0, ""},
                     {"StockLimit", "N", "库存下限", kPlain, 0, ""},
                     {"MarketFlag", "A4", "市场标志", 'G', 26, "AB"},
                     {"GoodsNote", "A40", "备注", kPlain, 0, ""}}});
  // Code, name, zone, class and grade of a customer are copied into each contract header, so they
  // may not be wider than the header fields.
  tables.push_back({"CLIENT",
                    P::Data,
                    1,
                    {{"ClientCode", "A8", "客户编号", kPlain, 0, ""},
                     {"ClientName", "A32", "客户名称", kPlain, 0, ""},
                     {"ClientZone", "A8", "所在地区", 'G', 17, "AB"},
                     {"ClientClass", "A8", "客户类别", 'G', 20, "AB"},
                     {"Linkman", "A8", "联系人", kPlain, 0, ""},
                     {"ClientAddr", "A48", "地址", kPlain, 0, ""},
                     {"ClientTel", "A20", "电话", kPlain, 0, ""},
                     {"ClientFax", "A20", "传真", kPlain, 0, ""},
                     {"ClientCity", "A8", "所在城市", 'G', 18, "ABC"},
                     {"ClientCable", "A8", "电报挂号", kPlain, 0, ""},
                     {"ClientBank", "A32", "开户银行", kPlain, 0, ""},
                     {"ClientAccount", "A24", "银行帐号", kPlain, 0, ""},
                     {"ClientPost", "A6", "邮政编码", kPlain, 0, ""},
                     {"ClientTrade", "A8", "所属行业", 'G', 21, "AB"},
                     {"ClientGrade", "A1", "信用等级", kPlain, 0, ""},
                     {"ClientTerm", "A8", "信用期限", 'G', 19, "AB"},
                     {"CreditLimit", "$", "信用额度", kPlain, 0, ""},
                     {"ClientNote", "A40", "备注", kPlain, 0, ""}}});
  // Protected after writing, like ORGANIZE, but with the other password. The staff code is as wide
  // as the staff fields in contracts, sales and purchases.
  tables.push_back({"STAFF",
                    P::Data,
                    1,
                    {{"StaffCode", "A8", "职员编号", kPlain, 0, ""},
                     {"StaffName", "A8", "姓名", kPlain, 0, ""},
                     {"StaffSex", "A2", "性别", kPlain, 0, ""},
                     {"StaffBirth", "D", "出生日期", kPlain, 0, ""},
                     {"StaffDept", "A16", "所在部门", kPlain, 0, ""},
                     {"StaffDuty", "A8", "职务", kPlain, 0, ""},
                     {"StaffEdu", "A8", "文化程度", kPlain, 0, ""},
                     {"StaffTel", "A20", "联系电话", kPlain, 0, ""},
                     {"StaffAddr", "A40", "家庭住址", kPlain, 0, ""},
                     {"StaffJoinDate", "D", "参加工作", kPlain, 0, ""},
                     {"StaffSalary", "$", "基本工资", kPlain, 0, ""},
                     {"StaffIdCard", "A18", "身份证号", kPlain, 0, ""}}});
  tables.push_back({"GOODSALE",
                    P::Data,
                    0,
                    {{"SaleBillNo", "A12", "销售单号", kPlain, 0, ""},
                     {"SaleDate", "D", "销售日期", kPlain, 0, ""},
                     {"SaleGoods", "A8", "商品编号", 'G', 0, "ABC"},
                     {"SaleGoodsName", "A24", "商品名称", 'X', 0, "BC"},
                     {"SaleUnitPrice", "$", "销售单价", kPlain, 0, ""},
                     {"SaleQuantity", "N", "销售数量", 'Y', 0, ""},
                     {"SaleAmount", "$", "销售金额", kPlain, 0, ""},
                     {"SaleClient", "A8", "客户编号", 'G', 1, "AB"},
                     {"SaleStaff", "A8", "职员编号", 'G', 2, "AB"}}});
  // Mirrors GOODSALE under names of its own, because one name can have only one caption: the unit
  // price is a sales price there and a purchase price here.
  tables.push_back({"INCOGOOD",
                    P::Data,
                    0,
                    {{"InBillNo", "A12", "进货单号", kPlain, 0, ""},
                     {"InDate", "D", "进货日期", kPlain, 0, ""},
                     {"InGoods", "A8", "商品编号", 'G', 0, "ABC"},
                     {"InGoodsName", "A24", "商品名称", 'X', 0, "BC"},
                     {"InUnitPrice", "$", "进货单价", kPlain, 0, ""},
                     {"InQuantity", "N", "进货数量", 'Y', 0, ""},
                     {"InAmount", "$", "进货金额", kPlain, 0, ""},
                     {"InSupplier", "A32", "供货单位", kPlain, 0, ""},
                     {"InStaff", "A8", "职员编号", 'G', 2, "AB"}}});
  // Lines of contracts not yet in force. WriteSide fills them with the same calls as SALEWORK and
  // SUPLWORK, so the four structures must stay equal.
  tables.push_back({"SALECNTC", P::Data, 0, ContractLineFields()});
  tables.push_back({"SUPLCNTC", P::Data, 0, ContractLineFields()});
  tables.push_back({"STORE",
                    P::Data,
                    1,
                    {{"StoreGoods", "A8", "商品编号", 'G', 0, "ABC"},
                     {"StoreGoodsName", "A24", "商品名称", 'X', 0, "BA"},
                     {"StoreQuantity", "N", "库存数量", kPlain, 0, ""},
                     {"StoreAmount", "$", "库存金额", kPlain, 0, ""},
                     {"StorePlace", "A16", "存放地点", kPlain, 0, ""},
                     {"StoreCheckDate", "D", "盘点日期", kPlain, 0, ""}}});
  // Stores the goods by code alone, as OUPTSTOR does; the name has to be looked up in GOODS.
  tables.push_back({"INCOSTOR",
                    P::Data,
                    0,
                    {{"RecvNo", "A12", "入库单号", kPlain, 0, ""},
                     {"RecvDate", "D", "入库日期", kPlain, 0, ""},
                     {"RecvGoods", "A8", "商品编号", 'G', 0, "ABC"},
                     {"RecvQuantity", "N", "入库数量", kPlain, 0, ""},
                     {"RecvStore", "A16", "仓库", kPlain, 0, ""},
                     {"RecvHandler", "A8", "经手人", kPlain, 0, ""}}});
  tables.push_back({"OUPTSTOR",
                    P::Data,
                    0,
                    {{"IssueNo", "A12", "出库单号", kPlain, 0, ""},
                     {"IssueDate", "D", "出库日期", kPlain, 0, ""},
                     {"IssueGoods", "A8", "商品编号", 'G', 0, "ABC"},
                     {"IssueQuantity", "N", "出库数量", kPlain, 0, ""},
                     {"IssueClient", "A8", "客户编号", 'G', 1, "AB"},
                     {"IssueHandler", "A8", "经手人", kPlain, 0, ""}}});
  tables.push_back({"LACKGOOD",
                    P::Data,
                    0,
                    {{"LackGoods", "A8", "商品编号", 'G', 0, "ABC"},
                     {"LackGoodsName", "A24", "商品名称", 'X', 0, "BA"},
                     {"LackQuantity", "N", "缺货数量", kPlain, 0, ""},
                     {"LackDate", "D", "登记日期", kPlain, 0, ""},
                     {"LackClient", "A8", "客户编号", 'G', 1, "AB"}}});
  // The loss style is A10 to match the code in LOSTSTYL, which has the same caption.
  tables.push_back({"LOSTSTOR",
                    P::Data,
                    0,
                    {{"LostNo", "A12", "损坏单号", kPlain, 0, ""},
                     {"LostDate", "D", "损坏日期", kPlain, 0, ""},
                     {"LostGoods", "A8", "商品编号", 'G', 0, "ABC"},
                     {"LostQuantity", "N", "损坏数量", kPlain, 0, ""},
                     {"LostStyle", "A10", "损坏类型", 'Z', 25, "A"},
                     {"LostAmount", "$", "损失金额", kPlain, 0, ""}}});
  // The market flag row must equal the one in GOODS, because both tables use the same field name
  // and the dictionary has no table name to tell them apart.
  tables.push_back({"MARKET",
                    P::Data,
                    1,
                    {{"MarketGoods", "A8", "商品编号", 'G', 0, "ABC"},
                     {"MarketDate", "D", "调查日期", kPlain, 0, ""},
                     {"MarketPlace", "A16", "调查地点", kPlain, 0, ""},
                     {"MarketPrice", "$", "市场价格", kPlain, 0, ""},
                     {"MarketFlag", "A4", "市场标志", 'G', 26, "AB"},
                     {"MarketNote", "A40", "市场动态", kPlain, 0, ""}}});
  tables.push_back({"DOCUMENT",
                    P::Data,
                    1,
                    {{"DocNo", "A12", "文件编号", kPlain, 0, ""},
                     {"DocTitle", "A40", "文件标题", kPlain, 0, ""},
                     {"DocClass", "A8", "文件类别", 'Z', 27, "A"},
                     {"DocDate", "D", "存档日期", kPlain, 0, ""},
                     {"DocKeeper", "A8", "保管人", kPlain, 0, ""},
                     {"DocPlace", "A16", "存放位置", kPlain, 0, ""}}});
  // Address, telephone and post code have names of their own, so their widths and captions can
  // differ from those in CLIENT: the address is A40 here and A48 there.
  tables.push_back({"NAMECARD",
                    P::Data,
                    1,
                    {{"CardCode", "A6", "名片编号", kPlain, 0, ""},
                     {"CardName", "A8", "姓名", kPlain, 0, ""},
                     {"CardTitle", "A16", "职务", kPlain, 0, ""},
                     {"CardCompany", "A32", "工作单位", kPlain, 0, ""},
                     {"CardAddr", "A40", "地址", kPlain, 0, ""},
                     {"CardTel", "A20", "电话", kPlain, 0, ""},
                     {"CardFax", "A20", "传真", kPlain, 0, ""},
                     {"CardPost", "A6", "邮编", kPlain, 0, ""},
                     {"CardPager", "A20", "寻呼机", kPlain, 0, ""},
                     {"CardNote", "A30", "备注", kPlain, 0, ""}}});
  // The six bytes of the weekday hold three Chinese characters, such as 星期一.
  tables.push_back({"MANDAILY",
                    P::Data,
                    1,
                    {{"DiaryDate", "D", "日期", kPlain, 0, ""},
                     {"DiaryWeek", "A6", "星期", kPlain, 0, ""},
                     {"DiaryWeather", "A8", "天气", kPlain, 0, ""},
                     {"DiaryEvent", "A50", "主要事项", kPlain, 0, ""},
                     {"DiaryPlace", "A16", "地点", kPlain, 0, ""},
                     {"DiaryPerson", "A20", "有关人员", kPlain, 0, ""},
                     {"DiaryNote", "A40", "备注", kPlain, 0, ""}}});
  // One record per contract, with the header alone. SALENAME lists the contracts of SALECNTC and
  // SALEWNAM those of SALEWORK; the purchase tables pair in the same way.
  tables.push_back({"SALENAME", P::Data, 1, ContractHeaderFields()});
  tables.push_back({"SUPLNAME", P::Data, 1, ContractHeaderFields()});
  tables.push_back({"SALEWNAM", P::Data, 1, ContractHeaderFields()});
  tables.push_back({"SUPLWNAM", P::Data, 1, ContractHeaderFields()});
  tables.push_back({"SALEWORK", P::Data, 0, ContractLineFields()});
  tables.push_back({"SUPLWORK", P::Data, 0, ContractLineFields()});

  // The one table in the rates directory. Its rates are of type N, while prices in the other
  // tables are of type $.
  tables.push_back({"MONYRATE",
                    P::Rates,
                    1,
                    {{"CurrencyCode", "A4", "货币代码", kPlain, 0, ""},
                     {"CurrencyName", "A10", "货币名称", kPlain, 0, ""},
                     {"BuyingRate", "N", "买入价", kPlain, 0, ""},
                     {"SellingRate", "N", "卖出价", kPlain, 0, ""},
                     {"MiddleRate", "N", "中间价", kPlain, 0, ""},
                     {"RateDate", "D", "公布日期", kPlain, 0, ""}}});
  return tables;
}

}  // namespace

// The list is built at the first call and lives until the program ends, so pointers into it stay
// valid. It must stay const: growing the vector could move its elements and leave those pointers
// dangling.
const std::vector<DemoTable>& DemoTables() {
  static const std::vector<DemoTable> tables = BuildTables();
  return tables;
}

// Compares the exact, case-sensitive name and returns nullptr for an unknown one. WriteSide and
// Protect dereference the result at once, so the names they use have to be listed in BuildTables.
const DemoTable* FindDemoTable(const std::string& name) {
  for (const DemoTable& table : DemoTables()) {
    if (name == table.name) return &table;
  }
  return nullptr;
}

// Dictionary entries for names that no table above contains; their captions keep to the same limit
// of 8 bytes.
const std::vector<DemoField>& DemoExtraDictionary() {
  static const std::vector<DemoField> extra = {
      {"Radio", "A6", "所占比例", kPlain, 0, ""},
      {"ChgNum", "A10", "增减数额", kPlain, 0, ""},
      {"ChgRadio", "A6", "增减比例", kPlain, 0, ""},
  };
  return extra;
}

// Each result ends in a slash, except the empty one for Current, so a caller can append the table
// name directly: DATA/ and GOODS give DATA/GOODS.
std::string DemoPlaceDirectory(DemoPlace place) {
  switch (place) {
    case DemoPlace::Current:
      return "";
    case DemoPlace::System:
      return kDemoSystemDirectory;
    case DemoPlace::Codes:
      return kDemoCodesDirectory;
    case DemoPlace::Data:
      return kDemoDataDirectory;
    case DemoPlace::Rates:
      return kDemoRatesDirectory;
  }
  // Reached only by a value without a case above. A place added to DemoPlace needs its own case,
  // or its tables land in the installation directory itself.
  return "";
}

}  // namespace qh
