#include "platform/Printers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "platform/ChildProgramRunners.h"

extern char** environ;

namespace qh {
namespace {

constexpr uint8_t kFormFeed = 12;

// Writes one byte, again after an interrupted call. A command's input is a
// socket, written without SIGPIPE, so that a command that ends early shows
// as a printer fault instead of ending the program.
bool WriteByte(int fd, uint8_t byte, int* error, bool socket = false) {
  while (true) {
    ssize_t written = socket ? send(fd, &byte, 1, MSG_NOSIGNAL) : write(fd, &byte, 1);
    if (written == 1) return true;
    if (written < 0 && errno == EINTR) continue;
    *error = written < 0 ? errno : EIO;
    return false;
  }
}

class PathPrinter : public PrinterPort {
 public:
  explicit PathPrinter(std::string path) : path_(std::move(path)) {}
  ~PathPrinter() override {
    if (fd_ >= 0) close(fd_);
  }
  PathPrinter(const PathPrinter&) = delete;
  PathPrinter& operator=(const PathPrinter&) = delete;

  uint8_t Status() override { return Open() ? kPrinterReady : kPrinterIoError; }

  uint8_t PrintByte(uint8_t byte) override {
    if (!Open()) return kPrinterIoError;
    int error = 0;
    if (WriteByte(fd_, byte, &error)) return kPrinterReady;
    close(fd_);
    fd_ = -1;
    return error == ENOSPC ? kPrinterNoPaper : kPrinterIoError;
  }

 private:
  bool Open() {
    if (fd_ >= 0) return true;
    // A missing device is an unplugged printer, not a file to make.
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
    if (path_.rfind("/dev/", 0) != 0) flags |= O_CREAT;
    fd_ = open(path_.c_str(), flags, 0644);
    return fd_ >= 0;
  }

  std::string path_;
  int fd_ = -1;
};

class CommandPrinter : public PrinterPort {
 public:
  explicit CommandPrinter(const std::string& command) {
    std::istringstream words(command);
    for (std::string word; words >> word;) arguments_.push_back(word);
  }
  ~CommandPrinter() override { EndJob(); }
  CommandPrinter(const CommandPrinter&) = delete;
  CommandPrinter& operator=(const CommandPrinter&) = delete;

  uint8_t Status() override {
    if (input_ >= 0) return kPrinterReady;
    return !arguments_.empty() && !FindProgram(arguments_[0]).empty() ? kPrinterReady
                                                                      : kPrinterIoError;
  }

  uint8_t PrintByte(uint8_t byte) override {
    if (input_ < 0 && !StartJob()) return kPrinterIoError;
    int error = 0;
    if (!WriteByte(input_, byte, &error, true)) {
      EndJob();
      return kPrinterIoError;
    }
    if (byte == kFormFeed) EndJob();
    return kPrinterReady;
  }

 private:
  bool StartJob() {
    if (arguments_.empty()) return false;
    std::string path = FindProgram(arguments_[0]);
    if (path.empty()) return false;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    shutdown(ends[0], SHUT_WR);
    shutdown(ends[1], SHUT_RD);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    std::vector<char*> argv;
    for (std::string& argument : arguments_) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int failed = posix_spawn(&child_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (failed != 0) {
      close(ends[1]);
      return false;
    }
    input_ = ends[1];
    return true;
  }

  void EndJob() {
    if (input_ < 0) return;
    close(input_);
    input_ = -1;
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
  }

  std::vector<std::string> arguments_;
  int input_ = -1;
  pid_t child_ = 0;
};

}  // namespace

std::unique_ptr<PrinterPort> MakeTargetPrinter(const std::string& target) {
  if (!target.empty() && target[0] == '|')
    return std::make_unique<CommandPrinter>(target.substr(1));
  return std::make_unique<PathPrinter>(target);
}

SimulatedPrinter::SimulatedPrinter(std::string logPath) : logPath_(std::move(logPath)) {}

SimulatedPrinter::~SimulatedPrinter() {
  if (log_ >= 0) close(log_);
}

void SimulatedPrinter::SetStatusSequence(const std::vector<uint8_t>& statuses) {
  if (statuses.empty()) return;
  statuses_.assign(statuses.begin(), statuses.end());
}

uint8_t SimulatedPrinter::Status() {
  uint8_t status = statuses_.front();
  if (statuses_.size() > 1) statuses_.pop_front();
  return status;
}

uint8_t SimulatedPrinter::PrintByte(uint8_t byte) {
  if (log_ < 0) log_ = open(logPath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  int error = 0;
  if (log_ >= 0) WriteByte(log_, byte, &error);
  return statuses_.front();
}

uint8_t SimulatedPrinter::EndDocument() {
  return statuses_.front();
}

}  // namespace qh
