// The blocks every task is built from: the failure latch shows an error once
// and latches, the shown-window guard hides its window however the scope is
// left, and a task that cannot be created shows 140.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>

#include "ScreenFixture.h"
#include "screen/CreateTask.h"
#include "screen/FailureLatch.h"
#include "screen/MessageBox.h"
#include "screen/ShownWindow.h"
#include "screen/Window.h"

namespace qh::test {
namespace {

class TaskBlocksTest : public ScreenTest {};

TEST_F(TaskBlocksTest, LatchShowsANonzeroCodeOnceAndStaysFailed) {
  FailureLatch latch;
  EXPECT_EQ(latch.CheckEngine(0), 0);
  EXPECT_FALSE(latch.Failed());
  EXPECT_TRUE(machine.tones->tones.empty());

  machine.queue->Push(' ');
  EXPECT_EQ(latch.CheckEngine(SystemError::OutOfMemory), 140);
  EXPECT_TRUE(latch.Failed());
  EXPECT_FALSE(machine.tones->tones.empty()) << "the error box sounds the alert";
  EXPECT_TRUE(machine.queue->keys.empty()) << "the error box waited for its key";

  EXPECT_EQ(latch.CheckEngine(0), 0);
  EXPECT_TRUE(latch.Failed()) << "a later success does not clear the latch";
}

TEST_F(TaskBlocksTest, ShownWindowIsHiddenAtTheEndOfItsScope) {
  Paint(5);
  ScreenWindow box = kDialogBox;
  {
    ShownWindow shown(&box);
    EXPECT_TRUE(shown.Shown());
    EXPECT_EQ(box.shown, 1);
    EXPECT_NE(Pixel(200, 250), 5);
  }
  EXPECT_EQ(box.shown, 0);
  for (uint8_t p : machine.screen.pixels) ASSERT_EQ(p, 5);
  EXPECT_EQ(StoreBlocks().size(), 1u) << "the saved background went back to the store";
}

TEST_F(TaskBlocksTest, ShownWindowHiddenEarlyIsNotHiddenAgain) {
  Paint(5);
  ScreenWindow box = kDialogBox;
  {
    ShownWindow shown(&box);
    shown.Hide();
    EXPECT_EQ(box.shown, 0);
    EXPECT_FALSE(shown.Shown());
    // Shown again by hand: the end of the guard's scope leaves it alone.
    ASSERT_EQ(WindowShow(&box), 0);
  }
  EXPECT_EQ(box.shown, 1);
  WindowHide(&box);
  for (uint8_t p : machine.screen.pixels) ASSERT_EQ(p, 5);
}

TEST_F(TaskBlocksTest, ShownWindowWithoutRoomReportsIt) {
  Paint(5);
  // One block taking the whole store leaves no room for a background.
  ASSERT_NE(StoreAlloc(27108), nullptr);
  ScreenWindow box = kDialogBox;
  {
    ShownWindow shown(&box);
    EXPECT_FALSE(shown.Shown());
  }
  EXPECT_EQ(box.shown, 0);
  OffscreenStoreReset();
}

struct SmallTask {
  explicit SmallTask(int value) : value(value) {}
  int value;
};

// A task whose allocation fails, the way new(nothrow) fails without memory.
struct UnobtainableTask {
  static void* operator new(std::size_t, const std::nothrow_t&) noexcept { return nullptr; }
  static void operator delete(void*) noexcept {}
};

TEST_F(TaskBlocksTest, CreateTaskGivesTheTaskOrShows140) {
  auto task = CreateTask<SmallTask>(7);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->value, 7);
  EXPECT_TRUE(machine.tones->tones.empty());

  machine.queue->Push(' ');
  Paint(5);
  EXPECT_EQ(CreateTask<UnobtainableTask>(), nullptr);
  EXPECT_FALSE(machine.tones->tones.empty()) << "140 was shown";
  EXPECT_TRUE(machine.queue->keys.empty());
  for (uint8_t p : machine.screen.pixels) ASSERT_EQ(p, 5);
}

}  // namespace
}  // namespace qh::test
