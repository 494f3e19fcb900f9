#include "shell/Keyboard.h"

#include <string>

#include "platform/Machine.h"
#include "screen/Text.h"
#include "shell/HelpWindow.h"

namespace qh {
namespace {

constexpr ScreenWindow kCalculatorWindow{0x83, 0, 120, 118, 352, 178, 3, nullptr};
constexpr ScreenWindow kCalendarWindow{0x83, 0, 120, 118, 400, 196, 3, nullptr};

void RunTool(const ScreenWindow& description, const std::string& program) {
  ExternalTool tool;
  CursorGet(tool.cursorRow, tool.cursorColumn, tool.cursorStart);
  CursorOff();
  tool.window = description;
  WindowShow(&tool.window);
  // The backdrop must be on the screen while the child program runs: no key
  // wait presents it in between.
  if (Display* display = TheMachine().display.get(); display != nullptr) {
    display->Present(TheMachine().screen);
  }
  if (ChildPrograms* children = TheMachine().children.get(); children != nullptr) {
    children->Run(program);
  }
  WindowHide(&tool.window);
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
  RunTool(kCalculatorWindow, TheMachine().settings.calculatorProgram);
}

void RunCalendar() {
  RunTool(kCalendarWindow, TheMachine().settings.calendarProgram);
}

}  // namespace qh
