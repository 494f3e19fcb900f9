// The pull-down menu system: menu items, menus (the horizontal bar and the
// vertical pull-downs) and the menu-bar controller whose key loop is the
// program's main loop. Drawing goes through the menus' screen windows; the
// help line follows the highlighted item.
#pragma once
#include <cstdint>

#include "platform/Types.h"
#include "screen/Window.h"

namespace qh {

struct Menu;

// A leaf's action: 0 go on, non-zero leave the menu loop.
using MenuAction = uint16_t (*)();

struct MenuItem {
  char text[20] = {};
  uint8_t hotKey = 0;
  int16_t x = 0, y = 0;
  char helpText[80] = {};
  Menu* subMenu = nullptr;
  MenuAction action = nullptr;
  int16_t disabled = 0;
};

namespace MenuKind {
constexpr uint8_t Bar = 0;
// Vertical; Left and Right close it and open the neighbouring pull-down.
constexpr uint8_t PullDown = 1;
}  // namespace MenuKind

struct Menu {
  uint8_t kind = MenuKind::Bar;
  MenuItem** items = nullptr;
  uint16_t count = 0;
  uint16_t current = 0;
  uint8_t activateKeys[3] = {};
  uint8_t prevKey = 0, nextKey = 0;
  uint8_t leftKey = 0, rightKey = 0;
  ScreenWindow* window = nullptr;
};

// What MenuItemActivate reports.
namespace MenuResult {
constexpr uint16_t Disabled = 0, SubMenuShown = 1, GoOn = 2, Leave = 3;
}

// Creates an item (copying both texts, cut to their fields); none without memory.
MenuItem* MenuItemCreate(const char* text, uint8_t hotKey, int16_t x, int16_t y,
                         const char* helpText, Menu* subMenu, MenuAction action, int16_t disabled);
void MenuItemDestroy(MenuItem* item);
uint16_t MenuItemActivate(MenuItem* item);

// items and window stay owned by the caller; none without memory.
Menu* MenuCreate(MenuItem** items, uint16_t count, ScreenWindow* window, uint8_t kind);
void MenuDestroy(Menu* menu);
void MenuShow(Menu* menu);
void MenuHide(Menu* menu);
void MenuHighlight(Menu* menu, uint16_t i);
void MenuUnhighlight(Menu* menu, uint16_t i);
void MenuSelect(Menu* menu, uint16_t i);
void MenuPrev(Menu* menu);
void MenuNext(Menu* menu);
bool MenuIsActivateKey(const Menu* menu, KeyCode key);
int16_t MenuFindHotKey(const Menu* menu, KeyCode key);

constexpr int kMenuStackSize = 16;

struct MenuBar {
  Menu* stack[kMenuStackSize] = {};
  Menu* current = nullptr;
  int16_t top = -1;
  Menu* root = nullptr;
  // The menu whose item's action is running, none between actions.
  Menu* running = nullptr;
};

MenuBar* MenuBarCreate(Menu* root);
void MenuBarDestroy(MenuBar* bar);
// 0 done, 1 refused.
uint16_t MenuBarPush(MenuBar* bar);
uint16_t MenuBarPop(MenuBar* bar);
void MenuBarPopToRoot(MenuBar* bar);
// The key loop; returns when the exit item was chosen or Esc was pressed on the bar.
void MenuBarRun(MenuBar* bar);

// The help topic of the menu bar's key wait.
constexpr uint16_t kMenuHelpTopic = 15;

}  // namespace qh
