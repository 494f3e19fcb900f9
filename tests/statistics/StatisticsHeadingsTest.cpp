/*
 * Builds the three heading lines of the statistics table for several column layouts and checks
 * that they fit together as a box. Each case fills in a caption list and a request by hand,
 * without opening a table. The lines must have equal length, and a walk over the title line then
 * compares each border with the joints above and below it.
 */
#include "statistics/StatisticsHeadings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qh::test {
namespace {

// The two-byte character at an even byte offset of a line of box text.
std::string CharAt(const char* line, size_t at) {
  return std::string(line + at, 2);
}

struct HeadingCase {
  int16_t extraCount;
  uint16_t groupWidth;
  int16_t dateFieldCount;
  const char* unitCaption;
  const char* periodTitle;
  const char* compareTitle;
};

TEST(StatisticsHeadingsTest, PeriodTitlesStandOverTheirColumnsInLinesOfOneWidth) {
  const HeadingCase cases[] = {
      {0, 8, 1, "按每周  统计", "本周  ", "上周  "},
      {1, 32, 2, "按每年度季度统计", "本年度", "上年度"},
      {0, 25, 0, "按每月  统计", "本  期", "上月  "},  // odd: the border ends in a blank
  };
  for (const HeadingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "extra " << c.extraCount << " width " << c.groupWidth);
    FieldCaptionList fields;
    std::strcpy(fields.entries[0].caption, "数量");
    std::strcpy(fields.entries[1].caption, "金额");
    StatisticsRequest request;
    request.extraCount = c.extraCount;
    // Field numbers count from 1, so field 1 is entries[0]. The second field is set even when
    // extraCount is 0, and its title must then stay out.
    request.contentFields[0] = 1;
    request.contentFields[1] = 2;
    request.dateFieldCount = c.dateFieldCount;
    std::strcpy(request.unitCaption, c.unitCaption);
    char lines[3][kHeadingTextSize] = {};
    BuildHeadingLines(request, fields, c.groupWidth, lines);

    const size_t length = std::strlen(lines[0]);
    // The first case gives 8 + 10 + 2 * 22 + 22 = 84 bytes.
    EXPECT_EQ(length, 8 + (c.groupWidth + 2) + 2 * (12 * (c.extraCount + 1) + 10) +
                          (c.extraCount + 1) * 22u);
    EXPECT_EQ(std::strlen(lines[1]), length);
    EXPECT_EQ(std::strlen(lines[2]), length);
    // Every cell border of the titles has a joint above and below it.
    int borders = 0;
    // Walks from the start by whole characters, one byte below 0x80 and two otherwise, because a
    // plain byte search could match the border across two neighbours.
    for (size_t at = 0; at + 2 <= length;) {
      if (static_cast<unsigned char>(lines[1][at]) < 0x80) {
        ++at;
        continue;
      }
      if (CharAt(lines[1], at) == "┃") {
        ++borders;
        const std::string above = CharAt(lines[0], at), below = CharAt(lines[2], at);
        EXPECT_TRUE(above == "┏" || above == "┳" || above == "┓") << at;
        EXPECT_TRUE(below == "┣" || below == "╋" || below == "┫") << at;
      }
      at += 2;
    }
    // Four borders enclose the group and the two periods, and each change column adds one more.
    EXPECT_EQ(borders, 4 + c.extraCount + 1);
    const std::string titles = lines[1];
    EXPECT_NE(titles.find(c.periodTitle), std::string::npos);
    EXPECT_NE(titles.find(c.compareTitle), std::string::npos);
    EXPECT_NE(titles.find("数量变化"), std::string::npos);
    EXPECT_EQ(titles.find("金额变化") != std::string::npos, c.extraCount == 1);
    EXPECT_EQ(CharAt(lines[0], length - 2), "┓");
    EXPECT_EQ(CharAt(lines[2], length - 2), "┫");
  }
}

}  // namespace
}  // namespace qh::test
