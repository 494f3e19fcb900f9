#include <gtest/gtest.h>

#include <string>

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

TEST_F(StatusLineTest, PromptTextIsWrittenInPiecesOfSixteen) {
  ShowPromptText("0123456789ABCDEF0123456789ABCDEF01234567");
  EXPECT_EQ(ScreenTextReadout(),
            "8 146 9 7 0123456789ABCDEF\n"
            "8 164 9 7 0123456789ABCDEF\n"
            "8 182 9 7 01234567" +
                std::string(8, ' ') + "\n");
  ResetScreen();
  ShowPromptText("0123456789ABCDEF");  // a whole piece still adds a blank line
  EXPECT_EQ(ScreenTextReadout(),
            "8 146 9 7 0123456789ABCDEF\n"
            "8 164 9 7 " +
                std::string(16, ' ') + "\n");
}

TEST_F(StatusLineTest, PromptTextChineseCharactersStayWholeInTheirPiece) {
  ShowPromptText("请用↑、↓键上下移动，Esc 退出");
  EXPECT_EQ(ScreenTextReadout(), U8(u8"8 146 9 7 请用↑、↓键上下\n"
                                    u8"8 164 9 7 移动，Esc 退出  \n"));
}

}  // namespace
}  // namespace qh::test
