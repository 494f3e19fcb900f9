// Start-up and shutdown of the sales-contract subsystem: the table engine,
// the graphics screen (the machine), the menu tree, the configuration, the
// change warnings and the main screen with its title and date, then the
// menu loop; afterwards everything is torn down and the exit code returned.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/Machine.h"
#include "shell/MainMenu.h"

namespace qh {

// Opens the graphics: the machine with the screen and the devices, or none
// (with the reason in `error`) when there is no screen to be had.
using GraphicsOpener = std::function<std::unique_ptr<Machine>(std::string* error)>;

// The whole run: exit code 0, or 1 when the engine or the graphics could not
// be started or the engine could not be stopped.
int RunSalesSubsystem(const GraphicsOpener& openGraphics);

// With the engine running and the machine installed: builds the menus,
// reads the configuration, checks the change warnings and draws the main
// screen with the title and the date. False when the menus could not be
// built (error 140 has been shown).
bool PrepareMainScreen(MainMenuTree& tree);

}  // namespace qh
