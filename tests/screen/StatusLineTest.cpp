/*
 * Checks the fixed text areas around the main screen: the help line, the menu status and the
 * prompt panel. Each is written at a set place and padded with opaque blanks, so a new text wipes
 * out the one before. Texts go in using the execution character set and are compared with a UTF-8
 * readout, in which a Chinese character is still two cells wide.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "screen/StatusLine.h"

namespace qh::test {
namespace {

using StatusLineTest = ScreenTest;

// " F1帮助 F2计算器 ‖" takes 19 cells of the 70.
const std::string kHotKeys = U8(u8" F1帮助 F2计算器 ‖");

TEST_F(StatusLineTest, HelpLineLeadsWithTheHotKeysAndFillsSeventyCells) {
  Paint(4);
  ShowHelpLine("abc");
  // 19 cells of hot keys, 3 of text and 48 blanks make 70. They span x 8 to 567, so 568 must keep
  // the painted colour.
  EXPECT_EQ(ScreenTextReadout(), "8 426 1 7 " + kHotKeys + "abc" + std::string(48, ' ') + "\n");
  EXPECT_EQ(Pixel(7, 426), 4);
  EXPECT_EQ(Pixel(567, 426), 7);
  EXPECT_EQ(Pixel(568, 426), 4);
}

TEST_F(StatusLineTest, HelpLineCutsALongTextAtTheSeventiethCell) {
  Paint(4);
  ShowHelpLine(std::string(60, 'x').c_str());
  EXPECT_EQ(ScreenTextReadout(), "8 426 1 7 " + kHotKeys + std::string(51, 'x') + "\n");
  EXPECT_EQ(Pixel(568, 426), 4);
}

TEST_F(StatusLineTest, MenuStatusNamesBarItemAndLeaf) {
  const std::string marks[2] = {U8(u8"8 80 12 7 ★\n"), U8(u8"24 96 12 7 ●\n")};
  // The "1." in front of a name is not shown. The bar item is padded to 14 cells, here 8 + 6, and
  // the leaf to 12; a null leaf leaves 12 blanks, and the marks stay even after clearing.
  ShowMenuStatus("1.合同登录", "1.销售合同录入");
  EXPECT_EQ(ScreenTextReadout(), marks[0] + U8(u8"24 80 9 7 合同登录") + std::string(6, ' ') +
                                     "\n" + marks[1] + U8(u8"40 96 9 7 销售合同录入\n"));
  ShowMenuStatus("3.合同查询", nullptr);
  EXPECT_EQ(ScreenTextReadout(), marks[0] + U8(u8"24 80 9 7 合同查询") + std::string(6, ' ') +
                                     "\n" + marks[1] + "40 96 9 7 " + std::string(12, ' ') + "\n");
  ClearMenuStatus();
  EXPECT_EQ(ScreenTextReadout(), marks[0] + "24 80 9 7 " + std::string(14, ' ') + "\n" + marks[1] +
                                     "40 96 9 7 " + std::string(12, ' ') + "\n");
}

// The readout of the prompt panel holding `lines` (UTF-8, each already 16
// cells wide) and blank lines below them down to the panel's last.
std::string PromptPanel(const std::vector<std::string>& lines) {
  std::string readout;
  // The panel has 15 lines, 18 pixels apart, from y 146 to 146 + 18 * 14 = 398. Missing lines are
  // expected as blanks, since the panel writes them out.
  for (int i = 0; i < 15; ++i) {
    const std::string text = i < static_cast<int>(lines.size()) ? lines[i] : std::string(16, ' ');
    readout += "8 " + std::to_string(146 + 18 * i) + " 9 7 " + text + "\n";
  }
  return readout;
}

TEST_F(StatusLineTest, PromptTextIsWrittenInLinesOfSixteenAndTheRestOfThePanelBlanked) {
  ShowPromptText("0123456789ABCDEF0123456789ABCDEF01234567");
  EXPECT_EQ(ScreenTextReadout(),
            PromptPanel({"0123456789ABCDEF", "0123456789ABCDEF", "01234567        "}));
  ClearPromptText();
  EXPECT_EQ(ScreenTextReadout(), PromptPanel({}));
}

TEST_F(StatusLineTest, PromptTextNeverCutsAChineseCharacter) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // Whole characters that fit the lines exactly.
      {"请用↑、↓键上下移动，Esc 退出", {U8(u8"请用↑、↓键上下"), U8(u8"移动，Esc 退出  ")}},
      // "←" would straddle the 16th byte: it starts the next line.
      {"，↑、↓、Ctrl+←、", {U8(u8"，↑、↓、Ctrl+ "), U8(u8"←、            ")}},
      {"A请用↑、↓键上下移动", {U8(u8"A请用↑、↓键上 "), U8(u8"下移动          ")}},
  };
  // The panel is not cleared between cases, so each text must also blank whatever the one before
  // left.
  for (const Case& c : cases) {
    ShowPromptText(c.text);
    EXPECT_EQ(ScreenTextReadout(), PromptPanel(c.lines)) << c.text;
  }
}

TEST_F(StatusLineTest, AShorterPromptLeavesNothingOfALongerOneStanding) {
  // 15 * 16 = 240 characters fill the panel to its last cell, so every cell the short text does
  // not use has something to wipe.
  ShowPromptText(std::string(15 * 16, 'x').c_str());
  ShowPromptText("abc");
  EXPECT_EQ(ScreenTextReadout(), PromptPanel({"abc             "}));
}

}  // namespace
}  // namespace qh::test
