#include "shell/Keyboard.h"

#include <string>
#include <vector>

#include "platform/Machine.h"
#include "screen/MessageBox.h"
#include "screen/ShownWindow.h"
#include "screen/SystemErrors.h"
#include "screen/Text.h"
#include "shell/HelpWindow.h"

namespace qh {
namespace {

constexpr ScreenWindow kCalculatorWindow{
    WindowStyle::BevelShadow, 0, 120, 118, 352, 178, 3, nullptr};
constexpr ScreenWindow kCalendarWindow{WindowStyle::BevelShadow, 0, 120, 118, 400, 196, 3, nullptr};

// A program that stands in for a tool, and the further programs it runs.
struct ToolCommand {
  std::vector<std::string> command;
  std::vector<std::string> needs;
};

// A terminal shows the month calendar of cal until Enter is pressed. The
// script goes to the shell as UTF-8, whatever the program's own texts are.
const std::string kCalScript = std::string("cal -3; printf '%s' '") +
                               reinterpret_cast<const char*>(u8"按回车键返回") + "'; read _";

// With no program named in the settings: the DOS tool of the installation
// when it has one, else the desktop's own, in this order.
const std::vector<ToolCommand> kCalculators = {
    {{"calculat.com"}, {}}, {{"gnome-calculator"}, {}}, {{"kcalc"}, {}},
    {{"galculator"}, {}},   {{"mate-calc"}, {}},        {{"xcalc"}, {}},
};
const std::vector<ToolCommand> kCalendars = {
    {{"calendar.com"}, {}},
    {{"gnome-calendar"}, {}},
    {{"x-terminal-emulator", "-e", "sh", "-c", kCalScript}, {"sh", "cal"}},
    {{"xterm", "-e", "sh", "-c", kCalScript}, {"sh", "cal"}},
};

// The first command whose programs are all there; empty when none is.
std::vector<std::string> FindTool(ChildPrograms& children, const std::string& configured,
                                  const std::vector<ToolCommand>& candidates) {
  if (!configured.empty()) {
    if (children.Exists(configured)) return {configured};
    return {};
  }
  for (const ToolCommand& candidate : candidates) {
    bool there = children.Exists(candidate.command[0]);
    for (const std::string& need : candidate.needs) there = there && children.Exists(need);
    if (there) return candidate.command;
  }
  return {};
}

void RunTool(const ScreenWindow& description, const std::string& configured,
             const std::vector<ToolCommand>& candidates, ErrorCode notFound) {
  ChildPrograms* children = TheMachine().children.get();
  if (children == nullptr) return;
  const std::vector<std::string> command = FindTool(*children, configured, candidates);
  if (command.empty()) {
    // The message names the setting that says which program to start.
    ShowError(notFound);
    return;
  }
  ExternalTool tool;
  CursorGet(tool.cursorRow, tool.cursorColumn, tool.cursorStart);
  CursorOff();
  tool.window = description;
  ShownWindow shown(&tool.window);
  // The backdrop must be on the screen while the child program runs: no key
  // wait presents it in between.
  if (Display* display = TheMachine().display.get(); display != nullptr) {
    display->Present(TheMachine().screen);
  }
  children->Run(command);
  shown.Hide();
  CursorShapeAt(tool.cursorRow, tool.cursorColumn, tool.cursorStart);
}

}  // namespace

KeyCode ShellKeyWaits::ReadKey() {
  for (;;) {
    const KeyCode key = ReadBiosKeyCode();
    if (key != Key::F2) return key;
    RunCalculator();
  }
}

KeyCode ShellKeyWaits::ReadKeyWithHelp(uint16_t topic) {
  for (;;) {
    const KeyCode key = ReadKey();
    if (key != Key::F1 || topic == 0) return key;
    HelpWindow* help = HelpWindowCreate(topic);
    HelpWindowRun(help);
    HelpWindowDestroy(help);
  }
}

void RunCalculator() {
  RunTool(kCalculatorWindow, TheMachine().settings.calculatorProgram, kCalculators,
          SystemError::NoCalculatorProgram);
}

void RunCalendar() {
  RunTool(kCalendarWindow, TheMachine().settings.calendarProgram, kCalendars,
          SystemError::NoCalendarProgram);
}

}  // namespace qh
