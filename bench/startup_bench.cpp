// Start-up and menu speed: from the engine start to the menu bar's first key
// wait (in-process, in a demo installation), a pull-down opened and drawn,
// and the whole program started headless with a script of one Esc.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "demo/DemoInstallation.h"
#include "platform/Fonts.h"
#include "platform/Machine.h"
#include "screen/ScreenText.h"
#include "shell/Keyboard.h"
#include "shell/MainMenu.h"
#include "shell/MainScreen.h"
#include "shell/Menu.h"
#include "shell/Startup.h"
#include "store/TableStore.h"
#include "support/TestMachine.h"

namespace qh {
namespace {

namespace fs = std::filesystem;
// Seconds on the monotonic clock (<chrono> does not build with the GB2312
// execution character set).
double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A demo installation made once and entered for the whole run.
const fs::path& DemoDirectory() {
  static const fs::path dir = [] {
    fs::path path = fs::temp_directory_path() / ("qiheng-bench-" + std::to_string(::getpid()));
    fs::remove_all(path);
    if (WriteDemoInstallation(path.string(), DateTime{2026, 12, 22, 9, 0, 0}) != 0) {
      std::fprintf(stderr, "cannot write the demo installation into %s\n", path.c_str());
      std::exit(1);
    }
    fs::current_path(path);
    return path;
  }();
  return dir;
}

// Answers every key wait with Esc and notes when the first one began.
class EscKeys : public KeySource {
 public:
  explicit EscKeys(double* firstWait) : firstWait_(firstWait) {}
  BiosKey WaitKey() override {
    if (!waited_) *firstWait_ = Now();
    waited_ = true;
    return {27, 1};
  }
  bool KeyReady() override { return true; }

 private:
  double* firstWait_;
  bool waited_ = false;
};

std::unique_ptr<Machine> QuietMachine(std::unique_ptr<KeySource> keys) {
  auto machine = std::make_unique<Machine>();
  LoadSettings("qiheng-sales.ini", machine->settings);
  machine->display = std::make_unique<test::NullDisplay>();
  machine->keys = std::move(keys);
  machine->speaker = std::make_unique<test::RecordingSpeaker>();
  machine->glyphs = MakeFontGlyphSource();
  machine->printer = std::make_unique<test::SilentPrinter>();
  machine->children = std::make_unique<test::RecordingChildren>();
  machine->clock = std::make_unique<test::FixedClock>();
  return machine;
}

// Engine start, graphics, menus, configuration, change warnings and the
// main screen, up to the moment the menu bar waits for its first key.
void BM_StartUpToFirstKeyWait(benchmark::State& state) {
  DemoDirectory();
  for (auto _ : state) {
    double firstWait = 0;
    const double start = Now();
    const int code = RunSalesSubsystem(
        [&firstWait](std::string*) { return QuietMachine(std::make_unique<EscKeys>(&firstWait)); });
    if (code != 0) {
      state.SkipWithError("start-up failed");
      break;
    }
    state.SetIterationTime(firstWait - start);
  }
}
BENCHMARK(BM_StartUpToFirstKeyWait)->UseManualTime()->Unit(benchmark::kMillisecond);

// MenuShow of the largest pull-down (saving the screen under it, frame,
// items, highlight, help line) and presenting the screen, then hiding it.
void BM_OpenAndCloseAPullDown(benchmark::State& state) {
  test::TestMachine machine;
  ResetScreen();
  MainMenuTree tree;
  if (!MainMenuBuild(tree)) {
    state.SkipWithError("menus not built");
    return;
  }
  DrawMainScreen();
  MenuShow(tree.bar);
  Menu* pullDown = tree.pullDowns[5];
  for (auto _ : state) {
    MenuShow(pullDown);
    machine.display->Present(machine.screen);
    MenuHide(pullDown);
  }
  MainMenuDestroy(tree);
}
BENCHMARK(BM_OpenAndCloseAPullDown)->Unit(benchmark::kMicrosecond);

// The program as a user starts it: a process started headless in the demo
// installation with a key script of one Esc, until it has ended.
void BM_BinaryStartAndEsc(benchmark::State& state) {
  const fs::path& dir = DemoDirectory();
  const fs::path keys = dir / "esc.keys";
  std::ofstream(keys) << "Esc\n";
  const std::string command = std::string("'") + QIHENG_BINARY + "' --headless --keys '" +
                              keys.string() + "' --out '" + (dir / "out").string() +
                              "' --today 2026-12-22 >/dev/null 2>&1";
  for (auto _ : state) {
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program did not end with 0");
      break;
    }
  }
}
BENCHMARK(BM_BinaryStartAndEsc)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qh

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::filesystem::path dir = std::filesystem::current_path();
  if (dir.filename().string().rfind("qiheng-bench-", 0) == 0) {
    std::filesystem::current_path(dir.parent_path());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  return 0;
}
