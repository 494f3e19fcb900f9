#include "shell/MainMenu.h"

#include <cstring>

#include "contracts/ContractActivation.h"
#include "contracts/ContractDeletion.h"
#include "contracts/ContractEditor.h"
#include "contracts/ContractExecution.h"
#include "contracts/ContractPrint.h"
#include "contracts/ReferenceBrowser.h"
#include "maintenance/BackupTask.h"
#include "maintenance/CleanupTask.h"
#include "maintenance/RestoreTask.h"
#include "query/Query.h"
#include "shell/Keyboard.h"
#include "statistics/StatisticsTask.h"
#include "store/TableCatalog.h"

namespace qh {
namespace {

// ---- Leaf actions. Each returns 0 (back to the menu) except the exit item.

// New contracts: the contract editor in add mode on the pair's contract slot.
uint16_t ActionContractEntry() {
  const ContractSlotPair slots;
  RunContractEntry(slots.contractSlot);
  return 0;
}

// Changing contracts: the contract editor in modify mode.
uint16_t ActionContractChange() {
  const ContractSlotPair slots;
  RunContractChange(slots.contractSlot);
  return 0;
}

// Deleting a contract that is not in force.
uint16_t ActionContractDelete() {
  const ContractSlotPair slots;
  RunContractDeletion(slots.contractSlot);
  return 0;
}
// Printing a contract in contract form.
uint16_t ActionContractPrint() {
  RunContractPrint();
  return 0;
}
// Putting contracts into force.
uint16_t ActionContractActivation() {
  const ContractSlotPair slots;
  RunContractActivation(slots.contractSlot, slots.workSlot);
  return 0;
}
// Registering deliveries (grid mode 2).
uint16_t ActionExecutionRegister() {
  const ContractSlotPair slots;
  RunExecutionRegistration(slots.workSlot);
  return 0;
}
// Changing contracts in force (grid mode 0).
uint16_t ActionExecutionChange() {
  const ContractSlotPair slots;
  RunExecutionChange(slots.workSlot);
  return 0;
}
// A saved query picked by name and run over the contracts in force.
uint16_t ActionSavedQuery() {
  const ContractSlotPair slots;
  RunSavedQueryTask(slots.workSlot);
  return 0;
}
// A query typed freely over the contracts in force.
uint16_t ActionFreeQuery() {
  const ContractSlotPair slots;
  RunFreeQueryTask(slots.workSlot);
  return 0;
}
// Saved statistics picked by name and run over the contracts in force.
uint16_t ActionSavedStatistics() {
  const ContractSlotPair slots;
  RunSavedStatisticsTask(slots.workSlot);
  return 0;
}
// A statistics request built freely over the contracts in force.
uint16_t ActionFreeStatistics() {
  const ContractSlotPair slots;
  RunFreeStatisticsTask(slots.workSlot);
  return 0;
}
// Backing the contracts in force up to another disk.
uint16_t ActionBackup() {
  const ContractSlotPair slots;
  RunContractBackup(slots.workSlot);
  return 0;
}
// Reading a backup in again.
uint16_t ActionRestore() {
  const ContractSlotPair slots;
  RunContractRestore(slots.workSlot);
  return 0;
}
// Cleaning the contract tables.
uint16_t ActionCleanup() {
  RunContractCleanup();
  return 0;
}

uint16_t ActionCalendar() {
  RunCalendar();
  return 0;
}

// Browsing the business cards (slot 14).
uint16_t ActionBusinessCards() {
  RunReferenceBrowser(CatalogSlot::BusinessCards);
  return 0;
}

// Browses the exchange-rate table through slot 37, whose own table (the saved
// statistics conditions) is put back afterwards for the statistics tasks.
uint16_t ActionExchangeRates() {
  char savedPath[kCatalogSlotSize];
  std::memcpy(savedPath, TableCatalog[CatalogSlot::SavedStatistics], sizeof savedPath);
  std::strcpy(TableCatalog[CatalogSlot::SavedStatistics], kExchangeRateTable);
  RunReferenceBrowser(CatalogSlot::SavedStatistics);
  std::memcpy(TableCatalog[CatalogSlot::SavedStatistics], savedPath, sizeof savedPath);
  return 0;
}

// Browsing the manager's diary (slot 15).
uint16_t ActionManagerDiary() {
  RunReferenceBrowser(CatalogSlot::ManagerDiary);
  return 0;
}

uint16_t ActionExit() {
  return 1;
}

// ---- The tree's texts and windows.

struct LeafSpec {
  const char* text;
  const char* helpText;
  MenuAction action;
};

struct PullDownSpec {
  const char* text;
  const char* helpText;
  uint16_t windowX;
  uint16_t itemCount;
};

constexpr PullDownSpec kPullDowns[kBarItemCount] = {
    {"1.合同登录", "  商品销售合同的添加、修改、删除操作", 0, 4},
    {"2.合同执行", "  商品销售合同执行情况的登记", 88, 3},
    {"3.合同查询", "  商品销售合同的条件查询、万能查询", 176, 2},
    {"4.合同统计", "  商品销售合同信息的条件查询、万能查询", 264, 2},
    {"5.数据维护", "  商品销售合同数据信息的维护", 352, 3},
    {"6.附加功能", "  系统附加的常用功能", 440, 5},
};

const LeafSpec kLeaves[kLeafItemCount] = {
    {"1.销售合同录入", "  录入商品销售合同的相关信息", ActionContractEntry},
    {"2.销售合同修改", "  修改录入商品合同的相关信息", ActionContractChange},
    {"3.销售合同删除", "  删除存档某一商品销售合同的全部信息", ActionContractDelete},
    {"4.销售合同打印", "  按合同格式打印销售合同\t", ActionContractPrint},
    {"1.合同正式执行", "  合同正式开始生效执行", ActionContractActivation},
    {"2.合同执行登记", "  登记销售合同的执行情况", ActionExecutionRegister},
    {"3.合同执行变更", "  销售合同执行进程中的变更处理", ActionExecutionChange},
    {"1.合同条件查询", "  根据已有的条件对销售合同进行查询", ActionSavedQuery},
    {"2.合同万能查询", "  根据您输入的条件对销售合同进行万能组合查询", ActionFreeQuery},
    {"1.合同条件统计", "  根据已有的条件对商品销售合同进行统计", ActionSavedStatistics},
    {"2.合同万能统计", "  根据您输入的条件对商品销售合同进行万能随意统计", ActionFreeStatistics},
    {"1.销售合同备份", "  将硬盘上的商品销售合同信息备份到软盘上", ActionBackup},
    {"2.销售合同读入", "  将软盘上的商品销售合同信息读入到硬盘上", ActionRestore},
    {"3.销售合同清理", "  重新清理硬盘存储的商品销售合同信息", ActionCleanup},
    {"1.日        历", "  万年历功能方便您查询日期", ActionCalendar},
    {"2.名 片 查 询 ", "  查询名片的内容", ActionBusinessCards},
    {"3.汇 率 查 询 ", "  查询汇率的内容", ActionExchangeRates},
    {"4.经理日志查询", "  查询经理日志的内容", ActionManagerDiary},
    {"5.退出合同管理", "  退出销售合同管理，返回到上一级主菜单", ActionExit},
};

constexpr ScreenWindow kBarWindow{WindowStyle::NoSave, 0, 4, 22, 632, 24, 7, nullptr};
constexpr uint16_t kPullDownY = 46, kPullDownWidth = 128;
constexpr uint8_t kPullDownStyle = WindowStyle::BevelShadow, kMenuColour = 7;
constexpr int16_t kBarItemStep = 88, kPullDownItemStep = 18;

ScreenWindow PullDownWindow(const PullDownSpec& spec) {
  ScreenWindow window;
  window.style = kPullDownStyle;
  window.x = spec.windowX;
  window.y = kPullDownY;
  window.width = kPullDownWidth;
  window.height = static_cast<uint16_t>(16 + 18 * spec.itemCount);
  window.colour = kMenuColour;
  return window;
}

// The hot key is the digit that begins the item's text.
uint8_t HotKeyOf(const char* text) {
  return static_cast<uint8_t>(text[0]);
}

}  // namespace

bool MainMenuBuild(MainMenuTree& tree) {
  int leaf = 0;
  for (int m = 0; m < kBarItemCount; ++m) {
    const PullDownSpec& spec = kPullDowns[m];
    MenuItem** items = &tree.leafItems[leaf];
    for (uint16_t i = 0; i < spec.itemCount; ++i, ++leaf) {
      const LeafSpec& l = kLeaves[leaf];
      tree.leafItems[leaf] =
          MenuItemCreate(l.text, HotKeyOf(l.text), 0, static_cast<int16_t>(kPullDownItemStep * i),
                         l.helpText, nullptr, l.action, 0);
      if (tree.leafItems[leaf] == nullptr) {
        MainMenuDestroy(tree);
        return false;
      }
    }
    tree.pullDownWindows[m] = PullDownWindow(spec);
    tree.pullDowns[m] =
        MenuCreate(items, spec.itemCount, &tree.pullDownWindows[m], MenuKind::PullDown);
    if (tree.pullDowns[m] == nullptr) {
      MainMenuDestroy(tree);
      return false;
    }
  }
  for (int m = 0; m < kBarItemCount; ++m) {
    const PullDownSpec& spec = kPullDowns[m];
    tree.barItems[m] =
        MenuItemCreate(spec.text, HotKeyOf(spec.text), static_cast<int16_t>(kBarItemStep * m), 0,
                       spec.helpText, tree.pullDowns[m], nullptr, 0);
    if (tree.barItems[m] == nullptr) {
      MainMenuDestroy(tree);
      return false;
    }
  }
  tree.barWindow = kBarWindow;
  tree.bar = MenuCreate(tree.barItems, kBarItemCount, &tree.barWindow, MenuKind::Bar);
  if (tree.bar == nullptr) {
    MainMenuDestroy(tree);
    return false;
  }
  return true;
}

void MainMenuDestroy(MainMenuTree& tree) {
  for (MenuItem*& item : tree.leafItems) {
    MenuItemDestroy(item);
    item = nullptr;
  }
  for (MenuItem*& item : tree.barItems) {
    MenuItemDestroy(item);
    item = nullptr;
  }
  for (Menu*& menu : tree.pullDowns) {
    MenuDestroy(menu);
    menu = nullptr;
  }
  MenuDestroy(tree.bar);
  tree.bar = nullptr;
}

}  // namespace qh
