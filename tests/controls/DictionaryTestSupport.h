// Test support for the parts that read the field dictionary: keyed tables
// (ENGCH, CODETRAN and the code tables are keyed on field 1) and the error
// number the error box showed on a recorded screen.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "store/StartupTestSupport.h"

namespace qh::test {

// A table keyed on its first keyFields fields, its records given as in
// CreateTable (texts are read in each field's own text form).
inline void CreateKeyedTable(const char* path, const TableSpec& spec, uint16_t keyFields = 1) {
  ASSERT_EQ(TableCreate(path, static_cast<uint16_t>(spec.names.size()), spec.names.data(),
                        spec.types.data(), keyFields),
            0);
  TableHandle table = 0;
  RecordHandle buffer = 0;
  ASSERT_EQ(TableOpen(path, &table), 0);
  ASSERT_EQ(RecordBufferOpen(table, &buffer), 0);
  for (const auto& record : spec.records) {
    ASSERT_EQ(RecordBufferClear(buffer), 0);
    for (size_t i = 0; i < record.size(); ++i) {
      auto field = static_cast<uint16_t>(i + 1);
      if (const auto* text = std::get_if<std::string>(&record[i])) {
        ASSERT_EQ(FieldPutText(buffer, field, text->c_str()), 0) << path << " field " << field;
      } else {
        ASSERT_EQ(FieldPutShort(buffer, field, std::get<int16_t>(record[i])), 0);
      }
    }
    ASSERT_EQ(RecordInsert(table, buffer), 0);
  }
  ASSERT_EQ(RecordBufferClose(buffer), 0);
  ASSERT_EQ(TableClose(table), 0);
}

// One ENGCH record: name, kind, code slot, lookup letters, caption.
inline std::vector<FieldValue> Dictionary(const char* name, const char* kind, int16_t codeSlot,
                                          const char* lookup, const char* caption) {
  return {std::string(name), std::string(kind), codeSlot, std::string(lookup),
          std::string(caption)};
}

// ENGCH as the system keeps it: 1 name, 2 kind, 3 code slot, 4 lookup
// letters, 5 caption.
inline void CreateDictionary(const char* path, std::vector<std::vector<FieldValue>> records) {
  CreateKeyedTable(path,
                   TableSpec{{"FieldName", "FieldKind", "CodeSlot", "LookupList", "FieldCaption"},
                             {"A25", "A1", "S", "A6", "A8"},
                             std::move(records)});
}

// Whether the error box on a recorded screen shows this error number (the
// box lies at (160, 324), its text 8 pixels inside).
inline bool ShowsError(const std::string& screen, ErrorCode code) {
  return HasRun(screen, 224, 350, 12, std::to_string(code));
}

}  // namespace qh::test
