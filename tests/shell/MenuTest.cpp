// The pull-down menu system on the real menu tree and on small menus of
// its own: the controller's stack rules, the key loop's moves, hot keys,
// Esc, and what the screen shows around an action.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "platform/Charset.h"
#include "screen/ScreenText.h"
#include "screen/Window.h"
#include "shell/Keyboard.h"
#include "shell/MainMenu.h"
#include "shell/Menu.h"
#include "store/TableCatalog.h"

namespace qh {
namespace {

using test::ProbedMachine;
using test::RunAt;
using test::TextRun;
using test::U8;

// Runs the menus on scripted keys and looks at their state and the screen between the keys. The
// loop tests queue keys and probes in order and then enter the menu loop; a probe sees what the
// keys queued before it have done. A script has to end with keys that leave the loop. The tests on
// small menus build a bar of two items with one pull-down and mostly call the menu functions
// directly, without the loop. Both fixtures reset the screen first, since texts and colours are
// read back from it.
const std::string kHelpLead = U8(u8" F1帮助 F2计算器 ‖");

std::vector<TextRun> Runs() {
  return test::ParseReadout(ScreenTextReadout());
}

// The highlighted items (14 on 2) top to bottom: the bar's, then the open
// pull-down's.
std::string Highlighted() {
  std::string texts;
  for (const TextRun& run : test::RunsIn(Runs(), 14, 2)) {
    // Joined with "|", so a lone bar item gives just its text and an open pull-down gives "bar
    // item|pull-down item".
    texts += (texts.empty() ? "" : "|") + run.Trimmed();
  }
  return texts;
}

// A missing run or wrong colours (not 1 on 7) give a marker text, so the comparison fails with a
// readable message instead of reading an empty optional.
std::string HelpLine() {
  const auto run = RunAt(Runs(), 8, 426);
  if (!run || run->fg != 1 || run->bg != 7) return "<no help line>";
  return run->Trimmed();
}

using Pixels = std::array<uint8_t, kScreenWidth * kScreenHeight>;
// Returned by value: the copy stays as it was while the loop goes on drawing.
Pixels Snapshot() {
  return TheMachine().screen.pixels;
}

// Sets up the real menu tree with a controller on its bar. A test queues its script through keys()
// and then calls Run.
class MenuLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    ResetTableCatalog();
    // The service is a member of this fixture, so TearDown has to uninstall it before the fixture
    // is destroyed.
    InstallKeyWaitService(&waits_);
    ASSERT_TRUE(MainMenuBuild(tree_));
    bar_ = MenuBarCreate(tree_.bar);
  }
  void TearDown() override {
    // The controller goes first, because it was created on the bar that belongs to the tree.
    MenuBarDestroy(bar_);
    MainMenuDestroy(tree_);
    InstallKeyWaitService(nullptr);
  }
  // Runs the loop over the keys given so far; the loop must end by itself.
  void Run() {
    MenuBarRun(bar_);
    // A loop that ends too early leaves keys or probes unused, and the checks in those probes
    // would not have run.
    EXPECT_TRUE(keys().AllUsed());
  }
  test::ProbedKeys& keys() { return *machine_.probed; }
  // Index of the pull-down whose window is shown, -1 for none, and -2 for more than one, which
  // matches no expected index.
  int OpenPullDown() const {
    int open = -1;
    for (int m = 0; m < kBarItemCount; ++m) {
      if (tree_.pullDownWindows[m].shown != 0) {
        if (open != -1) return -2;
        open = m;
      }
    }
    return open;
  }

  ProbedMachine machine_;
  ShellKeyWaits waits_;
  MainMenuTree tree_;
  MenuBar* bar_ = nullptr;
};

TEST_F(MenuLoopTest, StartsOnTheFirstBarItemWithItsHelpLine) {
  keys().Probe([&] {
    EXPECT_EQ(Highlighted(), U8(u8"1.合同登录"));
    EXPECT_EQ(RunAt(Runs(), 12, 30)->text, U8(u8"1.合同登录"));
    // Bar items stand 88 pixels apart, so the sixth starts at 12 + 440 = 452.
    EXPECT_EQ(RunAt(Runs(), 12 + 88 * 5, 30)->text, U8(u8"6.附加功能"));
    EXPECT_EQ(HelpLine(), kHelpLead + U8(u8"  商品销售合同的添加、修改、删除操作"));
    EXPECT_EQ(OpenPullDown(), -1);
  });
  keys().Key(Key::Esc);
  Run();
}

// A key script and the place where it must end. Indexes count from 0; pullDownItem is not looked
// at when openPullDown is -1.
struct BarMove {
  const char* name;
  std::vector<KeyCode> keys;
  int barItem;
  int openPullDown;  // -1 none
  int pullDownItem;
};

class MenuMoveTest : public MenuLoopTest, public ::testing::WithParamInterface<BarMove> {};

TEST_P(MenuMoveTest, EndsOnTheExpectedItem) {
  const BarMove& move = GetParam();
  for (KeyCode k : move.keys) keys().Key(k);
  keys().Probe([&] {
    EXPECT_EQ(tree_.bar->current, move.barItem);
    EXPECT_EQ(OpenPullDown(), move.openPullDown);
    if (move.openPullDown >= 0) {
      const Menu* pd = tree_.pullDowns[move.openPullDown];
      EXPECT_EQ(pd->current, move.pullDownItem);
      EXPECT_EQ(bar_->current, pd);
      // The bar lies at index 0 of the controller's stack, so an open pull-down is at 1.
      EXPECT_EQ(bar_->top, 1);
      EXPECT_EQ(Highlighted(), Gb2312ToUtf8(tree_.barItems[move.barItem]->text) + "|" +
                                   Gb2312ToUtf8(pd->items[move.pullDownItem]->text));
      // A tab in a help text shows as a cell of its own; compare up to it.
      std::string help = Gb2312ToUtf8(pd->items[move.pullDownItem]->helpText);
      help = help.substr(0, help.find('\t'));
      EXPECT_EQ(HelpLine().substr(0, kHelpLead.size() + help.size()), kHelpLead + help);
    } else {
      EXPECT_EQ(bar_->current, tree_.bar);
      EXPECT_EQ(bar_->top, 0);
      EXPECT_EQ(Highlighted(), Gb2312ToUtf8(tree_.barItems[move.barItem]->text));
    }
  });
  // With a pull-down open the first Esc closes it and the second leaves the loop; on the bar one
  // is enough.
  keys().Key(Key::Esc, move.openPullDown >= 0 ? 2 : 1);
  Run();
}

// The last case in steps: Down opens the first pull-down, two more reach item 2, Esc closes it,
// Right and Left return to the same bar item, and Down opens the pull-down on item 2 again.
// UpOnFirstItemWrapsToLast expects item 3, so the first pull-down has four items.
INSTANTIATE_TEST_SUITE_P(
    Moves, MenuMoveTest,
    ::testing::Values(
        BarMove{"LeftOnFirstWrapsToLast", {Key::Left}, 5, -1, 0},
        BarMove{"RightSixTimesComesBack",
                {Key::Right, Key::Right, Key::Right, Key::Right, Key::Right, Key::Right},
                0,
                -1,
                0},
        BarMove{"RightThenLeft", {Key::Right, Key::Right, Key::Left}, 1, -1, 0},
        BarMove{"DownOpensThePullDown", {Key::Down}, 0, 0, 0},
        BarMove{"EnterOpensThePullDown", {Key::Right, Key::Enter}, 1, 1, 0},
        BarMove{"LeftInFirstPullDownOpensLast", {Key::Down, Key::Left}, 5, 5, 0},
        BarMove{"RightInLastPullDownOpensFirst", {Key::Left, Key::Down, Key::Right}, 0, 0, 0},
        BarMove{"UpOnFirstItemWrapsToLast", {Key::Down, Key::Up}, 0, 0, 3},
        BarMove{"DownOnLastItemWrapsToFirst", {Key::Down, Key::Up, Key::Down}, 0, 0, 0},
        BarMove{"HotKeyOnTheBarOpensItsPullDown", {'5'}, 4, 4, 0},
        BarMove{"HotKeyNineDoesNothingOnTheBar", {'9'}, 0, -1, 0},
        BarMove{"HotKeyNineDoesNothingInAPullDown", {'2', Key::Down, '9'}, 1, 1, 1},
        BarMove{"HotKeyOfAnotherBarItemInAPullDownIsIgnored", {'2', '6'}, 1, 1, 0},
        BarMove{"PullDownReopensOnItsLastItem",
                {Key::Down, Key::Down, Key::Down, Key::Esc, Key::Right, Key::Left, Key::Down},
                0,
                0,
                2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuLoopTest, EscInAPullDownRestoresTheScreenAndTheBarHelp) {
  Pixels before{};
  keys().Key(Key::Right);
  // Taken after the move to the second bar item, so that opening and closing the pull-down is all
  // that lies between the two pictures.
  keys().Probe([&] { before = Snapshot(); });
  keys().Key(Key::Down);
  keys().Probe([&] { EXPECT_EQ(OpenPullDown(), 1); });
  keys().Key(Key::Esc);
  keys().Probe([&] {
    EXPECT_EQ(OpenPullDown(), -1);
    EXPECT_EQ(HelpLine(), kHelpLead + U8(u8"  商品销售合同执行情况的登记"));
    EXPECT_EQ(Highlighted(), U8(u8"2.合同执行"));
  });
  keys().Probe([&] { EXPECT_TRUE(Snapshot() == before); });
  keys().Key(Key::Esc);
  Run();
}

TEST_F(MenuLoopTest, HotKeysOpenAndRunAtOnceThenTheBarIsActiveAgain) {
  keys().Key('3');
  keys().Probe([&] {
    EXPECT_EQ(OpenPullDown(), 2);
    EXPECT_EQ(Highlighted(), U8(u8"3.合同查询|1.合同条件查询"));
  });
  // A hot key in a pull-down runs its item at once; no Enter is queued for the menu.
  keys().Key('2');
  // The free query finds no contract table here: its error box takes a key.
  keys().Key(Key::Enter);
  keys().Probe([&] {
    // The action ran and returned: no pull-down, the bar item still lit,
    // the status names blank again.
    EXPECT_EQ(OpenPullDown(), -1);
    EXPECT_EQ(bar_->current, tree_.bar);
    EXPECT_EQ(bar_->running, nullptr);
    EXPECT_EQ(Highlighted(), U8(u8"3.合同查询"));
    EXPECT_EQ(tree_.pullDowns[2]->current, 1);
    const auto runs = Runs();
    EXPECT_EQ(RunAt(runs, 8, 80)->text, U8(u8"★"));
    EXPECT_EQ(RunAt(runs, 24, 96)->text, U8(u8"●"));
    const auto barName = RunAt(runs, 24, 80);
    ASSERT_TRUE(barName.has_value());
    EXPECT_EQ(barName->Trimmed(), "");
  });
  // The pull-down kept its current item when it closed, so Enter opens it on the item that was run
  // last.
  keys().Key(Key::Enter);
  keys().Probe([&] {
    EXPECT_EQ(OpenPullDown(), 2);
    // The third bar item's pull-down starts at 2 * 88 = 176. Its second item is 18 pixels below
    // the first, at (184, 72), and 14 is the highlighted text colour.
    EXPECT_EQ(RunAt(Runs(), 176 + 8, 54 + 18)->fg, 14);
    EXPECT_EQ(Highlighted(), U8(u8"3.合同查询|2.合同万能查询"));
  });
  keys().Key(Key::Esc, 2);
  Run();
}

TEST_F(MenuLoopTest, TheExitItemAndEscOnTheBarBothEndTheLoop) {
  // Opens the sixth pull-down and runs its fifth item. No Esc is queued, so it is the item that
  // ends the loop.
  keys().Key('6');
  keys().Key('5');
  Run();
  EXPECT_EQ(bar_->running, nullptr);
}

TEST_F(MenuLoopTest, TheCalendarRunsOverItsBackdropAndTheScreenComesBack) {
  // Takes the place of the child program runner and samples the screen inside Run, because the
  // backdrop is gone again once the loop goes on.
  struct CalendarProbe : ChildPrograms {
    std::vector<std::string> runs;
    uint8_t inside = 0, shadow = 0;
    int cursorWidth = -1;
    bool Exists(const std::string& name) override { return name == "calendar.com"; }
    void Run(const std::vector<std::string>& command) override {
      runs.push_back(command.at(0));
      inside = TheMachine().screen.At(300, 200);
      // A point 2 pixels right of the backdrop, whose right edge is at 120 + 400 = 520, and so
      // within its shadow.
      shadow = TheMachine().screen.At(120 + 400 + 2, 118 + 100);
      cursorWidth = TheMachine().screen.cursor.Width();
    }
  };
  auto* child = new CalendarProbe;
  // The machine takes ownership; the plain pointer stays valid for the checks after Run because
  // the machine lives as long as the fixture.
  machine_.children.reset(child);
  Pixels before{};
  // Opening and closing the sixth pull-down first leaves the bar on that item, as it will be after
  // the calendar, so the highlight does not count as a change.
  keys().Key('6');
  keys().Key(Key::Esc);
  keys().Probe([&] { before = Snapshot(); });
  keys().Key('6');
  keys().Key('1');
  keys().Probe([&] {
    // The screen under the backdrop and its shadow is back.
    const Pixels after = Snapshot();
    int changed = 0;
    // The backdrop is 400 by 196 at (120, 118); its shadow adds 8 columns and 16 rows, so x runs
    // to 527 and y to 329.
    for (int y = 118; y < 118 + 196 + 16; ++y) {
      for (int x = 120; x < 120 + 400 + 8; ++x)
        changed += after[y * kScreenWidth + x] != before[y * kScreenWidth + x];
    }
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(child->runs, std::vector<std::string>{"calendar.com"});
  });
  keys().Key(Key::Esc);
  Run();
  EXPECT_EQ(child->inside, 3);
  EXPECT_EQ(child->shadow, 0);
  EXPECT_EQ(child->cursorWidth, 0);
}

TEST_F(MenuLoopTest, TheExchangeRateBrowseLeavesSlot37ToTheSavedStatistics) {
  // The catalog is global, so the slot is copied first to have something to compare with after the
  // browse.
  char before[kCatalogSlotSize];
  std::memcpy(before, TableCatalog[CatalogSlot::SavedStatistics], sizeof before);
  keys().Key('6');
  keys().Key('3');
  // No installation here: the browser shows that the table is missing.
  keys().Key(Key::Enter);
  keys().Key(Key::Esc);
  Run();
  EXPECT_STREQ(TableCatalog[CatalogSlot::SavedStatistics], before);
}

TEST_F(MenuLoopTest, AFullOffScreenStoreStillLetsThePullDownTakeKeys) {
  // Everything but a few units of the store is taken: no pull-down fits.
  StoreUnit* hog = StoreAlloc(27100);
  ASSERT_NE(hog, nullptr);
  keys().Key(Key::Down);
  keys().Key(Key::Down);
  keys().Probe([&] {
    // No window is shown, yet the controller has moved into the pull-down and the second Down has
    // reached item 1: keys follow the controller's current menu, not the window. Leaving still
    // takes two Esc.
    EXPECT_EQ(OpenPullDown(), -1);
    EXPECT_EQ(bar_->current, tree_.pullDowns[0]);
    EXPECT_EQ(tree_.pullDowns[0]->current, 1);
    EXPECT_EQ(HelpLine(), kHelpLead + U8(u8"  修改录入商品合同的相关信息"));
  });
  keys().Key(Key::Esc, 2);
  Run();
  StoreFree(hog);
}

// ---- Small menus of the test's own.

int actionCalls = 0;
// What RecordingAction saw while it ran. These are globals because a menu action takes no argument
// through which it could reach the fixture.
std::string statusDuringAction;
bool pullDownShownDuringAction = true;
ScreenWindow* watchedWindow = nullptr;

// Notes the two names in the status panel and whether the watched window is shown. A missing run
// is noted as "?", which tells it from a blank name. The watched window has to be set before, as
// SetUp does. The result 0 keeps the menu loop going.
uint16_t RecordingAction() {
  ++actionCalls;
  const auto runs = test::ParseReadout(ScreenTextReadout());
  const auto bar = RunAt(runs, 24, 80);
  const auto leaf = RunAt(runs, 40, 96);
  statusDuringAction = (bar ? bar->Trimmed() : "?") + "|" + (leaf ? leaf->Trimmed() : "?");
  pullDownShownDuringAction = watchedWindow->shown != 0;
  return 0;
}
// A result other than 0 makes MenuItemActivate answer Leave.
uint16_t LeavingAction() {
  return 7;
}

class SmallMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    // A global keeps its count from one test to the next, so it starts again here.
    actionCalls = 0;
    pdWindow_.style = 0x83;
    pdWindow_.x = 0;
    pdWindow_.y = 46;
    pdWindow_.width = 128;
    pdWindow_.height = 52;
    barWindow_.style = 0x08;
    barWindow_.x = 4;
    barWindow_.y = 22;
    barWindow_.width = 632;
    barWindow_.height = 24;
    watchedWindow = &pdWindow_;
    // Built from the leaves up, since a menu needs its items and a bar item its pull-down. The
    // last argument disables an item when it is 1, as for the second leaf. An item has either a
    // pull-down or an action, and the other is null.
    leaves_[0] = MenuItemCreate("1.销售合同录入", '1', 0, 0, "  录入", nullptr, RecordingAction, 0);
    leaves_[1] = MenuItemCreate("2.禁用", '2', 0, 18, "  x", nullptr, RecordingAction, 1);
    pullDown_ = MenuCreate(leaves_, 2, &pdWindow_, MenuKind::PullDown);
    barItems_[0] = MenuItemCreate("1.合同登录", '1', 0, 0, "  登录", pullDown_, nullptr, 0);
    barItems_[1] = MenuItemCreate("2.离开", '2', 88, 0, "  离开", nullptr, LeavingAction, 0);
    bar_ = MenuCreate(barItems_, 2, &barWindow_, MenuKind::Bar);
    controller_ = MenuBarCreate(bar_);
  }
  void TearDown() override {
    MenuBarDestroy(controller_);
    // Items are destroyed one by one, apart from the menus that list them; MenuDestroy leaves them
    // alone.
    for (MenuItem* item : leaves_) MenuItemDestroy(item);
    for (MenuItem* item : barItems_) MenuItemDestroy(item);
    MenuDestroy(pullDown_);
    MenuDestroy(bar_);
  }
  test::TestMachine machine_;
  ScreenWindow pdWindow_, barWindow_;
  MenuItem* leaves_[2] = {};
  MenuItem* barItems_[2] = {};
  Menu* pullDown_ = nullptr;
  Menu* bar_ = nullptr;
  MenuBar* controller_ = nullptr;
};

TEST_F(SmallMenuTest, ActivateResultsFollowTheItemKind) {
  EXPECT_EQ(MenuItemActivate(leaves_[1]), MenuResult::Disabled);
  EXPECT_EQ(actionCalls, 0);
  // Activating an item with a pull-down shows the window even without a controller, so the test
  // hides it itself below.
  EXPECT_EQ(MenuItemActivate(barItems_[0]), MenuResult::SubMenuShown);
  EXPECT_EQ(pdWindow_.shown, 1);
  EXPECT_EQ(MenuItemActivate(leaves_[0]), MenuResult::GoOn);
  EXPECT_EQ(actionCalls, 1);
  EXPECT_EQ(MenuItemActivate(barItems_[1]), MenuResult::Leave);
  MenuHide(pullDown_);
  EXPECT_EQ(pdWindow_.shown, 0);
}

TEST_F(SmallMenuTest, KeysOfEachKind) {
  EXPECT_TRUE(MenuIsActivateKey(bar_, Key::Enter));
  // On the bar Down opens the pull-down; inside a pull-down it moves to the next item and
  // therefore cannot activate.
  EXPECT_TRUE(MenuIsActivateKey(bar_, Key::Down));
  EXPECT_FALSE(MenuIsActivateKey(bar_, Key::Up));
  EXPECT_TRUE(MenuIsActivateKey(pullDown_, Key::Enter));
  EXPECT_FALSE(MenuIsActivateKey(pullDown_, Key::Down));
  EXPECT_EQ(bar_->prevKey, Key::Left);
  EXPECT_EQ(bar_->nextKey, Key::Right);
  EXPECT_EQ(bar_->leftKey, 0);
  EXPECT_EQ(pullDown_->prevKey, Key::Up);
  EXPECT_EQ(pullDown_->nextKey, Key::Down);
  EXPECT_EQ(pullDown_->leftKey, Key::Left);
  EXPECT_EQ(pullDown_->rightKey, Key::Right);
  // Shares the leaves with pullDown_, which still needs them after this menu is destroyed.
  Menu* other = MenuCreate(leaves_, 2, &pdWindow_, 2);
  EXPECT_EQ(other->leftKey, 0);
  EXPECT_EQ(other->rightKey, 0);
  MenuDestroy(other);
  EXPECT_EQ(MenuFindHotKey(bar_, '2'), 1);
  EXPECT_EQ(MenuFindHotKey(bar_, '9'), -1);
}

TEST_F(SmallMenuTest, PushIsRefusedBeyondSixteenMenus) {
  controller_->current = bar_;
  // Push takes the controller's current menu, and the same menu may lie on the stack several
  // times. Sixteen pushes fill indexes 0 to 15; the next returns 1 and leaves top alone.
  for (int i = 0; i < kMenuStackSize; ++i) EXPECT_EQ(MenuBarPush(controller_), 0) << i;
  EXPECT_EQ(controller_->top, 15);
  EXPECT_EQ(MenuBarPush(controller_), 1);
  EXPECT_EQ(controller_->top, 15);
}

TEST_F(SmallMenuTest, PopRefusals) {
  EXPECT_EQ(MenuBarPop(controller_), 1);  // empty stack
  controller_->current = bar_;
  MenuBarPush(controller_);
  EXPECT_EQ(MenuBarPop(controller_), 1);  // the root is never popped
  controller_->current = pullDown_;       // current not on the stack's top
  EXPECT_EQ(MenuBarPop(controller_), 1);
  // Now the current menu is on top of the stack, at index 1 and shown, so the pop succeeds: it
  // hides the window and makes the bar current again.
  MenuBarPush(controller_);
  EXPECT_EQ(pdWindow_.shown, 1);
  EXPECT_EQ(MenuBarPop(controller_), 0);
  EXPECT_EQ(pdWindow_.shown, 0);
  EXPECT_EQ(controller_->current, bar_);
  EXPECT_EQ(controller_->top, 0);
}

TEST_F(SmallMenuTest, PopToRootClosesEveryOpenMenu) {
  controller_->current = bar_;
  MenuBarPush(controller_);
  controller_->current = pullDown_;
  MenuBarPush(controller_);
  // Pushed twice, so the stack is three deep and the return to the bar has to take off more than
  // one menu.
  MenuBarPush(controller_);
  MenuBarPopToRoot(controller_);
  EXPECT_EQ(controller_->top, 0);
  EXPECT_EQ(controller_->current, bar_);
  EXPECT_EQ(pdWindow_.shown, 0);
}

TEST_F(SmallMenuTest, SelectOutOfRangeAndCurrentKeptAcrossCloseAndReopen) {
  MenuShow(pullDown_);
  MenuSelect(pullDown_, 1);
  // The menu has two items, so index 5 is ignored. Index 1 is the disabled item, which can still
  // be selected.
  MenuSelect(pullDown_, 5);
  EXPECT_EQ(pullDown_->current, 1);
  MenuHide(pullDown_);
  MenuShow(pullDown_);
  EXPECT_EQ(pullDown_->current, 1);
  EXPECT_EQ(Highlighted(), U8(u8"2.禁用"));
  MenuHide(pullDown_);
}

TEST_F(SmallMenuTest, TheStatusPanelNamesTheRunningItemWithThePullDownClosed) {
  // Down opens the pull-down and Enter runs its first leaf, after which the bar is active again.
  // Right and Enter then run LeavingAction, whose result ends the loop without an Esc.
  machine_.queue->Push(Key::Down);
  machine_.queue->Push(Key::Enter);
  machine_.queue->Push(Key::Right);  // to "2.离开"
  machine_.queue->Push(Key::Enter);
  MenuBarRun(controller_);
  EXPECT_EQ(actionCalls, 1);
  // The panel shows the names without their leading number: "1.合同登录" appears as "合同登录".
  EXPECT_EQ(statusDuringAction, U8(u8"合同登录|销售合同录入"));
  EXPECT_FALSE(pullDownShownDuringAction);
  EXPECT_EQ(controller_->running, nullptr);
}

TEST_F(SmallMenuTest, ADisabledLeafDoesNothing) {
  machine_.queue->Push(Key::Down);
  machine_.queue->Push('2');
  machine_.queue->Push(Key::Esc);
  MenuBarRun(controller_);
  // The disabled leaf carries RecordingAction as well, so a count of 0 shows that it was the flag
  // that kept it from running.
  EXPECT_EQ(actionCalls, 0);
  EXPECT_TRUE(machine_.queue->keys.empty());
}

}  // namespace
}  // namespace qh
