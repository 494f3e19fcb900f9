#include "platform/ChildProgramRunners.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace qh {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

class SpawningChildPrograms : public ChildPrograms {
 public:
  void Run(const std::string& name) override {
    std::string path = FindProgram(name);
    if (path.empty()) return;
    // The program gets only its own name, as a DOS program started without
    // a command tail; whatever it returns is of no interest.
    std::string argument0 = name;
    char* argv[] = {argument0.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
};

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  if (IsExecutableFile("./" + name)) return "./" + name;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (true) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    // An empty PATH entry means the current directory, already searched.
    if (!dir.empty()) {
      std::string candidate = std::string(dir) + "/" + name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return {};
}

std::unique_ptr<ChildPrograms> MakeSpawningChildPrograms() {
  return std::make_unique<SpawningChildPrograms>();
}

void HeadlessChildPrograms::Run(const std::string& name) {
  requests_.push_back(name);
  if (logPath_.empty()) return;
  if (FILE* log = std::fopen(logPath_.c_str(), "a")) {
    std::fprintf(log, "%s\n", name.c_str());
    std::fclose(log);
  }
}

}  // namespace qh
