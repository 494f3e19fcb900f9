// The program in a real window on a private X display: waiting at the menu
// and in a form it uses almost no processor time (the screen is drawn only
// when it changes, the cursor's blink alone, and the key wait sleeps).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "support/VirtualDisplay.h"

namespace qh {
namespace {

using test::VirtualDisplay;

// The processor time all threads of a process have run so far, in
// seconds: the scheduler's own count in nanoseconds where the kernel keeps
// it (exact, where the tick-sampled user and system times of
// /proc/PID/stat charge a whole 10 ms tick to whoever runs at it), else
// those.
double ProcessorSeconds(pid_t pid) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  bool exact = true;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "schedstat");
    double nanoseconds = 0;
    if (!(in >> nanoseconds)) exact = false;
    total += nanoseconds / 1e9;
  }
  if (exact && !ec) return total;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name in parentheses: state is field 3,
  // utime 14 and stime 15.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> values((std::istream_iterator<std::string>(fields)),
                                  std::istream_iterator<std::string>());
  if (values.size() < 13) return -1;
  return (std::stod(values[11]) + std::stod(values[12])) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

class DesktopEndToEndTest : public EndToEndTest {
 protected:
  void TearDown() override {
    if (program_ != 0) {
      kill(program_, SIGTERM);
      int status = 0;
      waitpid(program_, &status, 0);
    }
    EndToEndTest::TearDown();
  }

  // Starts the program in a window in the installation.
  void Start(const std::string& display) {
    const std::string binary = QIHENG_BINARY, dir = install_.string();
    std::vector<std::string> words = {"env",
                                      "-u",
                                      "WAYLAND_DISPLAY",
                                      "DISPLAY=" + display,
                                      "SDL_VIDEODRIVER=x11",
                                      "SDL_AUDIODRIVER=dummy",
                                      "sh",
                                      "-c",
                                      "cd \"$0\" && exec \"$1\"",
                                      dir,
                                      binary};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&program_, "env", nullptr, nullptr, argv.data(), environ), 0);
  }

  // Waits (at most some seconds) until the program has used under 1 ms of
  // processor time in half a second: what it drew on a busy machine is done.
  void WaitUntilSettled() {
    for (int i = 0; i < 30; ++i) {
      const double before = ProcessorSeconds(program_);
      usleep(500000);
      if (ProcessorSeconds(program_) - before < 0.001) return;
    }
  }

  // The share of one processor the program used over a few seconds.
  double IdleShare() {
    WaitUntilSettled();
    const double before = ProcessorSeconds(program_);
    sleep(3);
    const double after = ProcessorSeconds(program_);
    EXPECT_GE(before, 0);
    return (after - before) / 3.0;
  }

  // One key through the X server's test extension; false without xdotool.
  bool Type(const std::string& display, const std::string& key) {
    const std::string command = "DISPLAY=" + display + " xdotool key " + key + " 2>/dev/null";
    const bool typed = std::system(command.c_str()) == 0;
    usleep(400000);
    return typed;
  }

  pid_t program_ = 0;
};

TEST_F(DesktopEndToEndTest, WaitingAtTheMenuAndInAFormUsesUnderOnePercentOfAProcessor) {
  VirtualDisplay display(1600, 1200);
  if (!display.Running()) GTEST_SKIP() << "Xvfb cannot start here; the window is not measured";
  MakeDemo();
  Start(display.Name());
  usleep(1500000);
  int status = 0;
  ASSERT_EQ(waitpid(program_, &status, WNOHANG), 0) << "the program ended at start";
  EXPECT_LT(IdleShare(), 0.01) << "at the menu";

  // The contract entry form: its number field's cursor blinks.
  if (!Type(display.Name(), "1") || !Type(display.Name(), "1")) {
    GTEST_SKIP() << "xdotool is not there to open a form";
  }
  EXPECT_LT(IdleShare(), 0.01) << "in the contract entry form";
  ASSERT_EQ(waitpid(program_, &status, WNOHANG), 0);
}

}  // namespace
}  // namespace qh
