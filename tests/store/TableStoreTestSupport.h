// Test support for the table engine: each test runs in a fresh temporary
// directory as the current directory with the engine started, and small
// helpers make tables and read them back.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "store/TableStore.h"
#include "store/internal/TableLock.h"
#include "store/internal/TablePath.h"

namespace qh::test {

// Within its scope no file may grow beyond `bytes`: writes fail as on a
// full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "qh-engine-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    std::filesystem::current_path(directory_);
    SetDriveMap({});
    ASSERT_EQ(EngineInit(), 0);
  }
  void TearDown() override {
    EngineExit();
    SetDriveMap({});
    SetTableLockWait(1500);
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
  }

  // A table of the given fields; keyFields leading fields form the key.
  static void Create(const char* path, std::vector<const char*> names,
                     std::vector<const char*> types, uint16_t keyFields = 0) {
    ASSERT_EQ(TableCreate(path, static_cast<uint16_t>(names.size()), names.data(), types.data(),
                          keyFields),
              0);
  }

  // Opens a table and a buffer on it.
  static void Open(const char* path, TableHandle* table, RecordHandle* buffer) {
    ASSERT_EQ(TableOpen(path, table), 0);
    ASSERT_EQ(RecordBufferOpen(*table, buffer), 0);
  }

  // Field `field` as text of every record, in table order.
  static std::vector<std::string> Column(TableHandle table, RecordHandle buffer, uint16_t field) {
    std::vector<std::string> values;
    for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) {
      char text[256];
      EXPECT_EQ(RecordGet(table, buffer), 0);
      EXPECT_EQ(FieldGetText(buffer, field, sizeof text, text), 0);
      values.emplace_back(text);
    }
    return values;
  }

  // Inserts records whose field 1 holds each text.
  static void InsertTexts(TableHandle table, RecordHandle buffer,
                          const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
      ASSERT_EQ(RecordBufferClear(buffer), 0);
      ASSERT_EQ(FieldPutText(buffer, 1, text.c_str()), 0);
      ASSERT_EQ(RecordInsert(table, buffer), 0) << text;
    }
  }

  // The current record's field 1 as text.
  static std::string CurrentText(TableHandle table, RecordHandle buffer) {
    char text[256] = {};
    EXPECT_EQ(RecordGet(table, buffer), 0);
    EXPECT_EQ(FieldGetText(buffer, 1, sizeof text, text), 0);
    return text;
  }

  static int32_t CurrentNumber(TableHandle table) {
    int32_t number = 0;
    EXPECT_EQ(RecordNumber(table, &number), 0);
    return number;
  }

  std::filesystem::path previous_;
  std::filesystem::path directory_;
};

}  // namespace qh::test
