/*
 * Checks the offscreen store and the windows that keep their background in it. Showing a window
 * with a saving style takes a store block for the pixels it will cover, then draws frame and
 * shadow; hiding it puts the pixels back and frees the block. The store tests therefore compare
 * the whole block list after each step, and the window tests compare both that list and the
 * screen. The last test covers the frame drawing alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ScreenFixture.h"
#include "screen/Text.h"
#include "screen/Window.h"

namespace qh::test {
namespace {

using StoreTest = ScreenTest;
using WindowTest = ScreenTest;

// Size of the one free block of an empty store. Each further block costs 12 units for its header,
// which the listed sizes leave out.
constexpr uint16_t kFirstBlock = 27108;

// Gives the blocks as (size, used) pairs from the front of the store, so a test can compare the
// complete layout at once.
std::vector<std::pair<uint16_t, bool>> Blocks() {
  std::vector<std::pair<uint16_t, bool>> out;
  for (const StoreBlockInfo& b : StoreBlocks()) out.emplace_back(b.size, b.used);
  return out;
}

using BlockList = std::vector<std::pair<uint16_t, bool>>;

TEST_F(StoreTest, StartsAsOneFreeBlock) {
  EXPECT_EQ(Blocks(), (BlockList{{kFirstBlock, false}}));
}

// A request for 100 units leaves 27108 - 100 - 12 = 26996. With fewer than 12 units over there is
// no room for another header, so the caller gets the whole block, larger than asked for.
TEST_F(StoreTest, SplitsOnlyWhenTwelveOrMoreUnitsRemain) {
  struct AllocCase {
    uint16_t units;
    bool granted;
    BlockList after;
  };
  const AllocCase cases[] = {
      {0, false, {{kFirstBlock, false}}},
      {100, true, {{100, true}, {kFirstBlock - 112, false}}},
      // Exactly the block minus one header: an empty free block is split off.
      {kFirstBlock - 12, true, {{kFirstBlock - 12, true}, {0, false}}},
      // 1 to 11 units short of the block: it is taken whole.
      {kFirstBlock - 11, true, {{kFirstBlock, true}}},
      {kFirstBlock - 1, true, {{kFirstBlock, true}}},
      {kFirstBlock, true, {{kFirstBlock, true}}},
      {kFirstBlock + 1, false, {{kFirstBlock, false}}},
  };
  for (const AllocCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "StoreAlloc(" << c.units << ")");
    // Each case needs the store as one free block again, since its expected list describes the
    // entire store.
    OffscreenStoreReset();
    StoreUnit* data = StoreAlloc(c.units);
    EXPECT_EQ(data != nullptr, c.granted);
    EXPECT_EQ(Blocks(), c.after);
  }
}

// The free block of size 0 stays in the list, yet cannot serve even one unit.
TEST_F(StoreTest, EmptyBlockLeftBySplitServesNoRequest) {
  ASSERT_NE(StoreAlloc(kFirstBlock - 12), nullptr);
  EXPECT_EQ(StoreAlloc(1), nullptr);
}

TEST_F(StoreTest, FreeMergesWithNextThenPrevious) {
  StoreUnit* a = StoreAlloc(100);
  StoreUnit* b = StoreAlloc(200);
  StoreUnit* c = StoreAlloc(300);
  StoreUnit* d = StoreAlloc(400);
  // The four allocations split four times, which costs 4 * 12 = 48 units besides the 1000 handed
  // out.
  const uint16_t rest = kFirstBlock - 1000 - 48;
  // Both blocks have used neighbours at this point, so neither merges.
  StoreFree(a);
  StoreFree(c);
  EXPECT_EQ(Blocks(),
            (BlockList{{100, false}, {200, true}, {300, false}, {400, true}, {rest, false}}));
  // The two headers in between become usable space: 100 + 200 + 300 + 2 * 12 = 624.
  StoreFree(b);  // between two free blocks: all three become one
  EXPECT_EQ(Blocks(), (BlockList{{624, false}, {400, true}, {rest, false}}));
  StoreFree(d);
  EXPECT_EQ(Blocks(), (BlockList{{kFirstBlock, false}}));
}

TEST_F(StoreTest, TakesTheFirstFreeBlockThatFits) {
  StoreUnit* a = StoreAlloc(100);
  // Stays allocated to keep the freed hole in front from merging with the free rest behind it.
  StoreAlloc(50);
  StoreFree(a);
  StoreUnit* small = StoreAlloc(60);  // fits the freed hole at the front
  EXPECT_EQ(small, a);
  EXPECT_EQ(Blocks()[0], std::make_pair(uint16_t{60}, true));
  // What is left of the hole: 100 - 60 - 12 = 28.
  EXPECT_EQ(Blocks()[1], std::make_pair(uint16_t{28}, false));
  StoreUnit* large = StoreAlloc(200);  // does not: goes to the end
  EXPECT_GT(large, a);
}

TEST_F(StoreTest, FreeIgnoresWhatIsNotAUsedBlock) {
  StoreUnit* a = StoreAlloc(100);
  // A pointer into a used block, but not to its start, frees nothing.
  StoreFree(a + 1);
  StoreFree(nullptr);
  EXPECT_EQ(Blocks()[0], std::make_pair(uint16_t{100}, true));
  StoreFree(a);
  // Freeing a second time changes nothing; the block has already merged into the free rest.
  StoreFree(a);
  EXPECT_EQ(Blocks(), (BlockList{{kFirstBlock, false}}));
}

// The saved area includes the shadow, 8 columns and 16 rows more than the frame: (432 + 8) / 8 =
// 55 units per row, times 72 + 16 = 88 rows, makes 4840.
TEST_F(WindowTest, QuestionBoxWithShadowSavesFiftyFiveUnitsPerRow) {
  ScreenWindow* win = WindowCreate(160, 248, 432, 72, 7, 0x81);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->shown, 0);
  EXPECT_EQ(win->saved, nullptr);
  ASSERT_EQ(WindowShow(win), 0);
  EXPECT_EQ(win->shown, 1);
  EXPECT_EQ(Blocks(), (BlockList{{4840, true}, {kFirstBlock - 4840 - 12, false}}));
  EXPECT_EQ(WindowShow(win), 0);  // already shown: nothing more taken
  EXPECT_EQ(StoreBlocks().size(), 2u);
  // Destroying a window that is still shown also gives its block back.
  WindowDestroy(win);
  EXPECT_EQ(Blocks(), (BlockList{{kFirstBlock, false}}));
}

TEST_F(WindowTest, HidingInReverseOrderRestoresScreenAndStore) {
  // Neighbouring pixels differ in this pattern, so a background put back one column or row off
  // would be noticed.
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      machine.screen.At(x, y) = static_cast<uint8_t>((x ^ y) & 15);
  const Framebuffer before = machine.screen;
  ScreenWindow* first = WindowCreate(100, 100, 300, 200, 3, 0x83);
  // Overlaps the first window, and its left edge and width are not multiples of 8.
  ScreenWindow* second = WindowCreate(203, 150, 301, 101, 1, 0x81);
  ASSERT_EQ(WindowShow(first), 0);
  ASSERT_EQ(WindowShow(second), 0);
  // The second window saved pixels of the first, so it has to go first; the other order would
  // paint parts of the first window back onto the screen.
  WindowHide(second);
  WindowHide(first);
  EXPECT_EQ(Blocks(), (BlockList{{kFirstBlock, false}}));
  EXPECT_TRUE(machine.screen.pixels == before.pixels);
  WindowDestroy(second);
  WindowDestroy(first);
}

TEST_F(WindowTest, ShadowIsBlackBelowAndRightOfTheFrame) {
  Paint(5);
  // The values are style, shown, x, y, width, height, colour and saved. The frame covers columns
  // 100 to 299 and rows 100 to 159, its shadow columns 108 to 307 and rows 116 to 175.
  ScreenWindow win{0x81, 0, 100, 100, 200, 60, 7, nullptr};
  ASSERT_EQ(WindowShow(&win), 0);
  EXPECT_EQ(Pixel(300, 115), 5);  // the shadow starts 16 rows down
  EXPECT_EQ(Pixel(300, 116), 0);
  EXPECT_EQ(Pixel(307, 175), 0);
  EXPECT_EQ(Pixel(308, 140), 5);
  EXPECT_EQ(Pixel(107, 170), 5);  // and 8 columns in
  EXPECT_EQ(Pixel(108, 160), 0);
  EXPECT_EQ(Pixel(200, 176), 5);
  EXPECT_EQ(Pixel(200, 130), 7);  // the interior
  WindowHide(&win);
}

TEST_F(WindowTest, StyleWithoutSaveRepaintsAGreyPanelAndLeavesTheShadow) {
  Paint(5);
  ScreenWindow win{0x88, 0, 100, 100, 200, 60, 1, nullptr};
  ASSERT_EQ(WindowShow(&win), 0);
  EXPECT_EQ(Blocks(), (BlockList{{kFirstBlock, false}}));
  EXPECT_EQ(Pixel(200, 130), 1);  // flat frame: all in the colour
  EXPECT_EQ(Pixel(100, 100), 1);
  WindowHide(&win);
  EXPECT_EQ(win.shown, 0);
  EXPECT_EQ(Pixel(200, 130), 7);   // raised grey panel
  // 102 + 100 is even, so this pixel takes the edge's shade, as in the frame test below.
  EXPECT_EQ(Pixel(102, 100), 15);  // its white top edge
  EXPECT_EQ(Pixel(300, 120), 0);   // shadow still there
  EXPECT_EQ(Pixel(150, 170), 0);
}

TEST_F(WindowTest, FullStoreLeavesTheWindowHiddenAndUndrawn) {
  // Leaves 100 - 12 = 88 free units, far below the 4840 this window needs.
  ASSERT_NE(StoreAlloc(kFirstBlock - 100), nullptr);
  Paint(5);
  ScreenWindow win{0x81, 0, 160, 248, 432, 72, 7, nullptr};
  EXPECT_EQ(WindowShow(&win), -1);
  EXPECT_EQ(win.shown, 0);
  // Text and hiding must both have no effect after the failed show; hiding has no background to
  // put back.
  WindowText(&win, 0, 0, "ABC", 12);
  WindowHide(&win);
  for (uint8_t p : machine.screen.pixels) ASSERT_EQ(p, 5);
  EXPECT_EQ(ScreenTextReadout(), "");
}

TEST_F(WindowTest, TextIsPlacedEightPixelsInsideAndOnlyWhileShown) {
  ScreenWindow win{0x00, 0, 100, 50, 200, 100, 3, nullptr};
  WindowText(&win, 0, 0, "A", 14);
  WindowTextField(&win, 0, 20, "B", 14, 1, 3);
  WindowChar(&win, 0, 40, 'C', 14);
  EXPECT_EQ(ScreenTextReadout(), "");
  WindowFillOp(&win, 0, 0, 4, 2, 9, 0);  // fills draw even while hidden
  // The fill is 4 columns wide from x = 100 + 8, so 112 is the first column past it.
  EXPECT_EQ(Pixel(108, 58), 9);
  EXPECT_EQ(Pixel(112, 58), 0);

  ASSERT_EQ(WindowShow(&win), 0);
  WindowText(&win, 0, 0, "A", 14);
  // An offset of -8 cancels the inset and puts the text at the window's own left edge, x = 100.
  WindowTextOpaque(&win, -8, 20, "B", 14, 1);
  WindowTextField(&win, 16, 40, "CD", 14, 1, 3);
  WindowHanzi(&win, 100, 0, 0xB0A1, 14);
  // The readout is ordered by row and then column, not by drawing order: 啊 was drawn last but
  // comes second.
  EXPECT_EQ(ScreenTextReadout(), U8(u8"108 58 14 - A\n"
                                    u8"208 58 14 - 啊\n"
                                    u8"100 78 14 1 B\n"
                                    u8"124 98 14 1 CD \n"));
  WindowHide(&win);
}

struct FramePixel {
  uint8_t style;
  int dx, dy;  // from the frame's top-left corner (100, 100), 40 x 30
  uint8_t expected;
};

// Style 2 has the shades of style 1 with opposite sides exchanged. Style 3 has a second ring 3
// pixels further in whose shades are reversed: white outside and black inside at the top, black
// outside and white inside at the right.
TEST_F(WindowTest, FrameRingsUseTheShadeTable) {
  // Colour 3; x + y even takes the shade, odd the colour.
  const FramePixel cases[] = {
      {1, 10, 0, 15}, {1, 11, 0, 3},   // top: white
      {1, 39, 11, 8}, {1, 39, 10, 3},  // right: dark grey
      {1, 10, 29, 3}, {1, 11, 29, 0},  // bottom (row 129): black
      {1, 0, 10, 7},                   // left: light grey
      {2, 10, 0, 0},  {2, 39, 11, 7}, {2, 11, 29, 15}, {2, 0, 10, 8},
      {3, 11, 3, 0},  {3, 10, 0, 15}, {3, 39, 11, 0},  {3, 36, 10, 15},  // graded
      {1, 20, 15, 3}, {0, 0, 0, 3},   {5, 0, 0, 3},                      // interior; flat
  };
  // The corner (100, 100) has an even sum, so dx + dy alone decides: +39,+11 is even and takes the
  // shade, +39,+10 is odd and keeps colour 3.
  for (const FramePixel& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << int{c.style} << " at +" << c.dx << ",+" << c.dy);
    Paint(4);
    DrawFrame(c.style, 100, 100, 40, 30, 3);
    EXPECT_EQ(Pixel(100 + c.dx, 100 + c.dy), c.expected);
    // The first column to the right of the frame and the first row below it must stay as painted.
    EXPECT_EQ(Pixel(140, 100), 4);
    EXPECT_EQ(Pixel(100, 130), 4);
  }
}

}  // namespace
}  // namespace qh::test
