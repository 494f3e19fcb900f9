/*
 * Looks programs up and runs them, or just records the request. FindProgram is the shared lookup:
 * both the spawning and the headless class answer Exists through it, so a headless run sees the
 * same programs as a real one. The spawning Run resolves the name, starts the child, then waits
 * until it has ended. The headless Run keeps the joined words in memory and may also log them.
 */
#include "platform/ChildProgramRunners.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

extern char** environ;

namespace qh {
namespace {

bool IsExecutableFile(const std::string& path) {
  // S_ISREG keeps directories out, since a directory with search permission would pass the X_OK
  // test too.
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

class SpawningChildPrograms : public ChildPrograms {
 public:
  explicit SpawningChildPrograms(std::function<void()> keepShowing)
      : keepShowing_(std::move(keepShowing)) {}

  bool Exists(const std::string& name) override { return !FindProgram(name).empty(); }

  void Run(const std::vector<std::string>& command) override {
    if (command.empty()) return;
    const std::string path = FindProgram(command[0]);
    if (path.empty()) return;
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    // The pointers refer into `words`, a writable copy of the command, so that copy must outlive
    // the spawn and not be resized after this loop.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn searches no PATH, so it gets the resolved path, while argv[0] stays the name as
    // asked for. On failure there is no child to wait for.
    if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
    int status = 0;
    if (!keepShowing_) {
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return;
    }
    // The window is kept drawn while the child runs: another window moved
    // over it must not leave its copies behind.
    for (;;) {
      const pid_t ended = waitpid(child, &status, WNOHANG);
      // waitpid gives 0 while the child still runs, so the loop goes on; an interrupted call is
      // also tried again, and any other error ends the wait.
      if (ended == child || (ended < 0 && errno != EINTR)) return;
      keepShowing_();
    }
  }

 private:
  std::function<void()> keepShowing_;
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
    // With "/usr/bin:/bin" the colon is at 8, so this takes "/usr/bin" and 9 characters are
    // dropped below; for "/bin" no colon is found and substr takes the rest.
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

std::unique_ptr<ChildPrograms> MakeSpawningChildPrograms(std::function<void()> keepShowing) {
  return std::make_unique<SpawningChildPrograms>(std::move(keepShowing));
}

void HeadlessChildPrograms::Run(const std::vector<std::string>& command) {
  std::string request;
  for (const std::string& word : command) request += (request.empty() ? "" : " ") + word;
  requests_.push_back(request);
  if (logPath_.empty()) return;
  if (FILE* log = std::fopen(logPath_.c_str(), "a")) {
    std::fprintf(log, "%s\n", request.c_str());
    std::fclose(log);
  }
}

}  // namespace qh
