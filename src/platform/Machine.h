// The machine the program runs on: the screen memory, the settings and one
// device of each kind. Start-up installs one; tests install a test machine.
#pragma once
#include <memory>

#include "platform/Devices.h"
#include "platform/Framebuffer.h"
#include "platform/Settings.h"

namespace qh {

struct Machine {
  Framebuffer screen;
  Settings settings;
  std::unique_ptr<Display> display;
  std::unique_ptr<KeySource> keys;
  std::unique_ptr<Speaker> speaker;
  std::unique_ptr<GlyphSource> glyphs;
  std::unique_ptr<PrinterPort> printer;
  std::unique_ptr<ChildPrograms> children;
  std::unique_ptr<Clock> clock;
};

// The installed machine; there is exactly one while the program runs.
Machine& TheMachine();
void InstallMachine(Machine* machine);

}  // namespace qh
