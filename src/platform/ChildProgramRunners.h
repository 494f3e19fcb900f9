// Starting the outside programs (the calculator and the calendar): looked up
// in the current directory first and then along PATH, started with no
// arguments and waited for. Headless runs only record what was asked.
#pragma once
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

std::unique_ptr<ChildPrograms> MakeSpawningChildPrograms();

// Records every request and, when `logPath` is not empty, appends the name
// to that file as a line (written at once).
class HeadlessChildPrograms : public ChildPrograms {
 public:
  explicit HeadlessChildPrograms(std::string logPath = {}) : logPath_(std::move(logPath)) {}
  void Run(const std::string& name) override;
  const std::vector<std::string>& Requests() const { return requests_; }

 private:
  std::string logPath_;
  std::vector<std::string> requests_;
};

}  // namespace qh
