/*
 * Runs the menus from a single key loop. MenuBarRun reads a key and moves the highlight, opens a
 * pull-down or runs a leaf's action. The open menus lie on the MenuBar's stack with the root at
 * the bottom, and between keys current is the menu on top, the one that receives the next key. To
 * open a menu, current is set first and MenuBarPush then records and shows it; MenuBarPop hides it
 * and makes the menu below current again.
 */
#include "shell/Menu.h"

#include <cstring>
#include <new>

#include "screen/KeyWait.h"
#include "screen/StatusLine.h"
#include "screen/Surface.h"

namespace qh {
namespace {

constexpr uint8_t kItemFg = 0, kItemBg = 7;
constexpr uint8_t kHighlightFg = 14, kHighlightBg = 2;
constexpr uint8_t kBarLineColour = 9;
// Unhighlighting blanks the help text part of the help line.
constexpr char kBlankHelp[] = "                                                   ";

void CopyText(char* field, size_t size, const char* text) {
  std::strncpy(field, text != nullptr ? text : "", size - 1);
  field[size - 1] = '\0';
}

void DrawItem(Menu* menu, uint16_t i, uint8_t fg, uint8_t bg) {
  const MenuItem* item = menu->items[i];
  WindowTextOpaque(menu->window, item->x, item->y, item->text, fg, bg);
}

}  // namespace

MenuItem* MenuItemCreate(const char* text, uint8_t hotKey, int16_t x, int16_t y,
                         const char* helpText, Menu* subMenu, MenuAction action, int16_t disabled) {
  auto* item = new (std::nothrow) MenuItem;
  if (item == nullptr) return nullptr;
  CopyText(item->text, sizeof item->text, text);
  item->hotKey = hotKey;
  item->x = x;
  item->y = y;
  CopyText(item->helpText, sizeof item->helpText, helpText);
  item->subMenu = subMenu;
  item->action = action;
  item->disabled = disabled;
  return item;
}

// Frees the item alone; a pull-down it points to must be destroyed separately.
void MenuItemDestroy(MenuItem* item) {
  delete item;
}

// The disabled mark is tested first, so it blocks both a pull-down and an action. A pull-down is
// only shown here; putting it on the bar's stack is left to the caller. An item with neither does
// nothing and the loop goes on.
uint16_t MenuItemActivate(MenuItem* item) {
  if (item->disabled != 0) return MenuResult::Disabled;
  if (item->subMenu != nullptr) {
    MenuShow(item->subMenu);
    return MenuResult::SubMenuShown;
  }
  if (item->action == nullptr) return MenuResult::GoOn;
  return item->action() == 0 ? MenuResult::GoOn : MenuResult::Leave;
}

Menu* MenuCreate(MenuItem** items, uint16_t count, ScreenWindow* window, uint8_t kind) {
  auto* menu = new (std::nothrow) Menu;
  if (menu == nullptr) return nullptr;
  menu->kind = kind;
  menu->items = items;
  menu->count = count;
  menu->current = 0;
  menu->window = window;
  // activateKeys is searched as a zero-ended string, so its three bytes hold at most two keys and
  // the last must stay 0.
  menu->activateKeys[0] = static_cast<uint8_t>(Key::Enter);
  if (kind == MenuKind::Bar) {
    menu->activateKeys[1] = static_cast<uint8_t>(Key::Down);
    menu->prevKey = static_cast<uint8_t>(Key::Left);
    menu->nextKey = static_cast<uint8_t>(Key::Right);
  } else {
    menu->prevKey = static_cast<uint8_t>(Key::Up);
    menu->nextKey = static_cast<uint8_t>(Key::Down);
  }
  // A bar keeps leftKey and rightKey at 0, which the key loop takes as unset; Left and Right then
  // reach it as prevKey and nextKey.
  if (kind == MenuKind::PullDown) {
    menu->leftKey = static_cast<uint8_t>(Key::Left);
    menu->rightKey = static_cast<uint8_t>(Key::Right);
  }
  return menu;
}

void MenuDestroy(Menu* menu) {
  delete menu;
}

void MenuShow(Menu* menu) {
  // Opening a pull-down calls this twice, from MenuItemActivate and from MenuBarPush; the second
  // call ends here.
  if (menu->window->shown != 0) return;
  // A full off-screen store leaves the window hidden; its text calls then
  // draw nothing, but the help lines still come.
  WindowShow(menu->window);
  if (menu->kind == MenuKind::Bar) DrawSpan(8, 25, 624, kBarLineColour);
  for (uint16_t i = 0; i < menu->count; ++i) DrawItem(menu, i, kItemFg, kItemBg);
  // current survives hiding, so a reopened menu highlights the item it was left on.
  MenuHighlight(menu, menu->current);
}

void MenuHide(Menu* menu) {
  WindowHide(menu->window);
}

void MenuHighlight(Menu* menu, uint16_t i) {
  DrawItem(menu, i, kHighlightFg, kHighlightBg);
  ShowHelpLine(menu->items[i]->helpText);
}

void MenuUnhighlight(Menu* menu, uint16_t i) {
  DrawItem(menu, i, kItemFg, kItemBg);
  ShowHelpLine(kBlankHelp);
}

void MenuSelect(Menu* menu, uint16_t i) {
  if (i >= menu->count) return;
  // The old item must be redrawn while current still names it, or two items would look
  // highlighted.
  MenuUnhighlight(menu, menu->current);
  menu->current = i;
  MenuHighlight(menu, menu->current);
}

void MenuPrev(Menu* menu) {
  MenuUnhighlight(menu, menu->current);
  // Adding count before subtracting keeps the sum from going below zero: with 6 items, 0 becomes
  // (0 + 6 - 1) % 6 = 5. The menu needs at least one item.
  menu->current = static_cast<uint16_t>((menu->current + menu->count - 1) % menu->count);
  MenuHighlight(menu, menu->current);
}

void MenuNext(Menu* menu) {
  MenuUnhighlight(menu, menu->current);
  menu->current = static_cast<uint16_t>((menu->current + 1) % menu->count);
  MenuHighlight(menu, menu->current);
}

bool MenuIsActivateKey(const Menu* menu, KeyCode key) {
  const auto character = static_cast<uint8_t>(key & 0xFF);
  if (character == 0) return false;
  return std::memchr(menu->activateKeys, character,
                     std::strlen(reinterpret_cast<const char*>(menu->activateKeys))) != nullptr;
}

int16_t MenuFindHotKey(const Menu* menu, KeyCode key) {
  for (uint16_t i = 0; i < menu->count; ++i) {
    if (menu->items[i]->hotKey == key) return static_cast<int16_t>(i);
  }
  return -1;
}

MenuBar* MenuBarCreate(Menu* root) {
  auto* bar = new (std::nothrow) MenuBar;
  if (bar == nullptr) return nullptr;
  bar->root = root;
  return bar;
}

void MenuBarDestroy(MenuBar* bar) {
  delete bar;
}

uint16_t MenuBarPush(MenuBar* bar) {
  // top starts at -1 and may reach 15, the last of the 16 places; a further push is refused and
  // shows nothing.
  if (bar->top >= kMenuStackSize - 1) return 1;
  ++bar->top;
  bar->stack[bar->top] = bar->current;
  MenuShow(bar->current);
  return 0;
}

uint16_t MenuBarPop(MenuBar* bar) {
  // Refuses an empty stack, a current menu that is not on top, and the root, so the bar itself is
  // never hidden by a pop.
  if (bar->top < 0 || bar->stack[bar->top] != bar->current || bar->current == bar->root) {
    return 1;
  }
  MenuHide(bar->current);
  --bar->top;
  bar->current = bar->top >= 0 ? bar->stack[bar->top] : nullptr;
  return 0;
}

void MenuBarPopToRoot(MenuBar* bar) {
  while (bar->top >= 0 && bar->stack[bar->top] != bar->root) {
    // A refused pop changes nothing, so going on would loop forever.
    if (MenuBarPop(bar) != 0) return;
  }
}

namespace {

// Closes the open pull-down and opens the one beside it on the bar, skipping
// disabled bar items. True when a pull-down was opened.
bool OpenNeighbour(MenuBar* bar, void (*step)(Menu*)) {
  MenuBarPop(bar);
  Menu* menu = bar->current;
  if (menu == nullptr) return false;
  uint16_t result = MenuResult::Disabled;
  // At most count steps are tried, so a bar with all items disabled ends the search. If item 3 is
  // disabled, Right from item 2 steps to 3, gets Disabled, steps to 4 and opens its pull-down. The
  // caller then pushes it.
  for (uint16_t tries = 0; tries < menu->count && result == MenuResult::Disabled; ++tries) {
    step(menu);
    result = MenuItemActivate(menu->items[menu->current]);
  }
  if (result != MenuResult::SubMenuShown) return false;
  bar->current = menu->items[menu->current]->subMenu;
  return true;
}

// Chooses the highlighted item of the current menu. True when the loop ends.
bool Choose(MenuBar* bar) {
  Menu* menu = bar->current;
  MenuItem* item = menu->items[menu->current];
  if (item->subMenu == nullptr) {
    bar->running = menu;
    // The pull-downs are closed before the action starts, so the task runs with only the bar open.
    // menu and item were fetched earlier because this changes current.
    MenuBarPopToRoot(bar);
    const MenuItem* barItem = bar->root->items[bar->root->current];
    ShowMenuStatus(barItem->text, menu == bar->root ? nullptr : item->text);
    const uint16_t result = MenuItemActivate(item);
    bar->running = nullptr;
    ClearMenuStatus();
    return result == MenuResult::Leave;
  }
  if (MenuItemActivate(item) == MenuResult::SubMenuShown) {
    // current must be set before the push, which stores and shows whatever current holds.
    bar->current = item->subMenu;
    MenuBarPush(bar);
  }
  return false;
}

}  // namespace

void MenuBarRun(MenuBar* bar) {
  bar->current = bar->root;
  MenuBarPush(bar);
  for (;;) {
    const KeyCode key = ReadKeyWithHelp(kMenuHelpTopic);
    Menu* menu = bar->current;
    // Left and Right of a pull-down are tested before the general keys; on the bar both fields are
    // 0 and the test falls through.
    if (menu->leftKey != 0 && key == menu->leftKey) {
      if (OpenNeighbour(bar, MenuPrev)) MenuBarPush(bar);
    } else if (menu->rightKey != 0 && key == menu->rightKey) {
      if (OpenNeighbour(bar, MenuNext)) MenuBarPush(bar);
    } else if (MenuIsActivateKey(menu, key)) {
      if (Choose(bar)) return;
    } else if (key == menu->prevKey) {
      MenuPrev(menu);
    } else if (key == menu->nextKey) {
      MenuNext(menu);
    } else if (const int16_t index = MenuFindHotKey(menu, key); index >= 0) {
      // A hot key moves the highlight first because Choose works on the highlighted item.
      MenuSelect(menu, static_cast<uint16_t>(index));
      if (Choose(bar)) return;
    } else if (key == Key::Esc) {
      if (menu == bar->root) return;
      MenuBarPop(bar);
      const Menu* root = bar->root;
      // Hiding the pull-down does not redraw the bar's items, so the help of its highlighted item
      // is put back here.
      ShowHelpLine(root->items[root->current]->helpText);
    }
  }
}

}  // namespace qh
