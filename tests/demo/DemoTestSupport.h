// Helpers for the demo installation tests: a temporary installation, the
// table passwords from its settings, and reading whole tables through the
// engine.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo/DemoInstallation.h"
#include "platform/Settings.h"
#include "startup/Configuration.h"
#include "store/TableStore.h"

namespace qh::test {

inline const DateTime kDemoToday{1997, 6, 15};

// A directory that is removed with the object.
class TempDirectory {
 public:
  TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qh-demo-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDirectory() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The two passwords built from the seeds in DIR/qiheng-sales.ini.
inline std::vector<std::string> DemoPasswords(const std::string& root) {
  Settings settings;
  LoadSettings(root + "/qiheng-sales.ini", settings);
  std::vector<std::string> passwords;
  for (const std::string& seed : {settings.passwordSeed1, settings.passwordSeed2}) {
    std::string password(seed.size() + 1, '\0');
    BuildPassword(seed.c_str(), password.data());
    password.pop_back();
    passwords.push_back(password);
  }
  return passwords;
}

inline void RegisterDemoPasswords(const std::string& root) {
  for (const std::string& password : DemoPasswords(root)) PasswordAdd(password.c_str());
}

// A value of one field as text: alpha as stored, other types in a form
// that compares equal exactly when the values are equal.
inline std::string FieldValue(TableHandle table, RecordHandle buffer, uint16_t field) {
  char type[8] = {};
  FieldType(table, field, sizeof type, type);
  if (type[0] == 'A') {
    char text[256] = {};
    FieldGetText(buffer, field, sizeof text, text);
    return text;
  }
  if (type[0] == 'S') {
    int16_t value = 0;
    FieldGetShort(buffer, field, &value);
    return std::to_string(value);
  }
  if (type[0] == 'D') {
    EngineDate value = 0;
    FieldGetDate(buffer, field, &value);
    return std::to_string(value);
  }
  double value = 0;
  FieldGetNumber(buffer, field, &value);
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// An open table with a record buffer; closed with the object.
class OpenTable {
 public:
  explicit OpenTable(const std::string& path) {
    error_ = TableOpen(path.c_str(), &table_);
    if (error_ == 0) error_ = RecordBufferOpen(table_, &buffer_);
  }
  ~OpenTable() {
    if (buffer_) RecordBufferClose(buffer_);
    if (table_) TableClose(table_);
  }
  OpenTable(const OpenTable&) = delete;
  OpenTable& operator=(const OpenTable&) = delete;

  ErrorCode error() const { return error_; }
  TableHandle table() const { return table_; }
  RecordHandle buffer() const { return buffer_; }

  uint16_t Fields() const {
    uint16_t count = 0;
    FieldCount(table_, &count);
    return count;
  }
  std::string Name(uint16_t field) const {
    char name[32] = {};
    FieldName(table_, field, 25, name);
    return name;
  }
  std::string Type(uint16_t field) const {
    char type[8] = {};
    FieldType(table_, field, 5, type);
    return type;
  }
  // Calls visit for every record in table order, with the record in the buffer.
  void ForEach(const std::function<void()>& visit) const {
    if (error_ || RecordFirst(table_) != 0) return;
    do {
      if (RecordGet(table_, buffer_) != 0) return;
      visit();
    } while (RecordNext(table_) == 0);
  }
  std::string Value(uint16_t field) const { return FieldValue(table_, buffer_, field); }
  double Number(uint16_t field) const {
    double value = 0;
    FieldGetNumber(buffer_, field, &value);
    return value;
  }
  // Every record as its field values.
  std::vector<std::vector<std::string>> Rows() const {
    std::vector<std::vector<std::string>> rows;
    uint16_t count = Fields();
    ForEach([&] {
      std::vector<std::string> row;
      for (uint16_t field = 1; field <= count; ++field) row.push_back(Value(field));
      rows.push_back(row);
    });
    return rows;
  }

 private:
  TableHandle table_ = 0;
  RecordHandle buffer_ = 0;
  ErrorCode error_ = 0;
};

// Every .DB file of the installation, by path.
inline std::vector<std::string> TableFiles(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".DB" || extension == ".db")) {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The table path of a .DB file (the engine takes names without extension).
inline std::string TablePathOf(const std::string& file) {
  return (std::filesystem::path(file).parent_path() / std::filesystem::path(file).stem()).string();
}

}  // namespace qh::test
