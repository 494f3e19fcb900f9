// qiheng-sales: the sales-contract subsystem in a window, a headless run
// driven by a key script, or the writer of a demo installation.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "demo/DemoInstallation.h"
#include "maintenance/TableExport.h"
#include "platform/Charset.h"
#include "platform/Clocks.h"
#include "platform/MachineFactory.h"
#include "platform/Settings.h"
#include "screen/MessageBox.h"
#include "screen/ScreenText.h"
#include "shell/InstallationCheck.h"
#include "shell/Startup.h"
#include "store/TableStore.h"

namespace {

constexpr char kUsage[] =
    "usage:\n"
    "  qiheng-sales [--settings FILE]                 the program in a window\n"
    "  qiheng-sales --demo DIR [--force] [--today YYYY-MM-DD] [--lines N]\n"
    "                                                 writes a demo installation into DIR\n"
    "                                                 (--force: over an existing installation)\n"
    "  qiheng-sales --headless --keys FILE --out DIR [--today YYYY-MM-DD] [--settings FILE]\n"
    "                                                 runs a key script, readouts into DIR\n"
    "  qiheng-sales --export TABLE FILE.csv [--settings FILE]\n"
    "                                                 writes a table (a catalog name such as\n"
    "                                                 SALEWORK, or a path) as UTF-8 CSV\n"
    "  qiheng-sales --check [--settings FILE]         checks every table of the installation\n"
    "                                                 here (after a power cut), finishing\n"
    "                                                 interrupted writes; 0 when all are ok\n"
    "  qiheng-sales --help                            prints this text\n";
constexpr char kDefaultSettingsFile[] = "qiheng-sales.ini";

// Returns 2 so that callers can write return Usage(...) and end with the exit status of a refused
// command line. The text goes to stderr, while --help prints the same text to stdout and ends with
// 0.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "qiheng-sales: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// What the program is asked to do; the first option of a mode chooses it.
enum class Mode { Window, Demo, Headless, Export, Check, Help };

// One command-line option: how many values follow it, the mode it chooses
// (Window: none) and the modes it may be given in.
struct OptionSpec {
  std::string_view name;
  int values;
  Mode chooses;
  std::set<Mode> allowedIn;
};

// An entry whose mode is Window leaves the mode alone during parsing; its set is compared with the
// final mode afterwards. A new option needs an entry here, or Parse rejects it as an unknown
// argument.
const OptionSpec kOptions[] = {
    {"--demo", 1, Mode::Demo, {Mode::Demo}},
    {"--headless", 0, Mode::Headless, {Mode::Headless}},
    {"--export", 2, Mode::Export, {Mode::Export}},
    {"--check", 0, Mode::Check, {Mode::Check}},
    {"--help", 0, Mode::Help, {Mode::Help}},
    {"--force", 0, Mode::Window, {Mode::Demo}},
    {"--today", 1, Mode::Window, {Mode::Demo, Mode::Headless}},
    {"--lines", 1, Mode::Window, {Mode::Demo}},
    {"--keys", 1, Mode::Window, {Mode::Headless}},
    {"--out", 1, Mode::Window, {Mode::Headless}},
    {"--settings", 1, Mode::Window, {Mode::Window, Mode::Headless, Mode::Export, Mode::Check}},
};

// Options each mode cannot go without.
const std::map<Mode, std::vector<std::string>> kRequired = {
    {Mode::Headless, {"--keys", "--out"}},
};

// The command line as its mode and the options given, each with its values.
struct CommandLine {
  // Stays Window unless a mode option is parsed, so a bare command line opens the window.
  Mode mode = Mode::Window;
  std::map<std::string, std::vector<std::string>> options;
  bool Has(const std::string& name) const { return options.count(name) != 0; }
  // Throws std::out_of_range for an option that was not given. Callers therefore ask Has first, or
  // rely on Parse having made the option certain in their mode.
  const std::string& Value(const std::string& name, size_t i = 0) const {
    return options.at(name).at(i);
  }
};

const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& spec : kOptions) {
    // Only the exact spelling matches, so --demo=DIR is unknown and the value has to be an
    // argument of its own.
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

// Empty on success, else what was wrong.
std::string Parse(int argc, char** argv, CommandLine& line) {
  std::string modeOption;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const OptionSpec* spec = FindOption(arg);
    if (spec == nullptr) return "unknown argument " + arg;
    if (line.Has(arg)) return arg + " given twice";
    // The last value would stand at i + values, which must be below argc. With "--export SALEWORK"
    // argc is 3 and i is 1, so 1 + 2 >= 3 reports that more values are needed.
    if (i + spec->values >= argc) {
      return arg + (spec->values == 1 ? " needs a value" : " needs more values");
    }
    // The entry is made even for an option without values; that is what lets Has find --force or
    // --check.
    std::vector<std::string>& values = line.options[arg];
    // Values are taken as they stand, even when they look like options: "--demo --force" names a
    // directory called --force. Advancing i here keeps the outer loop from reading them again as
    // options.
    for (int k = 0; k < spec->values; ++k) values.push_back(argv[++i]);
    if (spec->chooses == Mode::Window) continue;
    // A repeated option was caught above, so a second mode option here is a different one, such as
    // --check after --demo DIR.
    if (!modeOption.empty()) return modeOption + " and " + arg + " cannot be combined";
    modeOption = arg;
    line.mode = spec->chooses;
  }
  // A mode found in kRequired was chosen by an option, so modeOption is not empty in the message.
  if (auto it = kRequired.find(line.mode); it != kRequired.end()) {
    for (const std::string& name : it->second) {
      if (!line.Has(name)) return modeOption + " needs " + name;
    }
  }
  // Checked only after the whole line is read, because the mode option may come last: "--force
  // --demo DIR" is accepted, while --force alone leaves the mode at Window and is refused.
  for (const auto& [name, values] : line.options) {
    // The lookup cannot give nullptr, since names enter the map only after FindOption has found
    // them.
    if (FindOption(name)->allowedIn.count(line.mode) == 0) {
      return name + " does not belong to this mode";
    }
  }
  return {};
}

std::optional<int> ParseCount(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "12x" fails although 12 was read. An empty text, a leading
  // space or plus sign, a number too large for int and a negative one fail as well; 0 passes.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// An installation is there when DIR holds its CONFIG table.
bool HoldsInstallation(const std::string& dir) {
  std::error_code ec;
  // With the error code, a directory that is missing or cannot be opened gives an empty iteration
  // instead of an exception, so a new DIR counts as holding no installation.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    // File names are compared in capitals, so config.db is found too. The cast to unsigned char is
    // needed because toupper is undefined for negative char values.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "CONFIG.DB") return true;
  }
  return false;
}

int WriteDemo(const CommandLine& line) {
  qh::DateTime today = qh::MakeSystemClock()->Now();
  if (line.Has("--today")) {
    const auto date = qh::ParseTodayDate(line.Value("--today"));
    if (!date) return Usage("--today wants a real date YYYY-MM-DD");
    today = *date;
  }
  int lines = 0;
  if (line.Has("--lines")) {
    const auto count = ParseCount(line.Value("--lines"));
    if (!count) return Usage("--lines wants a whole number");
    lines = *count;
  }
  const std::string& dir = line.Value("--demo");
  // The demo's tables would replace the installation's, contracts and all.
  if (!line.Has("--force") && HoldsInstallation(dir)) {
    std::fprintf(stderr,
                 "qiheng-sales: %s already holds an installation; it is left as it is "
                 "(--force writes the demo over it)\n",
                 dir.c_str());
    return 2;
  }
  // Status 1 means that the writing itself failed; 2 is kept for arguments that were refused and
  // for the installation left as it is.
  if (const qh::ErrorCode code = qh::WriteDemoInstallation(dir, today, lines); code != 0) {
    std::fprintf(stderr, "qiheng-sales: cannot write the demo installation into %s: error %u: %s\n",
                 dir.c_str(), static_cast<unsigned>(code),
                 qh::Gb2312ToUtf8(qh::ErrorMessage(code)).c_str());
    return 1;
  }
  return 0;
}

// The settings file named on the command line, or the one of the current
// directory when it is there; false when a named file is missing. The
// window's place is written back into the same file.
bool LoadProgramSettings(const CommandLine& line, qh::Settings& settings) {
  std::error_code ec;
  if (line.Has("--settings")) {
    // Passing ec makes a path that cannot be examined count as missing instead of throwing.
    if (!std::filesystem::is_regular_file(line.Value("--settings"), ec)) return false;
    settings.file = line.Value("--settings");
    qh::LoadSettings(settings.file, settings);
  } else {
    // Set even when the default file does not exist, so that a later write has a name to go to.
    settings.file = kDefaultSettingsFile;
    if (std::filesystem::is_regular_file(kDefaultSettingsFile, ec)) {
      qh::LoadSettings(kDefaultSettingsFile, settings);
    }
  }
  return true;
}

int RunExport(const CommandLine& line, const qh::Settings& settings) {
  std::string problem;
  // The two values of --export keep their order from the command line: 0 is the table, 1 the CSV
  // file.
  const qh::ErrorCode code =
      qh::ExportTable(settings, line.Value("--export", 0), line.Value("--export", 1), &problem);
  if (code == 0) return 0;
  std::fprintf(stderr, "qiheng-sales: %s: error %u: %s\n", problem.c_str(),
               static_cast<unsigned>(code), qh::Gb2312ToUtf8(qh::ErrorMessage(code)).c_str());
  return 2;
}

int RunHeadless(const CommandLine& line, const qh::Settings& settings) {
  qh::HeadlessOptions options;
  options.keysFile = line.Value("--keys");
  options.outDir = line.Value("--out");
  options.settings = settings;
  if (line.Has("--today")) {
    // Without --today the option stays empty; a date that cannot be parsed ends the run before a
    // machine is made.
    options.today = qh::ParseTodayDate(line.Value("--today"));
    if (!options.today) return Usage("--today wants a real date YYYY-MM-DD");
  }
  // The options carry only a pointer to this object, so it has to live in this scope until
  // RunSalesSubsystem has returned.
  qh::ScreenScriptActions actions(options.outDir);
  options.actions = &actions;
  std::string problem;
  // Made here and not inside the callback, so that a failure is printed to stderr and gives status
  // 2 before the subsystem starts.
  std::unique_ptr<qh::Machine> machine = qh::MakeHeadlessMachine(options, &problem);
  if (!machine) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 2;
  }
  // The callback gives the machine away, so it can deliver it only once; a second call would
  // return an empty pointer.
  return qh::RunSalesSubsystem([&machine](std::string*) { return std::move(machine); });
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const std::string problem = Parse(argc, argv, line); !problem.empty()) {
    return Usage(problem);
  }
  // Help and the demo finish here, before any settings file is looked for; the other modes go on
  // below.
  switch (line.mode) {
    case Mode::Help:
      std::fputs(kUsage, stdout);
      return 0;
    case Mode::Demo:
      return WriteDemo(line);
    case Mode::Window:
    case Mode::Headless:
    case Mode::Export:
    case Mode::Check:
      break;
  }

  qh::Settings settings;
  if (!LoadProgramSettings(line, settings)) {
    // Loading fails only when --settings was given, so its value is there to be named.
    return Usage("cannot read the settings file " + line.Value("--settings"));
  }
  // Set before the branches below, so that the headless run, the export, the check and the window
  // all work under the drive map of the settings.
  qh::SetDriveMap(settings.driveMap);
  if (line.mode == Mode::Headless) return RunHeadless(line, settings);
  if (line.mode == Mode::Export) return RunExport(line, settings);
  if (line.mode == Mode::Check) return qh::CheckInstallation(settings, stdout);
  // The window machine is made only when the subsystem calls back. The settings are captured by
  // reference, which holds because they live until main returns.
  return qh::RunSalesSubsystem(
      [&settings](std::string* error) { return qh::MakeWindowMachine(settings, error); });
}
