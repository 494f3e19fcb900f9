// Helpers of the shell tests: the screen-text readout as runs, UTF-8 texts
// (the build turns plain literals into GB2312), a key source whose probes
// look at the screen while the program waits, and a scratch working
// directory.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestMachine.h"

namespace qh::test {

// A u8 literal as a std::string of UTF-8 bytes, for comparing with the readout.
inline std::string U8(const char8_t* text) {
  return std::string(reinterpret_cast<const char*>(text));
}

struct TextRun {
  int x = 0, y = 0;
  int fg = 0;
  int bg = -1;  // -1: transparent
  std::string text;
  // The text without the blanks a field pads it with.
  std::string Trimmed() const {
    const size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
  }
};

inline std::vector<TextRun> ParseReadout(const std::string& readout) {
  std::vector<TextRun> runs;
  std::istringstream in(readout);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cursor ", 0) == 0 || line.rfind("compose ", 0) == 0) continue;
    std::istringstream fields(line);
    TextRun run;
    std::string bg;
    fields >> run.x >> run.y >> run.fg >> bg;
    run.bg = bg == "-" ? -1 : std::stoi(bg);
    std::getline(fields, run.text);
    if (!run.text.empty() && run.text[0] == ' ') run.text.erase(0, 1);
    runs.push_back(run);
  }
  return runs;
}

// The run that starts at (x, y), if any.
inline std::optional<TextRun> RunAt(const std::vector<TextRun>& runs, int x, int y) {
  for (const TextRun& run : runs) {
    if (run.x == x && run.y == y) return run;
  }
  return std::nullopt;
}

// Every run drawn in the given colours.
inline std::vector<TextRun> RunsIn(const std::vector<TextRun>& runs, int fg, int bg) {
  std::vector<TextRun> found;
  for (const TextRun& run : runs) {
    if (run.fg == fg && run.bg == bg) found.push_back(run);
  }
  return found;
}

struct OutOfKeys : std::runtime_error {
  OutOfKeys() : std::runtime_error("the test ran out of keys") {}
};

// Keys for the program, with probes that run when the program waits for a
// key at that point of the sequence (before the next key is taken).
class ProbedKeys : public KeySource {
 public:
  void Key(KeyCode code, int times = 1) {
    for (int i = 0; i < times; ++i) queue_.Push(code);
  }
  void Probe(std::function<void()> probe) { probes_[queue_.keys.size()].push_back(probe); }
  BiosKey WaitKey() override {
    RunProbes();
    if (queue_.keys.empty()) throw OutOfKeys();
    ++consumed_;
    return queue_.WaitKey();
  }
  bool KeyReady() override { return !queue_.keys.empty(); }
  bool AllUsed() const { return queue_.keys.empty(); }

 private:
  void RunProbes() {
    auto it = probes_.find(consumed_);
    if (it == probes_.end()) return;
    auto probes = std::move(it->second);
    probes_.erase(it);
    for (auto& probe : probes) probe();
  }
  QueueKeys queue_;
  size_t consumed_ = 0;
  std::map<size_t, std::vector<std::function<void()>>> probes_;
};

// A test machine whose keys are a ProbedKeys.
struct ProbedMachine : TestMachine {
  ProbedKeys* probed;
  ProbedMachine() {
    auto k = std::make_unique<ProbedKeys>();
    probed = k.get();
    keys = std::move(k);
    queue = nullptr;
  }
};

// Runs the test in a fresh empty directory, going back afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() /
            ("qiheng-shell-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace qh::test
