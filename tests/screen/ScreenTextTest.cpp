/*
 * Pins down the text readout, which reports the characters still visible on the screen, not the
 * calls that drew them. Drawing text records it with its place and colours; later fills, text and
 * windows cover it, and hiding a window brings the covered text back. A line holds x, y, text
 * colour, background or "-" for transparent, and the text, with a cursor line last while the
 * cursor shows.
 */
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "screen/ScreenText.h"
#include "screen/Surface.h"
#include "screen/Text.h"
#include "screen/Window.h"

namespace qh::test {
namespace {

using ReadoutTest = ScreenTest;

TEST_F(ReadoutTest, ListsRunsTopToBottomThenLeftToRight) {
  DrawText(200, 40, "right", 14);
  DrawTextOpaque(8, 40, "左边", 0, 7);
  DrawText(300, 10, "top", 2);
  EXPECT_EQ(ScreenTextReadout(), U8(u8"300 10 2 - top\n"
                                    u8"8 40 0 7 左边\n"
                                    u8"200 40 14 - right\n"));
}

TEST_F(ReadoutTest, CharacterCoveredByALaterFillSplitsItsRun) {
  DrawTextOpaque(0, 0, "ABCDE", 15, 1);
  // Four pixels are enough to drop the whole of C, which spans x 16 to 23, even in its own
  // background colour. D and E then form a run of their own from x 24.
  FillRect(16, 4, 2, 2, 1);  // touches C only
  EXPECT_EQ(ScreenTextReadout(), "0 0 15 1 AB\n24 0 15 1 DE\n");
  FillRect(0, 0, 640, 16, 1);
  EXPECT_EQ(ScreenTextReadout(), "");
}

TEST_F(ReadoutTest, TextOverwrittenByOtherTextIsGone) {
  DrawTextOpaque(0, 0, "ABCD", 15, 1);
  DrawTextOpaque(8, 0, "xy", 14, 1);
  EXPECT_EQ(ScreenTextReadout(), "0 0 15 1 A\n8 0 14 1 xy\n24 0 15 1 D\n");
}

TEST_F(ReadoutTest, SeparateCallsAndColoursAreSeparateRuns) {
  DrawText(0, 0, "AB", 15);
  // Same row, same colour and directly after AB, yet a run of its own, because it comes from
  // another call.
  DrawText(16, 0, "CD", 15);
  DrawTextOpaque(0, 20, "A", 15, 1);
  DrawTextOpaque(8, 20, "B", 15, 2);
  EXPECT_EQ(ScreenTextReadout(), "0 0 15 - AB\n16 0 15 - CD\n0 20 15 1 A\n8 20 15 2 B\n");
}

TEST_F(ReadoutTest, CharactersDrawnInOneScopeFormOneRun) {
  {
    // The scope makes the single characters count as one call; without it they would be separate
    // runs, as separate calls are.
    TextCallScope call;
    DrawAsciiCharOpaque(0, 0, 'O', 15, 1);
    DrawAsciiCharOpaque(8, 0, 'K', 15, 1);
  }
  EXPECT_EQ(ScreenTextReadout(), "0 0 15 1 OK\n");
}

TEST_F(ReadoutTest, TransparentBlanksJoinButDoNotShow) {
  DrawText(0, 0, "  A  B  ", 12);
  DrawText(0, 20, "   ", 12);
  DrawTextOpaque(0, 40, "  ", 12, 7);
  // Transparent blanks at the ends are trimmed, which moves the start from 0 to 16, while inner
  // ones stay. Opaque blanks paint a background and so are listed.
  EXPECT_EQ(ScreenTextReadout(), "16 0 12 - A  B\n0 40 12 7   \n");
}

TEST_F(ReadoutTest, RedrawingTheSameTextReportsItOnce) {
  DrawTextOpaque(0, 0, "AB", 15, 1);
  DrawTextOpaque(0, 0, "AB", 15, 1);
  EXPECT_EQ(ScreenTextReadout(), "0 0 15 1 AB\n");
}

TEST_F(ReadoutTest, TextUnderAHiddenWindowIsReportedAgain) {
  DrawTextOpaque(184, 274, "XYZ", 0, 7);
  ScreenWindow box{0x81, 0, 160, 248, 432, 72, 7, nullptr};
  ASSERT_EQ(WindowShow(&box), 0);
  // Window text lands 8 pixels in from the corner plus its offset: 160 + 16 + 8 = 184 and 248 + 18
  // + 8 = 274, right on top of XYZ.
  WindowText(&box, 16, 18, "ABC", 12);  // exactly the same cells
  EXPECT_EQ(ScreenTextReadout(), "184 274 12 - ABC\n");
  WindowHide(&box);
  EXPECT_EQ(ScreenTextReadout(), "184 274 0 7 XYZ\n");
}

TEST_F(ReadoutTest, BlanksOnTheBackgroundColourGoWithTheWindow) {
  FillRect(0, 0, 640, 480, 7);
  DrawTextOpaque(184, 330, "under", 0, 7);
  ScreenWindow lower{0x83, 0, 160, 248, 432, 120, 7, nullptr};
  ScreenWindow upper{0x83, 0, 160, 300, 200, 60, 7, nullptr};
  ASSERT_EQ(WindowShow(&lower), 0);
  WindowTextOpaque(&lower, 16, 10, "1.A  B", 0, 7);
  ASSERT_EQ(WindowShow(&upper), 0);
  WindowTextOpaque(&upper, 16, 10, "2.C  D", 0, 7);
  // The blanks leave grey on grey, the pixels the windows hid.
  WindowHide(&upper);
  EXPECT_EQ(ScreenTextReadout(), "184 266 0 7 1.A  B\n");
  WindowHide(&lower);
  EXPECT_EQ(ScreenTextReadout(), "184 330 0 7 under\n");
}

TEST_F(ReadoutTest, VisibleTextSurvivesAFloodOfOverdrawnText) {
  DrawTextOpaque(0, 400, "kept", 15, 1);
  for (int i = 0; i < 40000; ++i)
    DrawAsciiCharOpaque(static_cast<uint16_t>(i % 631), static_cast<uint16_t>(i % 300),
                        'a' + i % 26, static_cast<uint8_t>(1 + i % 15), 0);
  // The flood reaches row 299 + 15 = 314 at most, so this fill covers it all and leaves the text
  // at row 400 alone.
  FillRect(0, 0, 640, 320, 0);
  EXPECT_EQ(ScreenTextReadout(), "0 400 15 1 kept\n");
}

TEST_F(ReadoutTest, CursorLineFollowsTheTextWhileItShows) {
  DrawText(0, 0, "A", 15);
  // Row and column become pixels: 8 * 34 = 272 and 18 * 15 + 16 = 286. The reported width is half
  // the last argument, 8 for 16 and 16 for 32.
  CursorShapeAt(15, 34, 16);
  EXPECT_EQ(ScreenTextReadout(), "0 0 15 - A\ncursor 272 286 8\n");
  CursorShapeAt(2, 1, 32);
  EXPECT_EQ(ScreenTextReadout(), "0 0 15 - A\ncursor 8 52 16\n");
  CursorOff();
  EXPECT_EQ(ScreenTextReadout(), "0 0 15 - A\n");
}

TEST_F(ReadoutTest, ResetClearsSurfaceStoreRecordAndCursor) {
  DrawTextOpaque(0, 0, "A", 15, 1);
  CursorOn();
  ASSERT_NE(StoreAlloc(100), nullptr);
  ResetScreen();
  EXPECT_EQ(ScreenTextReadout(), "");
  EXPECT_EQ(Pixel(0, 0), 0);
  EXPECT_EQ(StoreBlocks().size(), 1u);
  // One unused block means that the 100 units taken above were given back and the store is whole
  // again.
  EXPECT_FALSE(StoreBlocks()[0].used);
}

}  // namespace
}  // namespace qh::test
