// Tables the benchmarks share: a keyed code table of many records in the
// layout of the system's code tables (a text key, a name, a number, a date
// and a short), as a pick list browses it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "store/TableStore.h"

namespace qh::bench {

// Keys "0000000", "0000010", ... in key order; the engine must be started.
inline void WriteKeyedCodeTable(const char* path, int records) {
  const char* names[] = {"Code", "Name", "Amount", "Signed", "Count"};
  const char* types[] = {"A8", "A32", "N", "D", "S"};
  TableCreate(path, 5, names, types, 1);
  TableHandle table;
  RecordHandle buffer;
  TableOpen(path, &table);
  RecordBufferOpen(table, &buffer);
  for (int i = 0; i < records; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "%07d", i * 10);
    FieldPutText(buffer, 1, code);
    FieldPutText(buffer, 2, "北京市启衡商务有限公司");
    FieldPutNumber(buffer, 3, 1234.5 + i);
    FieldPutDate(buffer, 4, 729000 + i % 2000);
    FieldPutShort(buffer, 5, static_cast<int16_t>(i % 30000));
    RecordInsert(table, buffer);
  }
  RecordBufferClose(buffer);
  TableClose(table);
}

}  // namespace qh::bench
