/*
 * Runs the error box, the yes/no question and the beep against scripted keys, and checks text,
 * sound, answer and clean-up. The boxes wait for keys through the installed service, and
 * WatchingKeys uses that moment to record the screen text while the box is still up. After the
 * call the box is gone, so its contents can be judged from the recorded readouts alone. Restored
 * pixels and a single remaining store block show that the saved background was put back and its
 * memory released.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/Text.h"
#include "screen/Window.h"

namespace qh::test {
namespace {

using Tune = std::vector<std::pair<uint16_t, uint16_t>>;
const Tune kTune = {{1318, 30}, {659, 30}, {1318, 30}, {659, 30}, {1318, 30}, {659, 30},
                    {1318, 30}, {659, 30}, {0, 0},     {0, 0},    {0, 0},     {0, 0}};

// Stands in for the shell's key service: hands out queued keys, noting the
// topic asked for and what the screen showed at each wait.
class WatchingKeys : public KeyWaitService {
 public:
  std::vector<KeyCode> keys;
  std::vector<uint16_t> topics;
  std::vector<std::string> readouts;
  // 0xFFFF marks a wait made without a help topic, so a test can tell the two kinds of wait apart
  // in topics.
  KeyCode ReadKey() override { return Next(0xFFFF); }
  KeyCode ReadKeyWithHelp(uint16_t topic) override { return Next(topic); }

 private:
  KeyCode Next(uint16_t topic) {
    topics.push_back(topic);
    readouts.push_back(ScreenTextReadout());
    // A box that asks for more keys than scripted ends its test here with an exception instead of
    // reading from an empty vector.
    if (keys.empty()) throw std::runtime_error("test ran out of keys");
    KeyCode k = keys.front();
    keys.erase(keys.begin());
    return k;
  }
};

class BoxTest : public ScreenTest {
 protected:
  // The service member is already built when this body runs and still alive when the destructor's
  // body uninstalls it, so the installed pointer stays valid throughout.
  BoxTest() { InstallKeyWaitService(&service); }
  ~BoxTest() override { InstallKeyWaitService(nullptr); }
  WatchingKeys service;
};

TEST_F(BoxTest, ShowErrorZeroDoesNothing) {
  Paint(5);
  EXPECT_EQ(ShowError(0), 0);
  EXPECT_TRUE(machine.tones->tones.empty());
  EXPECT_TRUE(service.topics.empty());
  for (uint8_t p : machine.screen.pixels) ASSERT_EQ(p, 5);
}

TEST_F(BoxTest, ShowErrorShowsCodeAndMessageThenRestoresTheScreen) {
  Paint(5);
  service.keys = {'x'};
  EXPECT_EQ(ShowError(101), 101);
  ASSERT_EQ(service.readouts.size(), 1u);
  EXPECT_EQ(service.topics[0], 0xFFFF);  // a plain ReadKey
  EXPECT_EQ(service.readouts[0], U8(u8"184 350 12 - 错误\n"
                                    u8"224 350 12 - 101\n"
                                    u8"256 350 12 - :\n"
                                    u8"280 350 12 - 到达数据表尾\n"
                                    u8"184 368 12 - 请按任一键继续...\n"));
  EXPECT_EQ(machine.tones->tones, kTune);
  for (uint8_t p : machine.screen.pixels) ASSERT_EQ(p, 5);
  EXPECT_EQ(StoreBlocks().size(), 1u);
}

TEST_F(BoxTest, CodesWithoutAMessageShowTheNumberAlone) {
  for (ErrorCode code : {ErrorCode{4}, ErrorCode{139}, ErrorCode{172}}) {
    SCOPED_TRACE(code);
    service.keys = {Key::Enter};
    // Without this, at(0) below would still be the readout of the first code.
    service.readouts.clear();
    EXPECT_EQ(ShowError(code), code);
    const std::string number = std::to_string(code);
    EXPECT_EQ(service.readouts.at(0),
              U8(u8"184 350 12 - 错误\n224 350 12 - ") + number +
                  U8(u8"\n256 350 12 - :\n184 368 12 - 请按任一键继续...\n"));
  }
}

TEST_F(BoxTest, LongestMessageEndsInsideTheBox) {
  service.keys = {'x'};
  ShowError(136);
  const std::string line = U8(u8"280 350 12 - 不能用非维护性的副索引修改无键数据表\n");
  EXPECT_NE(service.readouts.at(0).find(line), std::string::npos);
  // The 18 characters take two bytes each in the execution character set, and a byte takes one
  // 8-pixel cell: 280 + 288 - 1 = 567 is the last column of text.
  EXPECT_EQ(std::strlen(ErrorMessage(136)), 36u);
  EXPECT_EQ(280 + 8 * 36 - 1, 567);
}

TEST_F(BoxTest, FullStoreStillSoundsAndWaits) {
  // Takes so much of the store that the box cannot be shown: the readout stays empty and the
  // pixels untouched, yet the tune plays and a key is awaited.
  ASSERT_NE(StoreAlloc(27108), nullptr);
  Paint(5);
  service.keys = {'x'};
  EXPECT_EQ(ShowError(1), 1);
  EXPECT_EQ(service.readouts.at(0), "");
  EXPECT_EQ(machine.tones->tones, kTune);
  for (uint8_t p : machine.screen.pixels) ASSERT_EQ(p, 5);
}

TEST(ErrorMessages, TableMatchesTheCodes) {
  struct MessageCase {
    ErrorCode code;
    const char* text;
  };
  const MessageCase cases[] = {
      {0, ""},
      {1, "驱动器没有准备好"},
      {4, ""},
      {14, "在单用户方式下工作，但目录是共享的"},
      {101, "到达数据表尾"},
      {130, "数据表是SQL 复制的"},
      {139, ""},
      {140, "内存空间分配错误"},
      {169, "不是系统用户，不能进行此操作"},
      {170, "找不到计算器程序 [programs] calculator"},
      {171, "找不到日历程序 [programs] calendar"},
      {172, ""},
  };
  for (const MessageCase& c : cases) EXPECT_STREQ(ErrorMessage(c.code), c.text) << c.code;
  // Each comparison adds 0 or 1, so this counts the codes that have text; adding or emptying a
  // message from 1 to 169 changes the total.
  int withText = 0;
  for (ErrorCode code = 1; code <= 169; ++code) withText += ErrorMessage(code)[0] != '\0';
  EXPECT_EQ(withText, 86);
}

TEST_F(BoxTest, BeepPlaysTheTwelveStepTune) {
  Beep();
  EXPECT_EQ(machine.tones->tones, kTune);
}

struct AnswerCase {
  std::vector<KeyCode> keys;
  bool defaultYes;
  uint8_t answer;
  size_t beeps;
};

// The answer is 1 for yes, 0 for no and 2 for Enter or Esc; Enter gives 2 even with the default on
// yes. In the last case Down, F1 and 'x' are refused with a beep each, 3 * 12 = 36 tones, before
// Esc ends the question.
TEST_F(BoxTest, AskYesNoAnswers) {
  const AnswerCase cases[] = {
      {{'y'}, false, 1, 0},       {{'Y'}, false, 1, 0},
      {{'n'}, true, 0, 0},        {{'N'}, true, 0, 0},
      {{Key::Enter}, true, 2, 0}, {{Key::Esc}, false, 2, 0},
      {{'1', 'y'}, false, 1, 1},  {{Key::Down, Key::F1, 'x', Key::Esc}, true, 2, 3},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "first key " << c.keys[0]);
    machine.tones->tones.clear();
    service.topics.clear();
    service.keys = c.keys;
    EXPECT_EQ(AskYesNo("OK?", c.defaultYes), c.answer);
    EXPECT_EQ(machine.tones->tones.size(), 12 * c.beeps);
    // Refused keys count too: each wait, the first and the repeated ones, asks for help topic 3.
    EXPECT_EQ(service.topics, std::vector<uint16_t>(c.keys.size(), 3));
    EXPECT_EQ(machine.screen.cursor.Width(), 0);
    EXPECT_EQ(StoreBlocks().size(), 1u);
  }
}

TEST_F(BoxTest, AskYesNoPutsTheCursorOnTheDefaultLetter) {
  Paint(5);
  service.keys = {'n'};
  AskYesNo("真的要删除本项条件吗", false);
  // 20 + 7 + 2 bytes: the cursor at column 29 + 22, the N at x 184 + 8 * 28.
  EXPECT_EQ(service.readouts.at(0),
            U8(u8"184 274 12 - 真的要删除本项条件吗 [Y/N]? N\ncursor 408 286 8\n"));
  // Ten characters of two bytes fill 20 cells and " [Y/N]? " another 8, so the default letter
  // stands in cell 28.
  EXPECT_EQ(184 + 8 * 28, 408);
  for (uint8_t p : machine.screen.pixels) ASSERT_EQ(p, 5);
}

TEST_F(BoxTest, AskYesNoCutsALongQuestionAtSeventyBytes) {
  service.keys = {'y'};
  // The cursor is still placed by the full text: 69 + 8 = 77 cells, and 184 + 8 * 77 = 800, beyond
  // the 640 columns of the screen.
  AskYesNo(std::string(69, 'q').append("中文").c_str(), true);
  // 69 + 7 + 2 bytes: the character that would pass byte 70 is left out.
  // The text runs off the screen after 57 cells.
  EXPECT_EQ(service.readouts.at(0),
            "184 274 12 - " + std::string(57, 'q') + "\ncursor 800 286 8\n");
}

}  // namespace
}  // namespace qh::test
