// Running the built program headless in a fresh demo installation: the
// fixture of the end-to-end tests.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "platform/Charset.h"
#include "store/TableStore.h"

namespace qh {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// Field n (from 1) of a row, and its value as a number (0 when blank).
inline const std::string& FieldAt(const Row& row, uint16_t field) {
  return row.at(field - 1u);
}
inline double NumberAt(const Row& row, uint16_t field) {
  return FieldAt(row, field).empty() ? 0 : std::stod(FieldAt(row, field));
}

// Every record of a table in this process, each field as the engine's text
// (UTF-8): dates as MM/DD/YYYY, numbers in their shortest exact form.
inline Rows ReadTable(const fs::path& path) {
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

struct Outcome {
  int exitCode = -1;
  std::string errors;
};

// Runs the program in `dir` with the arguments (after `env`, a prefix such
// as "env -u DISPLAY"); stderr is kept.
inline Outcome RunBinary(const fs::path& dir, const std::vector<std::string>& args,
                         const std::string& env = "") {
  const fs::path errFile = dir / "stderr.txt";
  std::string command = "cd " + Quote(dir.string()) + " && " + env + " " + Quote(QIHENG_BINARY);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " </dev/null >/dev/null 2>" + Quote(errFile.string());
  const int status = std::system(command.c_str());
  Outcome outcome;
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.errors = ReadFile(errFile);
  return outcome;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    root_ = fs::temp_directory_path() / ("qiheng-e2e-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    install_ = root_ / "install";
    out_ = root_ / "out";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void MakeDemo(const std::string& today = "2026-12-22") {
    const Outcome made = RunBinary(root_, {"--demo", install_.string(), "--today", today});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
  }
  // Runs a key script headless in the installation.
  Outcome RunScript(const std::string& script, const std::string& today = "2026-12-22") {
    const fs::path keys = root_ / "keys.txt";
    std::ofstream(keys, std::ios::binary) << script;
    return RunBinary(install_, {"--headless", "--keys", keys.string(), "--out", out_.string(),
                                "--today", today});
  }
  std::vector<test::TextRun> Dump(const std::string& name) {
    const fs::path file = out_ / (name + ".txt");
    EXPECT_TRUE(fs::exists(file)) << file;
    return test::ParseReadout(ReadFile(file));
  }
  std::string OutFile(const std::string& name) { return ReadFile(out_ / name); }

  fs::path root_, install_, out_;
};

}  // namespace qh
