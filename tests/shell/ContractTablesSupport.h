// Reading the contract tables of an installation back after the built
// program ran in it, for the end-to-end tests of the contract life cycle:
// every record as the engine's texts, records of one contract, files as
// bytes, and the shown error box.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "EndToEndSupport.h"
#include "ShellTestSupport.h"
#include "demo/DemoLayout.h"
#include "platform/Charset.h"
#include "store/TableStore.h"

namespace qh::test {

namespace fs = std::filesystem;

using qh::Row;
using qh::Rows;

using qh::ReadTable;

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
  // Each of the four files as it was in `before` (only the name of a table
  // that differs is reported).
  void ExpectFourTablesAsBefore(const std::vector<std::string>& before) const {
    const char* names[] = {"SALECNTC", "SALENAME", "SALEWORK", "SALEWNAM"};
    const std::vector<std::string> now = FourTables();
    for (size_t i = 0; i < now.size(); ++i) {
      EXPECT_TRUE(now[i] == before.at(i)) << names[i] << " was changed";
    }
  }
  Rows TableRows(const char* table) const { return ReadTable(Data(table)); }
  void ExpectRan(const Outcome& run) { ASSERT_EQ(run.exitCode, 0) << run.errors; }
};

// Puts rows (texts as ReadTable gives them) into a table.
inline void InsertRows(const fs::path& path, const Rows& rows) {
  ASSERT_EQ(EngineInit(), 0);
  TableHandle table = 0;
  RecordHandle buffer = 0;
  ASSERT_EQ(TableOpen(path.c_str(), &table), 0);
  ASSERT_EQ(RecordBufferOpen(table, &buffer), 0);
  for (const Row& row : rows) {
    ASSERT_EQ(RecordBufferClear(buffer), 0);
    for (size_t i = 0; i < row.size(); ++i) {
      ASSERT_EQ(FieldPutText(buffer, static_cast<uint16_t>(i + 1), Utf8ToGb2312(row[i]).c_str()),
                0);
    }
    ASSERT_EQ(RecordInsert(table, buffer), 0);
  }
  RecordBufferClose(buffer);
  ASSERT_EQ(TableClose(table), 0);
  EngineExit();
}

// Writes a table again with the same records, keyed on its first
// `keyFields` fields, field `retyped` (0: none) given the type `newType`.
inline void RebuildTable(const fs::path& path, uint16_t keyFields, uint16_t retyped = 0,
                         const char* newType = "") {
  const Rows rows = ReadTable(path);
  ASSERT_EQ(EngineInit(), 0);
  TableHandle table = 0;
  ASSERT_EQ(TableOpen(path.c_str(), &table), 0);
  uint16_t count = 0;
  ASSERT_EQ(FieldCount(table, &count), 0);
  std::vector<std::string> names(count), types(count);
  for (uint16_t field = 1; field <= count; ++field) {
    char text[32] = {};
    ASSERT_EQ(FieldName(table, field, 25, text), 0);
    names[field - 1u] = text;
    ASSERT_EQ(FieldType(table, field, 5, text), 0);
    types[field - 1u] = field == retyped ? newType : text;
  }
  ASSERT_EQ(TableClose(table), 0);
  std::vector<const char*> namePointers, typePointers;
  for (uint16_t i = 0; i < count; ++i) {
    namePointers.push_back(names[i].c_str());
    typePointers.push_back(types[i].c_str());
  }
  ASSERT_EQ(TableCreate(path.c_str(), count, namePointers.data(), typePointers.data(), keyFields),
            0);
  EngineExit();
  InsertRows(path, rows);
}

// The contract tables read as rows, the contracts found in them, and the
// check that no line is left without its list record.
class LifeCycleTest : public ContractTablesTest {
 protected:
  Rows Lines() const { return TableRows("SALECNTC"); }
  Rows List() const { return TableRows("SALENAME"); }
  Rows Work() const { return TableRows("SALEWORK"); }
  Rows WorkList() const { return TableRows("SALEWNAM"); }

  // A contract of the list with at least `lines` lines in the line table.
  static std::string ContractWith(const Rows& list, const Rows& lines, size_t count) {
    for (const Row& record : list) {
      const std::string& number = FieldOf(record, ContractField::Number);
      if (RowsOf(lines, number).size() >= count) return number;
    }
    ADD_FAILURE() << "no contract with " << count << " lines";
    return "";
  }
  std::string EnteredContract(size_t lines) const { return ContractWith(List(), Lines(), lines); }
  std::string ContractInForce(size_t lines) const {
    return ContractWith(WorkList(), Work(), lines);
  }

  // Every line's number is in its list: no orphan lines in either pair.
  void ExpectNoOrphanLines() const {
    for (const auto& [lines, list] :
         {std::pair{"SALECNTC", "SALENAME"}, std::pair{"SALEWORK", "SALEWNAM"}}) {
      std::set<std::string> listed;
      for (const Row& record : TableRows(list))
        listed.insert(FieldOf(record, ContractField::Number));
      for (const Row& line : TableRows(lines)) {
        EXPECT_TRUE(listed.count(FieldOf(line, ContractField::Number)))
            << lines << " holds " << FieldOf(line, ContractField::Number)
            << " without its list record";
      }
    }
  }

  std::string Flags() const {
    const Rows flags = ReadTable(install_ / "SYSTEM" / "CHANFLAG");
    return flags.empty() ? "" : FieldOf(flags[0], 2);
  }
};

}  // namespace qh::test
