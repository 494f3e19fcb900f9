// The program in a real window on a private X display: waiting at the menu
// and in a form it uses almost no processor time (the screen is drawn only
// when it changes, the cursor's blink alone, and the key wait sleeps); and
// Chinese typed through a real fcitx5 pinyin input method, its composition
// shown at the field's cursor and only the committed character typed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "platform/Fonts.h"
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

// Starts a command (found along PATH) with `environment` added to the
// test's own, its output into `log`; 0 when it cannot start.
pid_t Spawn(std::vector<std::string> words, const std::vector<std::string>& environment,
            const fs::path& log) {
  std::vector<std::string> command = {"env"};
  command.insert(command.end(), environment.begin(), environment.end());
  command.insert(command.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "env", &files, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

void Stop(pid_t& pid) {
  if (pid == 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = 0;
}

// The root window of the display as 0xRRGGBB pixels, read from xwd's dump
// of a 24-bit display (three or four bytes a pixel, blue first or last).
struct RootImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool GrabRoot(const std::string& display, const fs::path& file, RootImage& image) {
  const std::string command =
      "DISPLAY=" + display + " xwd -root -silent >" + Quote(file.string()) + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  const std::string dump = ReadFile(file);
  if (dump.size() < 100) return false;
  auto card = [&dump](size_t i) {
    const auto* b = reinterpret_cast<const uint8_t*>(dump.data()) + 4 * i;
    return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
  };
  const uint32_t headerSize = card(0), byteOrder = card(7), bytesPerPixel = card(11) / 8,
                 bytesPerLine = card(12), colours = card(19);
  image.width = static_cast<int>(card(4));
  image.height = static_cast<int>(card(5));
  const size_t start = headerSize + 12 * colours;
  if (bytesPerPixel < 3 || bytesPerLine < bytesPerPixel * image.width ||
      dump.size() < start + bytesPerLine * image.height) {
    return false;
  }
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(dump.data()) + start + y * bytesPerLine +
                      bytesPerPixel * x;
      image.pixels[static_cast<size_t>(y) * image.width + x] =
          byteOrder == 0
              ? (p[2] << 16 | p[1] << 8 | p[0])
              : (p[bytesPerPixel - 3] << 16 | p[bytesPerPixel - 2] << 8 | p[bytesPerPixel - 1]);
    }
  }
  return true;
}

class DesktopEndToEndTest : public EndToEndTest {
 protected:
  void TearDown() override {
    Stop(program_);
    Stop(inputMethod_);
    Stop(bus_);
    EndToEndTest::TearDown();
  }

  // Starts the program in a window in the installation.
  void Start(const std::string& display, const std::vector<std::string>& more = {}) {
    std::vector<std::string> environment = {"-u", "WAYLAND_DISPLAY", "DISPLAY=" + display,
                                            "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"};
    environment.insert(environment.end(), more.begin(), more.end());
    program_ = Spawn({"sh", "-c", "cd \"$0\" && exec \"$1\"", install_.string(), QIHENG_BINARY},
                     environment, root_ / "program.log");
    ASSERT_NE(program_, 0);
  }

  // A session bus and fcitx5 with pinyin active in every input context;
  // false (with the reason) when they cannot be had here.
  bool StartInputMethod(const std::string& display, std::string* why) {
    const fs::path config = root_ / "config", runtime = root_ / "runtime";
    fs::create_directories(config / "fcitx5");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    std::ofstream(config / "fcitx5" / "profile")
        << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
           "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
           "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n[GroupOrder]\n0=Default\n";
    std::ofstream(config / "fcitx5" / "config")
        << "[Behavior]\nActiveByDefault=True\nShareInputState=All\n"
           "PreeditEnabledByDefault=True\n";
    const fs::path busLog = root_ / "bus.log";
    bus_ = Spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, busLog);
    for (int i = 0; i < 50 && ReadFile(busLog).find('\n') == std::string::npos; ++i) {
      usleep(100000);
    }
    const std::string address = ReadFile(busLog).substr(0, ReadFile(busLog).find('\n'));
    if (bus_ == 0 || address.rfind("unix:", 0) != 0) {
      *why = "no session bus (dbus-daemon) to be had";
      return false;
    }
    environment_ = {"DBUS_SESSION_BUS_ADDRESS=" + address, "XDG_CONFIG_HOME=" + config.string(),
                    "XDG_RUNTIME_DIR=" + runtime.string(), "SDL_IM_MODULE=fcitx",
                    "XMODIFIERS=@im=fcitx"};
    std::vector<std::string> environment = environment_;
    environment.push_back("DISPLAY=" + display);
    const fs::path log = root_ / "fcitx5.log";
    inputMethod_ =
        Spawn({"fcitx5", "--disable=all",
               "--enable=dbus,dbusfrontend,xcb,keyboard,pinyin,pinyinhelper,punctuation"},
              environment, log);
    for (int i = 0; i < 150 && ReadFile(log).find("Loaded addon pinyin") == std::string::npos;
         ++i) {
      int status = 0;
      if (inputMethod_ == 0 || waitpid(inputMethod_, &status, WNOHANG) != 0) break;
      usleep(100000);
    }
    if (ReadFile(log).find("Loaded addon pinyin") == std::string::npos) {
      *why = "fcitx5 with pinyin cannot start here: " + ReadFile(log).substr(0, 300);
      return false;
    }
    // The program looks for the input method on the bus once, when it
    // starts: fcitx5 must answer there first.
    const std::string ask = "env " + Quote(environment_[0]) + " fcitx5-remote >/dev/null 2>&1";
    for (int i = 0; i < 100; ++i) {
      if (std::system(ask.c_str()) == 0) return true;
      usleep(100000);
    }
    *why = "fcitx5 does not answer on the session bus";
    return false;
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

  pid_t program_ = 0, inputMethod_ = 0, bus_ = 0;
  std::vector<std::string> environment_;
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

TEST_F(DesktopEndToEndTest, PinyinThroughFcitx5IsComposedAtTheFieldAndTypedWhenCommitted) {
  VirtualDisplay display(1600, 1200);
  if (!display.Running()) GTEST_SKIP() << "Xvfb cannot start here; the input method is not tested";
  std::string why;
  if (!StartInputMethod(display.Name(), &why)) GTEST_SKIP() << why;
  MakeDemo();
  Start(display.Name(), environment_);
  usleep(1500000);
  // The window is centred on the 1600 x 1200 display at scale 2.
  const auto at = [](const RootImage& image, int x, int y) {
    return image.At(160 + 2 * x, 120 + 2 * y);
  };
  constexpr uint32_t kWhite = 0xFFFFFF, kBlue = 0x0000AA;
  // Looks at the screen until `shows` holds for it (a busy machine may
  // take a while to draw), at most about five seconds.
  RootImage image;
  const auto waitFor = [&](const std::function<bool(const RootImage&)>& shows) {
    for (int i = 0; i < 50; ++i) {
      if (GrabRoot(display.Name(), root_ / "screen.xwd", image) && shows(image)) return true;
      usleep(100000);
    }
    return false;
  };
  if (!GrabRoot(display.Name(), root_ / "screen.xwd", image)) {
    GTEST_SKIP() << "xwd is not there to look at the screen";
  }

  // Without a window manager the window has the keyboard (and the input
  // method its focus) while the pointer is over it. The input method may
  // let the very first key pass while it wakes up: at the menu a letter
  // and Backspace change nothing either way.
  std::system(("DISPLAY=" + display.Name() + " xdotool mousemove 800 600 2>/dev/null").c_str());
  Type(display.Name(), "z");
  Type(display.Name(), "BackSpace");

  // The contract entry form; its number field (15 on 1) is at (216, 54).
  const auto formShown = [&](const RootImage& shown) {
    return at(shown, 216 + 3, 54 + 8) == kBlue;
  };
  if (!Type(display.Name(), "1") || !Type(display.Name(), "1")) {
    GTEST_SKIP() << "xdotool is not there to type";
  }
  if (!waitFor(formShown)) Type(display.Name(), "1");
  ASSERT_TRUE(waitFor(formShown)) << "the contract entry form did not open";
  for (const char* key : {"z", "h", "o", "n", "g"}) Type(display.Name(), key);

  // The pinyin is shown underlined over the field, five cells long.
  const auto composing = [&](const RootImage& shown) {
    for (int cell = 0; cell < 5; ++cell) {
      if (at(shown, 216 + 8 * cell + 3, 54 + 15) != kWhite) return false;
    }
    return at(shown, 216 + 8 * 6 + 3, 54 + 15) == kBlue;
  };
  EXPECT_TRUE(waitFor(composing)) << "no composition at the field";

  // Space takes the first candidate, 中, into the field; the underline goes.
  Type(display.Name(), "space");
  uint8_t glyph[32];
  MakeFontGlyphSource()->Glyph(0xD6D0, glyph);
  const auto committed = [&](const RootImage& shown) {
    for (int row = 0; row < 16; ++row) {
      const int bits = glyph[2 * row] << 8 | glyph[2 * row + 1];
      for (int column = 0; column < 16; ++column) {
        const uint32_t expected = (bits >> (15 - column)) & 1 ? kWhite : kBlue;
        if (at(shown, 216 + column, 54 + row) != expected) return false;
      }
    }
    return at(shown, 216 + 8 * 3 + 3, 54 + 15) == kBlue;
  };
  EXPECT_TRUE(waitFor(committed)) << "the field's first cells do not show 中 alone";
}

}  // namespace
}  // namespace qh
