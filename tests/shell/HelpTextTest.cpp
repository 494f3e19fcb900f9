// The demo installation's help text against the help window's topic table:
// every topic's lines are where the table says, fit the window, and read
// back through the help window.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "demo/HelpText.h"
#include "platform/Charset.h"
#include "shell/HelpWindow.h"

namespace qh {
namespace {

// Cuts at CR LF pairs only: a CR or LF alone stays in its line, where the test below finds it. A
// closing CR LF adds no empty line, so "a\r\nb\r\n" gives a and b, while text after the last pair
// still counts as a line.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(HelpTextTest, EveryLineEndsWithCrLfAndFitsTheWindow) {
  const std::string text = DemoHelpText();
  // With fewer than two bytes, size() - 2 would wrap round and substr would throw.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  for (const std::string& line : SplitCrLf(text)) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    // The limit is in bytes of GB2312, where a Chinese character takes two: 40 bytes hold 20 of
    // them.
    EXPECT_LE(line.size(), 40u) << Gb2312ToUtf8(line);
    // Whole GB2312 characters only: a cut character would show as garbage.
    EXPECT_EQ(Utf8ToGb2312(Gb2312ToUtf8(line)), line) << Gb2312ToUtf8(line);
  }
}

TEST(HelpTextTest, EveryTopicHasItsLinesAtItsPlace) {
  const std::vector<std::string> lines = SplitCrLf(DemoHelpText());
  for (uint16_t t = 0; t < kHelpTopicCount; ++t) {
    const HelpTopicEntry& entry = kHelpTopics[t];
    // skip is the number of lines ahead of the topic, which is also the index of its first line.
    // Entry t belongs to topic t + 1: topic 15 skips 113 lines and has 4, so it needs 117.
    ASSERT_LE(entry.skip + entry.lines, lines.size()) << "topic " << t + 1;
    for (uint16_t i = 0; i < entry.lines; ++i) {
      const std::string& line = lines[entry.skip + i];
      EXPECT_NE(line.find_first_not_of(' '), std::string::npos)
          << "topic " << t + 1 << " line " << i + 1 << " is blank";
    }
  }
}

TEST(HelpTextTest, TheMenuBarTopicReadsBackThroughTheHelpWindow) {
  test::ScratchDirectory dir;
  test::TestMachine machine;
  {
    std::ofstream out(kHelpFileName, std::ios::binary);
    out << DemoHelpText();
  }
  const std::vector<std::string> lines = SplitCrLf(DemoHelpText());
  HelpWindow* help = HelpWindowCreate(15);
  ASSERT_NE(help, nullptr);
  ASSERT_EQ(help->failed, 0);
  ASSERT_EQ(help->lineCount, 4);
  // The lines are compared as GB2312 bytes, just as the file holds them. The count was asserted
  // above, so the four indexes exist.
  for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(help->lines[i].text, lines[113 + i]);
  EXPECT_NE(Gb2312ToUtf8(help->lines[0].text).find(test::U8(u8"主菜单")), std::string::npos);
  HelpWindowDestroy(help);
}

}  // namespace
}  // namespace qh
