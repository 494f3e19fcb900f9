// Test support for the reports: a printer port that plays a status sequence
// and keeps what it was given, documents included, on the test machine.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "startup/StartupTestSupport.h"

namespace qh::test {

class ScriptedPrinter : public PrinterPort {
 public:
  std::deque<uint8_t> statuses{0x90};
  std::string bytes;
  int documentsEnded = 0, documentsCancelled = 0;
  int statusReads = 0;

  uint8_t Status() override {
    ++statusReads;
    uint8_t status = statuses.front();
    if (statuses.size() > 1) statuses.pop_front();
    return status;
  }
  uint8_t PrintByte(uint8_t byte) override {
    bytes.push_back(static_cast<char>(byte));
    return statuses.front();
  }
  uint8_t EndDocument() override {
    ++documentsEnded;
    return statuses.front();
  }
  void CancelDocument() override { ++documentsCancelled; }
};

// A report test: the start-up fixture with the scripted printer installed.
class ReportTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    auto port = std::make_unique<ScriptedPrinter>();
    printer_ = port.get();
    machine_.printer = std::move(port);
  }
  ScriptedPrinter* printer_ = nullptr;
};

inline void WriteTextFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

inline std::string ReadTextFile(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

}  // namespace qh::test

namespace qh::test {

// Whether a readout has an opaque run at (x, y) in fg on bg whose text
// begins with `text`.
inline bool HasOpaqueRun(const std::string& screen, int x, int y, int fg, int bg,
                         const std::string& text) {
  const std::string head = std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(fg) +
                           " " + std::to_string(bg) + " " + text;
  for (size_t at = screen.find(head); at != std::string::npos; at = screen.find(head, at + 1)) {
    if (at == 0 || screen[at - 1] == '\n') return true;
  }
  return false;
}

// ORGANIZE in the current directory with the organisation's name.
inline void CreateOrganisation(const std::string& name) {
  CreateTable("ORGANIZE",
              TableSpec{{"Name", "Short", "Address", "Phone", "Fax", "Bank0", "Cable", "Post",
                         "Bank", "Account"},
                        {"A40", "A10", "A60", "A20", "A20", "A20", "A8", "A6", "A40", "A20"},
                        {{name, std::string(""), std::string("北京路1号"), std::string("010-1"),
                          std::string("010-2"), std::string(""), std::string("1234"),
                          std::string("100001"), std::string("工商银行"), std::string("88-1")}}});
}

}  // namespace qh::test
