// Reading the contract tables of an installation back after the built
// program ran in it, for the end-to-end tests of the contract life cycle:
// every record as the engine's texts, records of one contract, files as
// bytes, and the shown error box.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "ShellTestSupport.h"
#include "demo/DemoLayout.h"
#include "platform/Charset.h"
#include "store/TableStore.h"

namespace qh::test {

namespace fs = std::filesystem;

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// Every record of a table, each field as the engine's text (UTF-8): dates
// as MM/DD/YYYY, numbers in their shortest exact form.
inline Rows ReadRows(const fs::path& path) {
  Rows rows;
  const bool started = EngineInit() == 0;
  TableHandle table = 0;
  RecordHandle buffer = 0;
  EXPECT_EQ(TableOpen(path.c_str(), &table), 0) << path;
  EXPECT_EQ(RecordBufferOpen(table, &buffer), 0);
  uint16_t fields = 0;
  EXPECT_EQ(FieldCount(table, &fields), 0);
  for (ErrorCode at = RecordFirst(table); at == 0; at = RecordNext(table)) {
    EXPECT_EQ(RecordGet(table, buffer), 0);
    Row row;
    for (uint16_t field = 1; field <= fields; ++field) {
      char text[256] = {};
      EXPECT_EQ(FieldGetText(buffer, field, sizeof text, text), 0);
      row.push_back(Gb2312ToUtf8(text));
    }
    rows.push_back(row);
  }
  RecordBufferClose(buffer);
  TableClose(table);
  if (started) EngineExit();
  return rows;
}

// Field n (from 1) of a row.
inline const std::string& FieldOf(const Row& row, uint16_t field) {
  return row.at(field - 1u);
}
inline double NumberOf(const Row& row, uint16_t field) {
  return FieldOf(row, field).empty() ? 0 : std::stod(FieldOf(row, field));
}

inline Rows RowsOf(const Rows& rows, const std::string& number) {
  Rows found;
  for (const Row& row : rows) {
    if (FieldOf(row, ContractField::Number) == number) found.push_back(row);
  }
  return found;
}
inline Rows RowsWithout(const Rows& rows, const std::string& number) {
  Rows found;
  for (const Row& row : rows) {
    if (FieldOf(row, ContractField::Number) != number) found.push_back(row);
  }
  return found;
}

inline bool ShowsText(const std::vector<TextRun>& runs, const std::string& text) {
  return std::any_of(runs.begin(), runs.end(),
                     [&](const TextRun& run) { return run.text.find(text) != std::string::npos; });
}

// The number the error box shows (its number at (224, 350)); "" when no
// error is shown.
inline std::string ErrorShown(const std::vector<TextRun>& runs) {
  const auto run = RunAt(runs, 224, 350);
  return run && run->fg == 12 ? run->Trimmed() : "";
}

// The four contract tables of a demo installation.
class ContractTablesTest : public EndToEndTest {
 protected:
  fs::path Data(const char* table) const { return install_ / "DATA" / table; }
  std::string Bytes(const char* table) const { return ReadFile(Data(table).string() + ".DB"); }
  // The files of the four contract tables, to compare before and after.
  std::vector<std::string> FourTables() const {
    return {Bytes("SALECNTC"), Bytes("SALENAME"), Bytes("SALEWORK"), Bytes("SALEWNAM")};
  }
  Rows TableRows(const char* table) const { return ReadRows(Data(table)); }
  void ExpectRan(const Outcome& run) { ASSERT_EQ(run.exitCode, 0) << run.errors; }
};

}  // namespace qh::test
