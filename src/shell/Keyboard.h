// The shell's key waits: F2 starts the calculator from every wait and F1
// opens the help window on the caller's topic. Also the two external tools,
// the calculator and the calendar, run as child programs over a backdrop
// window whose screen is put back afterwards: the program the settings name,
// or else the first of a list of desktop programs that is there; with none,
// the error box names the setting.
#pragma once
#include <cstdint>

#include "screen/KeyWait.h"
#include "screen/Window.h"

namespace qh {

class ShellKeyWaits : public KeyWaitService {
 public:
  // Reads keys until one is not F2, running the calculator for each F2.
  KeyCode ReadKey() override;
  // As ReadKey; F1 opens help on the topic (topic 0: F1 is returned).
  KeyCode ReadKeyWithHelp(uint16_t topic) override;
};

// The cursor saved while a tool runs, and the backdrop under the child program.
struct ExternalTool {
  uint8_t cursorRow = 0, cursorColumn = 0, cursorStart = 0;
  ScreenWindow window;
};

void RunCalculator();
void RunCalendar();

}  // namespace qh
