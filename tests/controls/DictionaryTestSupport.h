// Test support for the parts that read the field dictionary: keyed tables
// (ENGCH, CODETRAN and the code tables are keyed on field 1) and the error
// number the error box showed on a recorded screen.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "startup/StartupTestSupport.h"

namespace qh::test {

// A table keyed on its first keyFields fields, its records given as in
// CreateTable (texts are read in each field's own text form).
inline void CreateKeyedTable(const char* path, const TableSpec& spec, uint16_t keyFields = 1) {
  CreateTable(path, spec, keyFields);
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
