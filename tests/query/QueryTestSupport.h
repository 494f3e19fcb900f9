// Test support for the query tests: a small contract work table in slot 32
// with its dictionary, the saved-query tables, and readers of the tables
// a query leaves behind.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/DictionaryTestSupport.h"
#include "store/TableCatalog.h"
#include "store/TableStore.h"

namespace qh::test {

constexpr uint16_t kWorkSlot = 32;

// The work table: client name (A20), amount ($), signing date (D), count
// (S), note (A8, kind E: never a condition field).
inline void CreateQueryTables(const std::vector<std::vector<FieldValue>>& lines) {
  std::strcpy(TableCatalog[34], "ENGCH");
  std::strcpy(TableCatalog[35], "SEACOND");
  std::strcpy(TableCatalog[36], "SSEACOND");
  std::strcpy(TableCatalog[37], "STACOND");
  std::strcpy(TableCatalog[kWorkSlot], "WORK");
  CreateDictionary(
      "ENGCH",
      {Dictionary("ClientName", "X", 1, "B", "客户名称"), Dictionary("Amount", "A", 0, "", "金额"),
       Dictionary("SignDate", "", 0, "", "签定时间"), Dictionary("Pieces", "", 0, "", "件数"),
       Dictionary("Note", "E", 0, "", "备注")});
  CreateTable("WORK", TableSpec{{"ClientName", "Amount", "SignDate", "Pieces", "Note"},
                                {"A20", "$", "D", "S", "A8"},
                                lines});
  const TableSpec saved{
      {"TableSlot", "QueryName", "ConditionFlags", "DisplayFlags"}, {"S", "A36", "A35", "A35"}, {}};
  CreateTable("SEACOND", saved);
  CreateTable("SSEACOND", saved);
  CreateTable("STACOND", TableSpec{{"TableSlot", "StatName", "Settings1", "Settings2", "Settings3"},
                                   {"S", "A36", "A3", "A4", "A3"},
                                   {}});
}

// Every record of a table, each field in its text form.
inline std::vector<std::vector<std::string>> ReadAll(const char* path) {
  std::vector<std::vector<std::string>> records;
  TableHandle table = 0;
  RecordHandle buffer = 0;
  if (TableOpen(path, &table) != 0) return records;
  uint16_t fields = 0;
  FieldCount(table, &fields);
  RecordBufferOpen(table, &buffer);
  for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) {
    RecordGet(table, buffer);
    std::vector<std::string> record;
    for (uint16_t f = 1; f <= fields; ++f) {
      char text[256] = {};
      FieldGetText(buffer, f, sizeof text, text);
      record.emplace_back(text);
    }
    records.push_back(record);
  }
  RecordBufferClose(buffer);
  TableClose(table);
  return records;
}

inline bool TableThere(const char* path) {
  bool exists = false;
  TableExists(path, &exists);
  return exists;
}

}  // namespace qh::test
