// The catalog's stored texts and titles, its reset, and the derived names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/TableCatalog.h"

namespace qh {
namespace {

struct SlotCase {
  int slot;
  const char* stored;
};

// The catalog is writable and shared by the whole program, so the test resets it first instead of
// relying on what ran before.
TEST(TableCatalog, HoldsTheStoredTexts) {
  ResetTableCatalog();
  const SlotCase cases[] = {
      {0, "3GOODS"},     {5, "3SALECNTC"},  {13, "3DOCUMENT"}, {16, "1CODETRAN"},
      {17, "2NATIZONE"}, {27, "2DOCUCLAF"}, {28, "3SALENAME"}, {32, "3SALEWORK"},
      {33, "3SUPLWORK"}, {34, "1ENGCH"},    {37, "1STACOND"},  {38, "USER"},
      {39, "ORGANIZE"},  {40, "1CHANFLAG"}, {41, "TMPTABLE"},  {42, "RLTTABLE"}};
  for (const auto& c : cases) EXPECT_STREQ(TableCatalog[c.slot], c.stored) << "slot " << c.slot;
}

TEST(TableCatalog, ResetPutsWrittenSlotsBack) {
  // The three texts written here are longer than the stored ones, so a reset that failed to end a
  // text properly would leave a visible tail.
  std::strcpy(TableCatalog[38], "SALETEMP");
  std::strcpy(TableCatalog[37], "DBF\\MONYRATE");
  std::strcpy(TableCatalog[5], "D3\\SALECNTC");
  ResetTableCatalog();
  EXPECT_STREQ(TableCatalog[38], "USER");
  EXPECT_STREQ(TableCatalog[37], "1STACOND");
  EXPECT_STREQ(TableCatalog[5], "3SALECNTC");
}

TEST(TableTitles, ChineseTitlesAndLatinNames) {
  // Titles belong to slots and need not be unique: slots 5 and 32 have the same one.
  const SlotCase cases[] = {{0, "商品库"},    {1, "客户库"},    {2, "职员库"},    {5, "销售合同"},
                            {13, "文件存放"}, {15, "经理日志"}, {16, "CODETRAN"}, {17, "地区库"},
                            {18, "地名库"},   {22, "CNTCSTYL"}, {28, "SALENAME"}, {31, "SUPLWNAM"},
                            {32, "销售合同"}, {33, "进货合同"}};
  for (const auto& c : cases) EXPECT_STREQ(TableTitles[c.slot], c.stored) << "slot " << c.slot;
  // Four Chinese characters fill the 8 bytes a title holds.
  EXPECT_EQ(std::strlen(TableTitles[13]), 8u);
}

TEST(DerivedNames, FromSlotPaths) {
  struct Case {
    // A function pointer lets one table of cases drive all three derivations.
    std::string (*derive)(const char*);
    const char* path;
    const char* expected;
  };
  // The list names keep the directory and change the end of the name: SALECNTC becomes SALENAME,
  // SALEWORK becomes SALEWNAM. The scratch name drops the directory and puts TEMP after the first
  // four letters, so D3\SALECNTC gives SALETEMP.
  const Case cases[] = {
      {ContractListPath, "D3\\SALECNTC", "D3\\SALENAME"},
      {ContractListPath, "C:\\DATA\\SUPLCNTC", "C:\\DATA\\SUPLNAME"},
      {ContractListPath, "SALECNTC", "SALENAME"},
      {WorkListPath, "D3\\SALEWORK", "D3\\SALEWNAM"},
      {WorkListPath, "SUPLWORK", "SUPLWNAM"},
      {ScratchTableName, "D3\\SALECNTC", "SALETEMP"},
      {ScratchTableName, "C:\\DATA\\SUPLWORK", "SUPLTEMP"},
      {ScratchTableName, "SALECNTC", "SALETEMP"},
      // Paths shorter than a table name still give a bounded name.
      {ContractListPath, "AB", "NAME"},
      {ScratchTableName, "CNTC", "CNTCTEMP"},
      {ScratchTableName, "", "TEMP"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.derive(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace qh
