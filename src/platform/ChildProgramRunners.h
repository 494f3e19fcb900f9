// Starting the outside programs (the calculator and the calendar): looked up
// in the current directory first and then along PATH, started and waited
// for. Headless runs only record what was asked.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Devices.h"

namespace qh {

// Where `name` would be started from: "./name" when the current directory
// holds it as an executable file, else the first executable DIR/name along
// PATH; a name with a slash is taken as it stands. Empty when none is found.
std::string FindProgram(const std::string& name);

// `keepShowing` is called over and over while a child runs (each call
// waits a little): the window keeps itself drawn there.
std::unique_ptr<ChildPrograms> MakeSpawningChildPrograms(std::function<void()> keepShowing = {});

// Finds programs as the real one does but starts none: records every
// request (the command's words joined by blanks) and, when `logPath` is not
// empty, appends it to that file as a line (written at once).
class HeadlessChildPrograms : public ChildPrograms {
 public:
  explicit HeadlessChildPrograms(std::string logPath = {}) : logPath_(std::move(logPath)) {}
  bool Exists(const std::string& name) override { return !FindProgram(name).empty(); }
  void Run(const std::vector<std::string>& command) override;
  const std::vector<std::string>& Requests() const { return requests_; }

 private:
  std::string logPath_;
  std::vector<std::string> requests_;
};

}  // namespace qh
