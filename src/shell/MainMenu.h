// The fixed menu tree of the sales-contract subsystem: six bar items, each
// with its pull-down of leaf items, the window of every menu, and the leaf
// actions that start the tasks.
#pragma once
#include <cstdint>

#include "screen/Window.h"
#include "shell/Menu.h"
#include "store/TableCatalog.h"

namespace qh {

// The catalog slots every contract task receives: the contract table and
// the table of the contracts in execution.
struct ContractSlotPair {
  uint8_t contractSlot = CatalogSlot::SalesContracts;
  uint8_t workSlot = CatalogSlot::SalesWork;
};

constexpr int kBarItemCount = 6;
constexpr int kLeafItemCount = 19;

constexpr char kExchangeRateTable[] = "DBF\\MONYRATE";

struct MainMenuTree {
  ScreenWindow barWindow;
  ScreenWindow pullDownWindows[kBarItemCount];
  // The leaf items of all pull-downs in bar order; each pull-down's item
  // list is a run of this array.
  MenuItem* leafItems[kLeafItemCount] = {};
  MenuItem* barItems[kBarItemCount] = {};
  Menu* pullDowns[kBarItemCount] = {};
  Menu* bar = nullptr;
};

// Builds the whole tree: false without memory (what was made is destroyed).
bool MainMenuBuild(MainMenuTree& tree);
// Destroys every item (menu by menu), then the pull-downs and the bar.
void MainMenuDestroy(MainMenuTree& tree);

}  // namespace qh
