// Engine-backed writing of one demo table.
#include "demo/DemoTableWriter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qh {

namespace {

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The file of directory whose name, regardless of case, is `wanted`.
std::string FindFile(const std::string& directory, const std::string& wanted) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (Upper(entry.path().filename().string()) == wanted) return entry.path().string();
  }
  return "";
}

}  // namespace

void RemoveTableFiles(const std::string& directory, const std::string& name) {
  for (const char* extension : {".DB", ".PX"}) {
    std::string file = FindFile(directory, Upper(name) + extension);
    std::error_code error;
    // Where file names differ by case, several spellings can exist side by side, so the search
    // repeats until none is left. A failed removal also ends the loop, which would otherwise find
    // the same file for ever.
    while (!file.empty() && std::filesystem::remove(file, error)) {
      file = FindFile(directory, Upper(name) + extension);
    }
  }
}

std::string FindTableFile(const std::string& directory, const std::string& name) {
  return FindFile(directory, Upper(name) + ".DB");
}

DemoTableWriter::DemoTableWriter(const std::string& root, const DemoTable& layout)
    : layout_(layout) {
  std::string directory = root + "/" + DemoPlaceDirectory(layout.place);
  // The name is appended directly, so the directory of the place has to end in a separator. The
  // layout is kept by reference and must outlive the writer.
  path_ = directory + layout.name;
  RemoveTableFiles(directory, layout.name);

  std::vector<const char*> names;
  std::vector<const char*> types;
  for (const DemoField& field : layout.fields) {
    names.push_back(field.name);
    types.push_back(field.type);
  }
  Check(TableCreate(path_.c_str(), static_cast<uint16_t>(names.size()), names.data(), types.data(),
                    layout.keyFields));
  if (error_) return;
  Check(table_.Open(path_.c_str()));
}

// Closes the table when a caller leaves early. The error cannot be returned from here, so a caller
// that needs it calls Close first.
DemoTableWriter::~DemoTableWriter() {
  Close();
}

void DemoTableWriter::Check(ErrorCode code) {
  if (error_ == 0) error_ = code;
}

void DemoTableWriter::Text(uint16_t field, const std::string& text) {
  if (error_) return;
  const char* type = layout_.fields.at(field - 1).type;
  // The width follows the letter, so A20 allows 20. The size counts bytes, not characters, and a
  // Chinese character takes more than one. A text of exactly the width passes.
  if (type[0] == 'A' && text.size() > static_cast<size_t>(std::atoi(type + 1))) {
    Check(EngineError::OutOfRange);
    return;
  }
  Check(FieldPutText(table_.Buffer(), field, text.c_str()));
}

void DemoTableWriter::Number(uint16_t field, double value) {
  if (error_) return;
  Check(FieldPutNumber(table_.Buffer(), field, value));
}

void DemoTableWriter::Date(uint16_t field, EngineDate value) {
  if (error_) return;
  Check(FieldPutDate(table_.Buffer(), field, value));
}

void DemoTableWriter::Short(uint16_t field, int16_t value) {
  if (error_) return;
  Check(FieldPutShort(table_.Buffer(), field, value));
}

void DemoTableWriter::Insert() {
  if (error_) return;
  Check(RecordInsert(table_.Table(), table_.Buffer()));
  if (error_) return;
  // Without clearing, a field not set in the next record would keep the value of this one.
  Check(RecordBufferClear(table_.Buffer()));
}

ErrorCode DemoTableWriter::Close() {
  // The table is closed even after an earlier failure; Check then keeps that first error.
  Check(table_.Close());
  return error_;
}

}  // namespace qh
