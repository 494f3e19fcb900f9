// qiheng-sales --export TABLE FILE.csv: the CSV read back with an RFC 4180
// reader against the table as the store reads it (every record, every
// field, captions as the header), a protected table through the settings'
// passwords, quoting and blanks of every field type, and the failures that
// give the engine's message and exit code 2. The installation is left as
// it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "ShellTestSupport.h"
#include "platform/Charset.h"
#include "store/TableStore.h"

namespace qh {
namespace {

using test::U8;

// RFC 4180: fields split at commas, lines at CRLF, quoted fields with
// doubled quotes and any character inside. False when the text is not
// well formed.
bool ParseCsv(const std::string& text, Rows& rows) {
  rows.clear();
  Row row;
  std::string field;
  bool quoted = false, wasQuoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      if (!field.empty() || wasQuoted) return false;
      quoted = wasQuoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
      wasQuoted = false;
    } else if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return false;
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      wasQuoted = false;
      ++i;
    } else if (c == '\n') {
      return false;
    } else {
      field += c;
    }
  }
  return !quoted && row.empty() && field.empty();
}

// The engine's text of a date (MM/DD/YYYY) as the export writes it.
std::string IsoDate(const std::string& engineText) {
  if (engineText.size() != 10) return engineText;
  return engineText.substr(6, 4) + "-" + engineText.substr(0, 2) + "-" + engineText.substr(3, 2);
}

// Every file of the installation with its bytes (stderr.txt, which the
// test's own runs leave there, left out).
std::map<std::string, std::string> DirectoryBytes(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().filename() != "stderr.txt") {
      files[entry.path().string()] = ReadFile(entry.path());
    }
  }
  return files;
}

// The files that differ between two snapshots, by name.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) {
    auto it = before.find(name);
    if (it == before.end() || it->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : before) {
    if (after.count(name) == 0) names.push_back(name);
  }
  return names;
}

class TableExportTest : public EndToEndTest {
 protected:
  Outcome Export(const std::string& table, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--export", table, csv_.string()};
    args.insert(args.end(), more.begin(), more.end());
    return RunBinary(install_, args);
  }
  Rows ReadCsv() {
    const std::string text = ReadFile(csv_);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
    Rows rows;
    EXPECT_TRUE(ParseCsv(text.substr(3), rows)) << text.substr(0, 400);
    return rows;
  }
  fs::path csv_ = fs::temp_directory_path() / ("qiheng-export-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(std::rand()) + ".csv");
  void TearDown() override {
    std::error_code ec;
    fs::remove(csv_, ec);
    EndToEndTest::TearDown();
  }
};

TEST_F(TableExportTest, EveryRecordOfTheWorkTableReadsBackAsTheStoreHoldsIt) {
  MakeDemo();
  const auto before = DirectoryBytes(install_);
  const Outcome run = Export("SALEWORK");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(Changed(before, DirectoryBytes(install_)), std::vector<std::string>{});

  const Rows table = ReadTable(install_ / "DATA" / "SALEWORK");
  const Rows csv = ReadCsv();
  ASSERT_EQ(csv.size(), table.size() + 1);
  ASSERT_FALSE(table.empty());
  const Row& header = csv[0];
  ASSERT_EQ(header.size(), table[0].size());
  EXPECT_EQ(header[0], U8(u8"合同编号"));
  EXPECT_EQ(header[1], U8(u8"签定时间"));
  EXPECT_EQ(header[10], U8(u8"合同总额"));
  // Field 2 is the signing date, 11 the total, 16 a quantity, 17 an amount.
  for (size_t r = 0; r < table.size(); ++r) {
    const Row& line = csv[r + 1];
    ASSERT_EQ(line.size(), header.size()) << r;
    for (size_t f = 0; f < line.size(); ++f) {
      const std::string& stored = table[r][f];
      if (f == 1 || f == 18) {
        EXPECT_EQ(line[f], IsoDate(stored)) << r << " " << f;
      } else if (f == 10 || (f >= 14 && f <= 17) || f == 24 || f == 25) {
        ASSERT_EQ(line[f].empty(), stored.empty()) << r << " " << f;
        if (stored.empty()) continue;
        EXPECT_EQ(line[f].find_first_of("e,"), std::string::npos) << line[f];
        EXPECT_NEAR(std::stod(line[f]), std::stod(stored), 1e-6 * std::abs(std::stod(stored)))
            << r << " " << f;
      } else {
        EXPECT_EQ(line[f], stored) << r << " " << f;
      }
    }
  }
}

TEST_F(TableExportTest, AProtectedTableNeedsTheSettingsPasswords) {
  MakeDemo();
  const Outcome run = Export("STAFF");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_GT(ReadCsv().size(), 1u);

  std::ofstream(root_ / "none.ini") << "[display]\nscale = 1\n";
  const Outcome refused = Export("STAFF", {"--settings", (root_ / "none.ini").string()});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.errors.find("error 12:"), std::string::npos) << refused.errors;
}

TEST_F(TableExportTest, EveryFieldTypeWithBlanksQuotesAndLineBreaks) {
  MakeDemo();
  ASSERT_EQ(EngineInit(), 0);
  const std::string path = (install_ / "EXPORTME").string();
  const char* names[] = {"Name", "Amount", "Day", "Count", "Price"};
  const char* types[] = {"A20", "N", "D", "S", "$"};
  ASSERT_EQ(TableCreate(path.c_str(), 5, names, types), 0);
  TableHandle table = 0;
  RecordHandle buffer = 0;
  ASSERT_EQ(TableOpen(path.c_str(), &table), 0);
  ASSERT_EQ(RecordBufferOpen(table, &buffer), 0);
  EngineDate day = 0;
  ASSERT_EQ(DateEncode(2, 29, 2024, &day), 0);
  ASSERT_EQ(FieldPutText(buffer, 1, Utf8ToGb2312(U8(u8"甲,\"乙\"\r\n丙")).c_str()), 0);
  ASSERT_EQ(FieldPutNumber(buffer, 2, -1234.5), 0);
  ASSERT_EQ(FieldPutDate(buffer, 3, day), 0);
  ASSERT_EQ(FieldPutShort(buffer, 4, -7), 0);
  ASSERT_EQ(FieldPutNumber(buffer, 5, 0.1), 0);
  ASSERT_EQ(RecordInsert(table, buffer), 0);
  ASSERT_EQ(RecordBufferClear(buffer), 0);
  ASSERT_EQ(RecordInsert(table, buffer), 0);
  ASSERT_EQ(RecordBufferClose(buffer), 0);
  ASSERT_EQ(TableClose(table), 0);
  ASSERT_EQ(EngineExit(), 0);

  const Outcome run = Export(path);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string text = ReadFile(csv_);
  EXPECT_NE(text.find(U8(u8"\"甲,\"\"乙\"\"\r\n丙\"")), std::string::npos) << text;
  // Fields without an ENGCH caption are headed by their names.
  EXPECT_EQ(ReadCsv(), (Rows{{"Name", "Amount", "Day", "Count", "Price"},
                             {U8(u8"甲,\"乙\"\r\n丙"), "-1234.5", "2024-02-29", "-7", "0.1"},
                             {"", "", "", "", ""}}));
}

TEST_F(TableExportTest, FailuresGiveTheEnginesMessageAndExitCode2) {
  MakeDemo();
  const Outcome missing = Export("NOSUCH");
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.errors.find(U8(u8"error 120: 未找到该数据表")), std::string::npos)
      << missing.errors;
  EXPECT_FALSE(fs::exists(csv_));

  // Without the installation the catalog names mean nothing.
  const Outcome outside = RunBinary(root_, {"--export", "SALEWORK", csv_.string()});
  EXPECT_EQ(outside.exitCode, 2);
  EXPECT_NE(outside.errors.find("CONFIG"), std::string::npos) << outside.errors;

  const Outcome intoDirectory = RunBinary(install_, {"--export", "SALEWORK", root_.string()});
  EXPECT_EQ(intoDirectory.exitCode, 2);
  EXPECT_NE(intoDirectory.errors.find("error 141"), std::string::npos) << intoDirectory.errors;
  EXPECT_TRUE(fs::is_directory(root_));
}

}  // namespace
}  // namespace qh
