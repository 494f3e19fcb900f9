#include "platform/MachineFactory.h"

#include <filesystem>
#include <fstream>

#include "platform/ChildProgramRunners.h"
#include "platform/Clocks.h"
#include "platform/Fonts.h"
#include "platform/KeyScript.h"
#include "platform/Printers.h"
#include "platform/SdlWindow.h"
#include "platform/Speakers.h"

namespace qh {
namespace {

// Headless runs show nothing; shots are taken from the surface itself.
class HeadlessDisplay : public Display {
 public:
  void Present(const Framebuffer&) override {}
};

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// No script a person writes comes near this; a device that never ends
// (/dev/zero) is refused when it has given this much.
constexpr size_t kMostScriptBytes = 16 * 1024 * 1024;

// The key script's text; false, with the reason, for a directory, a file
// that cannot be read or one beyond any script's size.
bool ReadKeyScriptFile(const std::string& path, std::string& text, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    SetError(error, path + ": is a directory, not a key script");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SetError(error, path + ": cannot read the key script");
    return false;
  }
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
    if (text.size() > kMostScriptBytes) {
      SetError(error, path + ": more than 16 MiB, not a key script");
      return false;
    }
  }
  if (in.bad()) {
    SetError(error, path + ": cannot read the key script");
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Machine> MakeWindowMachine(const Settings& settings, std::string* error) {
  auto machine = std::make_unique<Machine>();
  machine->settings = settings;
  WindowDevices window;
  if (!OpenWindow(machine->screen, settings, window, error)) return nullptr;
  machine->display = std::move(window.display);
  machine->keys = std::move(window.keys);
  machine->speaker = MakeSdlSpeaker();
  machine->glyphs = MakeFontGlyphSource();
  machine->printer = MakeTargetPrinter(settings.printerTarget);
  machine->children = MakeSpawningChildPrograms(std::move(window.keepShowing));
  machine->clock = MakeSystemClock();
  return machine;
}

std::unique_ptr<Machine> MakeHeadlessMachine(const HeadlessOptions& options, std::string* error) {
  std::string text;
  if (!ReadKeyScriptFile(options.keysFile, text, error)) return nullptr;
  std::vector<ScriptStep> steps;
  std::string problems;
  if (!ParseKeyScript(text, options.keysFile, steps, &problems)) {
    SetError(error, problems);
    return nullptr;
  }
  std::error_code ec;
  std::filesystem::create_directories(options.outDir, ec);
  if (!std::filesystem::is_directory(options.outDir, ec)) {
    SetError(error, options.outDir + ": cannot make the output directory");
    return nullptr;
  }
  const std::filesystem::path dir(options.outDir);

  auto machine = std::make_unique<Machine>();
  machine->settings = options.settings;
  machine->display = std::make_unique<HeadlessDisplay>();
  // A printer target named in the settings is used as it stands, so that a
  // script can print to a PDF or a queue; else the scripted printer.
  std::unique_ptr<SimulatedPrinter> printer;
  if (options.settings.printerTarget.empty()) {
    printer = std::make_unique<SimulatedPrinter>((dir / "printer.bin").string());
  }
  machine->keys = std::make_unique<ScriptKeySource>(
      std::move(steps), options.keysFile, options.actions, printer.get(), machine->screen);
  if (printer) {
    machine->printer = std::move(printer);
  } else {
    machine->printer = MakeTargetPrinter(options.settings.printerTarget);
  }
  machine->speaker = std::make_unique<HeadlessSpeaker>((dir / "speaker.txt").string());
  machine->glyphs = MakeFontGlyphSource();
  machine->children = std::make_unique<HeadlessChildPrograms>((dir / "programs.txt").string());
  if (options.today) {
    machine->clock = std::make_unique<FixedDateClock>(*options.today);
  } else {
    machine->clock = MakeSystemClock();
  }
  return machine;
}

}  // namespace qh
