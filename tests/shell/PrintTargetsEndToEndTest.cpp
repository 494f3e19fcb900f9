// Printing a contract through the built program to the printer targets of
// the settings: the PDF, turned back into pixels by a PDF renderer, holds
// the screen's glyphs where the printer raster has them; a real CUPS queue
// (a private cupsd on a loopback port) delivers the bytes of the file
// target unchanged.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "EndToEndSupport.h"
#include "platform/Fonts.h"
#include "platform/PrintedPages.h"

extern char** environ;

namespace qh {
namespace {

constexpr char kPrintFirstContract[] = "1\n4\nEnter\nEnter\nEnter\nSpace\nSpace\n";

bool HaveProgram(const std::string& name) {
  // The shell's `command -v` exits with 0 when the name resolves, so its status is the whole
  // answer and the output is thrown away.
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Each test prints the same contract twice or prints it to two kinds of target, then compares the
// results. The fixed --today value keeps the runs comparable whatever day the tests are run.
class PrintTargetsTest : public EndToEndTest {
 protected:
  // Prints the first contract with the given [printer] target (none: the
  // simulated printer).
  void PrintContract(const std::string& target) {
    const fs::path keys = root_ / "keys.txt";
    // The temporary stream is closed at the end of this statement, so the keys are on disk before
    // RunBinary starts the program. The settings file below relies on the same thing.
    std::ofstream(keys, std::ios::binary) << kPrintFirstContract;
    std::vector<std::string> args = {"--headless",  "--keys",  keys.string(), "--out",
                                     out_.string(), "--today", "2026-12-22"};
    if (!target.empty()) {
      const fs::path settings = root_ / "settings.ini";
      // The installation's own settings (its table seeds) and the target.
      std::ofstream(settings, std::ios::binary)
          << ReadFile(install_ / "qiheng-sales.ini") << "\n[printer]\ntarget = " << target << "\n";
      args.push_back("--settings");
      args.push_back(settings.string());
    }
    const Outcome run = RunBinary(install_, args);
    // A failed ASSERT leaves this helper but not the test that called it, so callers check for
    // themselves that the output exists before using it.
    ASSERT_EQ(run.exitCode, 3) << run.errors;
  }
};

struct Pgm {
  int width = 0, height = 0;
  std::string pixels;
  // Pixels are stored row by row: with width 4, the pixel (1, 2) is byte 9. The cast matters where
  // char is signed, since white (255) would otherwise read as -1 and count as dark.
  int At(int x, int y) const {
    return static_cast<uint8_t>(pixels[static_cast<size_t>(y) * width + x]);
  }
};

// Reads a binary PGM with one byte per pixel. If the file cannot be opened, the size stays 0 by 0,
// which the caller's size check rejects.
Pgm ReadPgm(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  Pgm pgm;
  std::string magic;
  int depth = 0;
  in >> magic >> pgm.width >> pgm.height >> depth;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could swallow
  // pixel bytes that happen to look like whitespace, which is also why the rest is read
  // unformatted.
  in.get();
  pgm.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return pgm;
}

TEST_F(PrintTargetsTest, ThePdfShowsTheScreenGlyphsWhereThePrinterRasterHasThem) {
  if (!HaveProgram("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  MakeDemo();
  PrintContract("");
  const std::string bytes = OutFile("printer.bin");
  ASSERT_FALSE(bytes.empty());
  const fs::path pdf = root_ / "contract.pdf";
  PrintContract("pdf:" + pdf.string());
  ASSERT_TRUE(fs::exists(pdf));

  // 240 dots an inch: each font pixel (0.6 pt) is two by two device pixels
  // and the 36 pt margin 120.
  const fs::path prefix = root_ / "page";
  // With -singlefile the output name gets no page number, so the result is page.pgm.
  ASSERT_EQ(std::system(("pdftoppm -gray -r 240 -singlefile " + Quote(pdf.string()) + " " +
                         Quote(prefix.string()))
                            .c_str()),
            0);
  const Pgm page = ReadPgm(root_ / "page.pgm");

  const std::vector<PrintedPage> pages = ReadPrintStream(bytes);
  ASSERT_EQ(pages.size(), 1u);
  const PrintedPageSize size = MeasurePrintedPages(pages);
  auto glyphs = MakeFontGlyphSource();
  PrintedPageBitmap raster;
  RasterizePrintedPage(pages[0], size, *glyphs, raster);
  // The 240 is the 120-pixel margin on both sides, so a raster 800 wide needs a page 1840 wide.
  // These two checks also keep every At call below inside the page.
  ASSERT_EQ(page.width, raster.width * 2 + 240);
  ASSERT_EQ(page.height, raster.height * 2 + 240);
  int ink = 0, wrong = 0;
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      const bool expected = raster.Ink(x, y);
      ink += expected;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          // The threshold in the middle accepts slightly grey edges from the renderer. Ink counts
          // font pixels but wrong counts device pixels, so one missing dot adds 1 to ink and 4 to
          // wrong.
          const bool dark = page.At(120 + 2 * x + dx, 120 + 2 * y + dy) < 128;
          wrong += dark != expected;
        }
      }
    }
  }
  // Without a minimum of ink, a blank raster would match a blank page and the comparison would
  // prove nothing.
  EXPECT_GT(ink, 10000) << "the contract's text and boxes are there";
  EXPECT_EQ(wrong, 0);
  // The margin is white paper.
  for (int x = 0; x < page.width; ++x) EXPECT_EQ(page.At(x, 60), 255) << x;
}

// A private CUPS scheduler in a temporary directory, stopped when the test ends.
class PrivateCups {
 public:
  explicit PrivateCups(const fs::path& dir) : dir_(dir) {}
  ~PrivateCups() {
    // A pid of 0 means nothing was started; kill(0, ...) would signal the test's own process
    // group. Waiting afterwards reaps the child, also when an ASSERT ends the test early.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  // A copy would hold the same pid and stop the process a second time.
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // Starts cupsd on 127.0.0.1:port; true once it answers.
  bool Start(int port) {
    server_ = "127.0.0.1:" + std::to_string(port);
    for (const char* sub : {"conf", "spool", "log", "cache", "state", "tmp"}) {
      fs::create_directories(dir_ / sub);
      // CUPS runs backends under an unprivileged account, so the directories are opened to every
      // user.
      fs::permissions(dir_ / sub, fs::perms::all);
    }
    fs::permissions(dir_, fs::perms::all);
    std::ofstream(dir_ / "conf" / "cupsd.conf")
        << "Listen " << server_ << "\nLogLevel warn\nBrowsing Off\nWebInterface No\n"
        << "DefaultAuthType None\n<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n"
        << "</Limit>\n</Policy>\n<Location />\nOrder allow,deny\nAllow all\n</Location>\n";
    std::ofstream files(dir_ / "conf" / "cups-files.conf");
    files << "ServerRoot " << (dir_ / "conf").string() << "\n";
    for (const auto& [key, sub] : {std::pair{"RequestRoot", "spool"},
                                   {"TempDir", "tmp"},
                                   {"CacheDir", "cache"},
                                   {"StateDir", "state"}}) {
      files << key << " " << (dir_ / sub).string() << "\n";
    }
    for (const char* log : {"AccessLog", "ErrorLog", "PageLog"}) {
      files << log << " " << (dir_ / "log" / log).string() << "\n";
    }
    // Closed explicitly because cupsd reads this file while the stream is still in scope; buffered
    // lines could otherwise be missing.
    files.close();
    const std::string conf = (dir_ / "conf" / "cupsd.conf").string();
    const std::string filesConf = (dir_ / "conf" / "cups-files.conf").string();
    // With -f the scheduler stays in the foreground, so pid_ keeps naming the process the
    // destructor must stop. The full path is needed because posix_spawn does not search PATH.
    std::vector<std::string> words = {"/usr/sbin/cupsd", "-f", "-c", conf, "-s", filesConf};
    std::vector<char*> argv;
    // The pointers refer to the strings in words, which must stay unchanged until the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // A hundred tries with 0.1 s pauses give cupsd at least ten seconds to answer.
    for (int tries = 0; tries < 100; ++tries) {
      if (std::system(("lpstat -h " + server_ + " -r >/dev/null 2>&1").c_str()) == 0) return true;
      usleep(100000);
    }
    return false;
  }
  const std::string& Server() const { return server_; }

 private:
  fs::path dir_;
  pid_t pid_ = 0;
  std::string server_;
};

// A listening loopback socket on a free port.
int Listen(int* port) {
  // The port is left at 0 so that the kernel picks a free one, which getsockname then reads back.
  // Close-on-exec keeps spawned programs from inheriting the socket. The caller owns the returned
  // descriptor.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd, 4);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  *port = ntohs(address.sin_port);
  return fd;
}

TEST_F(PrintTargetsTest, ARawCupsQueueDeliversTheBytesOfTheFileTarget) {
  if (getuid() != 0) GTEST_SKIP() << "a private cupsd needs root";
  if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/lib/cups/backend/socket") ||
      !HaveProgram("lp") || !HaveProgram("lpadmin") || !HaveProgram("lpstat")) {
    GTEST_SKIP() << "CUPS (packages cups, cups-client, cups-bsd) is not installed";
  }
  MakeDemo();
  const fs::path file = root_ / "raw.bin";
  PrintContract(file.string());
  const std::string expected = ReadFile(file);
  ASSERT_FALSE(expected.empty());

  int devicePort = 0, cupsPort = 0;
  const int device = Listen(&devicePort);
  // This socket just finds a port number and is closed at once, as cupsd must bind the port
  // itself. The device socket stays open, so the two ports differ.
  close(Listen(&cupsPort));
  PrivateCups cups(root_ / "cups");
  ASSERT_TRUE(cups.Start(cupsPort));
  // A scheduler that has just started may still refuse the first request.
  const fs::path answer = root_ / "lpadmin.txt";
  const std::string add = "lpadmin -h " + cups.Server() +
                          " -p QIHENG -E -v socket://127.0.0.1:" + std::to_string(devicePort) +
                          " -m raw >" + Quote(answer.string()) + " 2>&1";
  int added = -1;
  // Up to 20 attempts with 0.25 s between them, stopping at the first success.
  for (int tries = 0; tries < 20 && added != 0; ++tries) {
    if (tries > 0) usleep(250000);
    added = std::system(add.c_str());
  }
  ASSERT_EQ(added, 0) << ReadFile(answer);
  std::string received;
  std::thread printer([&] {
    pollfd ready{device, POLLIN, 0};
    // The 30 s limit keeps join from hanging when no job arrives; received then stays empty and
    // the final comparison fails.
    if (poll(&ready, 1, 30000) <= 0) return;
    const int connection = accept(device, nullptr, nullptr);
    char buffer[4096];
    // Reads until the sender closes the connection, since the bytes may arrive in several pieces.
    for (ssize_t n; (n = read(connection, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
    close(connection);
  });
  PrintContract("|lp -h " + cups.Server() + " -d QIHENG -o raw");
  // lp may return once the job is queued, so the test waits here for delivery. Joining also makes
  // it valid to read received from this thread.
  printer.join();
  close(device);
  EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace qh
