// qiheng-sales: the sales-contract subsystem in a window, a headless run
// driven by a key script, or the writer of a demo installation.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "demo/DemoInstallation.h"
#include "platform/Charset.h"
#include "platform/Clocks.h"
#include "platform/MachineFactory.h"
#include "platform/Settings.h"
#include "screen/MessageBox.h"
#include "screen/ScreenText.h"
#include "shell/Startup.h"
#include "store/TableStore.h"

namespace {

constexpr char kUsage[] =
    "usage:\n"
    "  qiheng-sales [--settings FILE]                 the program in a window\n"
    "  qiheng-sales --demo DIR [--today YYYY-MM-DD] [--lines N]\n"
    "                                                 writes a demo installation into DIR\n"
    "  qiheng-sales --headless --keys FILE --out DIR [--today YYYY-MM-DD] [--settings FILE]\n"
    "                                                 runs a key script, readouts into DIR\n";
constexpr char kDefaultSettingsFile[] = "qiheng-sales.ini";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "qiheng-sales: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// The command line as a mode flag and options that take one value each.
struct CommandLine {
  bool demo = false;
  bool headless = false;
  std::map<std::string, std::string> options;
};

// Empty on success, else what was wrong.
std::string Parse(int argc, char** argv, CommandLine& line) {
  static const std::set<std::string> kValued = {"--demo", "--today", "--lines",
                                                "--keys", "--out",   "--settings"};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--headless") {
      line.headless = true;
      continue;
    }
    if (kValued.count(arg) == 0) return "unknown argument " + arg;
    if (i + 1 >= argc) return arg + " needs a value";
    if (line.options.count(arg) != 0) return arg + " given twice";
    line.options[arg] = argv[++i];
    if (arg == "--demo") line.demo = true;
  }
  if (line.demo && line.headless) return "--demo and --headless cannot be combined";
  std::set<std::string> allowed;
  if (line.demo) {
    allowed = {"--demo", "--today", "--lines"};
  } else if (line.headless) {
    allowed = {"--keys", "--out", "--today", "--settings"};
    if (line.options.count("--keys") == 0) return "--headless needs --keys FILE";
    if (line.options.count("--out") == 0) return "--headless needs --out DIR";
  } else {
    allowed = {"--settings"};
  }
  for (const auto& [name, value] : line.options) {
    if (allowed.count(name) == 0) return name + " does not belong to this mode";
  }
  return {};
}

std::optional<int> ParseCount(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

int WriteDemo(const CommandLine& line) {
  qh::DateTime today = qh::MakeSystemClock()->Now();
  if (auto it = line.options.find("--today"); it != line.options.end()) {
    const auto date = qh::ParseTodayDate(it->second);
    if (!date) return Usage("--today wants a real date YYYY-MM-DD");
    today = *date;
  }
  int lines = 0;
  if (auto it = line.options.find("--lines"); it != line.options.end()) {
    const auto count = ParseCount(it->second);
    if (!count) return Usage("--lines wants a whole number");
    lines = *count;
  }
  const std::string& dir = line.options.at("--demo");
  if (const qh::ErrorCode code = qh::WriteDemoInstallation(dir, today, lines); code != 0) {
    std::fprintf(stderr, "qiheng-sales: cannot write the demo installation into %s: error %u: %s\n",
                 dir.c_str(), static_cast<unsigned>(code),
                 qh::Gb2312ToUtf8(qh::ErrorMessage(code)).c_str());
    return 1;
  }
  return 0;
}

// The settings file named on the command line, or the one of the current
// directory when it is there; false when a named file is missing.
bool LoadProgramSettings(const CommandLine& line, qh::Settings& settings) {
  std::error_code ec;
  if (auto it = line.options.find("--settings"); it != line.options.end()) {
    if (!std::filesystem::is_regular_file(it->second, ec)) return false;
    qh::LoadSettings(it->second, settings);
  } else if (std::filesystem::is_regular_file(kDefaultSettingsFile, ec)) {
    qh::LoadSettings(kDefaultSettingsFile, settings);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const std::string problem = Parse(argc, argv, line); !problem.empty()) {
    return Usage(problem);
  }
  if (line.demo) return WriteDemo(line);

  qh::Settings settings;
  if (!LoadProgramSettings(line, settings)) {
    return Usage("cannot read the settings file " + line.options.at("--settings"));
  }
  qh::SetDriveMap(settings.driveMap);

  if (!line.headless) {
    return qh::RunSalesSubsystem(
        [&settings](std::string* error) { return qh::MakeWindowMachine(settings, error); });
  }

  qh::HeadlessOptions options;
  options.keysFile = line.options.at("--keys");
  options.outDir = line.options.at("--out");
  options.settings = settings;
  if (auto it = line.options.find("--today"); it != line.options.end()) {
    options.today = qh::ParseTodayDate(it->second);
    if (!options.today) return Usage("--today wants a real date YYYY-MM-DD");
  }
  qh::ScreenScriptActions actions(options.outDir);
  options.actions = &actions;
  std::string problem;
  std::unique_ptr<qh::Machine> machine = qh::MakeHeadlessMachine(options, &problem);
  if (!machine) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 2;
  }
  return qh::RunSalesSubsystem([&machine](std::string*) { return std::move(machine); });
}
