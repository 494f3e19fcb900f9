#include "shell/Startup.h"

#include <cstdint>
#include <cstdio>

#include "platform/Charset.h"
#include "screen/MessageBox.h"
#include "screen/ScreenText.h"
#include "screen/SystemErrors.h"
#include "screen/Text.h"
#include "shell/Keyboard.h"
#include "shell/MainScreen.h"
#include "startup/ChangeWarnings.h"
#include "startup/Configuration.h"
#include "store/ScratchDirectory.h"
#include "store/TableCatalog.h"
#include "store/TableRecovery.h"
#include "store/TableStore.h"

namespace qh {
namespace {

constexpr int16_t kOwnSubsystem = 8;
// Own table's slot, the watched master tables, then 255.
constexpr uint8_t kContractWatchList[] = {CatalogSlot::SalesContracts, CatalogSlot::Goods,
                                          CatalogSlot::Clients, CatalogSlot::Staff, 255};
constexpr uint8_t kWorkWatchList[] = {CatalogSlot::SalesWork, CatalogSlot::Goods,
                                      CatalogSlot::Clients, CatalogSlot::Staff, 255};

// Before the graphics are on (or after they are off) an error box cannot be
// drawn: the number and its message go to the terminal instead.
void ReportOnTerminal(ErrorCode code, const std::string& detail = {}) {
  std::string message = Gb2312ToUtf8(ErrorMessage(code));
  if (!detail.empty()) message += " (" + detail + ")";
  std::fprintf(stderr, "qiheng-sales: error %u: %s\n", static_cast<unsigned>(code),
               message.c_str());
}

void CheckChangeWarnings() {
  ChangeWarnings* warnings = ChangeWarningsCreate(kOwnSubsystem);
  if (warnings == nullptr) return;
  CheckWatchList(warnings, kContractWatchList);
  CheckWatchList(warnings, kWorkWatchList);
  ChangeWarningsDestroy(warnings);
}

}  // namespace

bool PrepareMainScreen(MainMenuTree& tree) {
  if (!MainMenuBuild(tree)) {
    ShowError(SystemError::OutOfMemory);
    return false;
  }
  LoadConfiguration();
  // Every table of the installation is whole before anything reads it.
  RecoverCatalogTables();
  // The instance's scratch directory is made now rather than by the first
  // query or editor, which would make the user wait for it after F5. Where
  // it cannot be made the program still starts, and the scratch table asked
  // for later gives the reason.
  static_cast<void>(ScratchDirectory());
  CursorOff();
  CheckChangeWarnings();
  DrawMainScreen();
  DrawTitleAndDate();
  return true;
}

int RunSalesSubsystem(const GraphicsOpener& openGraphics) {
  if (const ErrorCode code = EngineInit(); code != 0) {
    ReportOnTerminal(code);
    return 1;
  }
  std::string why;
  std::unique_ptr<Machine> machine = openGraphics(&why);
  if (!machine) {
    ReportOnTerminal(SystemError::GraphicsInitFailed, why);
    // No table was opened yet, so leaving the engine has nothing to write.
    static_cast<void>(EngineExit());
    return 1;
  }
  InstallMachine(machine.get());
  // A typed character outside GB2312 is refused as any refused key is.
  machine->keys->OnRefusedText([] { Beep(); });
  ResetScreen();
  ResetTableCatalog();
  ShellKeyWaits keyWaits;
  InstallKeyWaitService(&keyWaits);

  int exitCode = 0;
  MainMenuTree tree;
  if (PrepareMainScreen(tree)) {
    MenuBar* bar = MenuBarCreate(tree.bar);
    if (bar == nullptr) {
      ShowError(SystemError::OutOfMemory);
      exitCode = 1;
    } else {
      MenuBarRun(bar);
      MenuBarDestroy(bar);
    }
    MainMenuDestroy(tree);
  } else {
    exitCode = 1;
  }

  // Closing the graphics: the window goes away with the machine.
  InstallKeyWaitService(nullptr);
  InstallMachine(nullptr);
  machine.reset();
  if (const ErrorCode code = EngineExit(); code != 0) {
    ReportOnTerminal(code);
    return 1;
  }
  return exitCode;
}

}  // namespace qh
