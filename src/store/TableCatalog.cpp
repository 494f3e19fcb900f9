// The catalog's stored texts, the table titles and the derived table names.
#include "store/TableCatalog.h"

#include <cstring>

namespace qh {

namespace {

// The program's data: a group digit (1 system, 2 code tables, 3 business
// data) and a bare table name, or a name in the current directory.
#define QH_STORED_CATALOG                                                                        \
  "3GOODS", "3CLIENT", "3STAFF", "3GOODSALE", "3INCOGOOD", "3SALECNTC", "3SUPLCNTC", "3STORE",   \
      "3INCOSTOR", "3OUPTSTOR", "3LACKGOOD", "3LOSTSTOR", "3MARKET", "3DOCUMENT", "3NAMECARD",   \
      "3MANDAILY", "1CODETRAN", "2NATIZONE", "2NATIXZQH", "2CLITRMCL", "2CLITCLAF", "2PROFESON", \
      "2CNTCSTYL", "2GGODSWAY", "2PAYMWAYS", "2LOSTSTYL", "2MARKFLAG", "2DOCUCLAF", "3SALENAME", \
      "3SUPLNAME", "3SALEWNAM", "3SUPLWNAM", "3SALEWORK", "3SUPLWORK", "1ENGCH", "1SEACOND",     \
      "1SSEACOND", "1STACOND", "USER", "ORGANIZE", "1CHANFLAG", "TMPTABLE", "RLTTABLE"

const char kStoredCatalog[kCatalogSlots][kCatalogSlotSize] = {QH_STORED_CATALOG};

// The length of a path less its last `dropped` characters (0 when shorter).
size_t StemLength(const char* path, size_t dropped) {
  size_t length = std::strlen(path);
  return length > dropped ? length - dropped : 0;
}

}  // namespace

char TableCatalog[kCatalogSlots][kCatalogSlotSize] = {QH_STORED_CATALOG};

#undef QH_STORED_CATALOG

const char TableTitles[kTitledSlots][9] = {
    "商品库",   "客户库",   "职员库",   "销售库",   "进货库",   "销售合同", "进货合同",
    "库存库",   "入库单库", "出库单库", "缺货库",   "损坏库",   "市场库",   "文件存放",
    "名片库",   "经理日志", "CODETRAN", "地区库",   "地名库",   "CLITRMCL", "CLITCLAF",
    "PROFESON", "CNTCSTYL", "GGODSWAY", "PAYMWAYS", "LOSTSTYL", "MARKFLAG", "DOCUCLAF",
    "SALENAME", "SUPLNAME", "SALEWNAM", "SUPLWNAM", "销售合同", "进货合同"};

void ResetTableCatalog() {
  std::memcpy(TableCatalog, kStoredCatalog, sizeof TableCatalog);
}

std::string ContractListPath(const char* contractPath) {
  return std::string(contractPath, StemLength(contractPath, 4)) + "NAME";
}

std::string WorkListPath(const char* workPath) {
  return std::string(workPath, StemLength(workPath, 4)) + "WNAM";
}

std::string ScratchTableName(const char* contractPath) {
  size_t start = StemLength(contractPath, 8);
  size_t length = std::strlen(contractPath) - start;
  return std::string(contractPath + start, length < 4 ? length : 4) + "TEMP";
}

}  // namespace qh
