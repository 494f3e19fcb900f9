// Test support for the start-up steps (configuration and change warnings):
// a temporary current directory with real tables, and a key wait that keeps
// what the screen showed at every wait.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "platform/Charset.h"
#include "screen/KeyWait.h"
#include "screen/ScreenText.h"
#include "store/TableCatalog.h"
#include "store/TableStore.h"
#include "support/TestMachine.h"

namespace qh::test {

// Records the screen-text readout (as GB2312) each time a key is awaited.
class SnapshotKeyWait : public KeyWaitService {
 public:
  std::vector<std::string> screens;
  KeyCode ReadKey() override {
    screens.push_back(Utf8ToGb2312(ScreenTextReadout()));
    return ReadBiosKeyCode();
  }
  KeyCode ReadKeyWithHelp(uint16_t) override { return ReadKey(); }
};

// Whether a readout has a run at (x, y) in colour fg (transparent) whose
// text begins with `text`.
inline bool HasRun(const std::string& screen, int x, int y, int fg, const std::string& text) {
  std::string head =
      std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(fg) + " - " + text;
  size_t at = 0;
  while ((at = screen.find(head, at)) != std::string::npos) {
    if (at == 0 || screen[at - 1] == '\n') return true;
    ++at;
  }
  return false;
}

using FieldValue = std::variant<std::string, int16_t>;

// A table created with the engine: field names and types, then the records.
struct TableSpec {
  std::vector<const char*> names;
  std::vector<const char*> types;
  std::vector<std::vector<FieldValue>> records;
};

// keyFields: the first fields that form the primary key (0: unkeyed).
inline void CreateTable(const char* path, const TableSpec& spec, uint16_t keyFields = 0) {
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

// Each test runs in a fresh temporary directory as the current directory,
// with the engine started, the catalog and the screen as at start-up.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "qh-startup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    std::filesystem::current_path(directory_);
    ResetScreen();
    ResetTableCatalog();
    InstallKeyWaitService(&keyWait_);
    ASSERT_EQ(EngineInit(), 0);
  }
  void TearDown() override {
    EngineExit();
    InstallKeyWaitService(nullptr);
    ResetTableCatalog();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
  }

  // Queues one key per expected wait; a test that waits more often runs
  // out of keys and fails.
  void Keys(const std::vector<KeyCode>& keys) {
    for (KeyCode key : keys) machine_.queue->Push(key);
  }
  const std::vector<std::string>& Screens() const { return keyWait_.screens; }

  TestMachine machine_;
  SnapshotKeyWait keyWait_;
  std::filesystem::path previous_;
  std::filesystem::path directory_;
};

}  // namespace qh::test
