/*
 * Splits a command line into words and runs it with a block of bytes on its input, blocking until
 * it ends. The child reads one end of a socket pair as its standard input while this process
 * writes to the other. Closing the writing end is what tells the command its input is complete, so
 * it has to come before the wait.
 */
#include "platform/PrintJobs.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "platform/ChildProgramRunners.h"

extern char** environ;

namespace qh {

std::vector<std::string> SplitCommand(const std::string& command) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool RunPrintCommand(const std::vector<std::string>& arguments, const std::string& input) {
  if (arguments.empty()) return false;
  const std::string path = FindProgram(arguments[0]);
  if (path.empty()) return false;
  // A socket for the command's input, written without SIGPIPE, so that a
  // command that ends early is a failed job instead of ending the program.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  shutdown(ends[0], SHUT_WR);
  shutdown(ends[1], SHUT_RD);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on descriptor 0 does not inherit close-on-exec, so it stays open in the command while
  // the original ends close there.
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  std::vector<std::string> words = arguments;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int failed = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy closed, a send fails once the command has gone instead of filling a buffer
  // nobody reads.
  close(ends[0]);
  if (failed != 0) {
    close(ends[1]);
    return false;
  }
  bool written = true;
  for (size_t at = 0; at < input.size();) {
    const ssize_t n = send(ends[1], input.data() + at, input.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    at += static_cast<size_t>(n);
  }
  close(ends[1]);
  int status = 0;
  // The wait also follows a failed write, so the ended child is reaped.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qh
