// The one GB2312 rule: a whole character is two bytes with bit 7 set, and a
// cut never splits one nor lets a stray high byte take the next byte along;
// the conversion to UTF-8 reads a text by the same rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Charset.h"
#include "platform/Gb2312.h"

namespace qh {
namespace {

// Two whole characters, four bytes at run time.
const std::string kTwoCharacters = "合同";

TEST(Gb2312Test, PrefixNeverSplitsACharacter) {
  ASSERT_EQ(kTwoCharacters.size(), 4u);
  const std::string strayHigh = std::string("A") + '\xB0' + "BC";
  const std::string highAtEnd = std::string("AB") + '\xB0';
  struct Case {
    std::string text;
    size_t limit, expected;
  } cases[] = {
      {"ABCDEF", 4, 4},
      {"ABC", 10, 3},
      {kTwoCharacters, 4, 4},
      {kTwoCharacters, 3, 2},
      {kTwoCharacters, 1, 0},
      {"A" + kTwoCharacters, 2, 1},
      {"A" + kTwoCharacters, 3, 3},
      // A high byte before an ASCII byte is a character of its own.
      {strayHigh, 2, 2},
      {strayHigh, 3, 3},
      // A lone high byte at the end cannot pair with what is not there.
      {highAtEnd, 3, 3},
      {highAtEnd + "X", 3, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Gb2312PrefixLength(c.text.data(), c.text.size(), c.limit), c.expected)
        << c.text.size() << " bytes cut to " << c.limit;
  }
}

TEST(Gb2312Test, PairNeedsBothHighBytes) {
  EXPECT_TRUE(IsGb2312Pair(kTwoCharacters.c_str()));
  EXPECT_FALSE(
      IsGb2312Pair("\xB0"
                   "A"));
  EXPECT_FALSE(IsGb2312Pair("A\xB0"));
  EXPECT_FALSE(IsGb2312Pair("\xB0"));  // the terminating NUL is no high byte
  EXPECT_EQ(Gb2312CharacterWidth(kTwoCharacters.data(), 0, 4), 2u);
  EXPECT_EQ(Gb2312CharacterWidth(kTwoCharacters.data(), 2, 3), 1u);
}

TEST(Gb2312Test, CopyIsTerminatedAndCutOnABoundary) {
  char buffer[4];
  CopyGb2312Text(buffer, sizeof buffer, kTwoCharacters.c_str());
  EXPECT_EQ(std::string(buffer), kTwoCharacters.substr(0, 2));
  CopyGb2312Text(buffer, sizeof buffer, nullptr);
  EXPECT_STREQ(buffer, "");
  CopyGb2312Text(buffer, sizeof buffer, "ABCDEF");
  EXPECT_STREQ(buffer, "ABC");
  char untouched = 'x';
  CopyGb2312Text(&untouched, 0, "ABC");
  EXPECT_EQ(untouched, 'x');
}

// The export and the screen-text readout read a text as the screen does:
// GBK, the converter's table, would read a stray high byte together with
// the ASCII byte after it, and the second byte of a pair it does not know
// (the symbols the system puts in unassigned places) with the next byte.
TEST(Gb2312Test, ConversionToUtf8KeepsToThePairs) {
  struct Case {
    std::string gb;
    const char8_t* utf8;
  } cases[] = {
      {kTwoCharacters, u8"合同"},
      {std::string("\xB1\xB1\xB1") + "ABC", u8"北?ABC"},
      {std::string("AB") + '\xB1', u8"AB?"},
      {std::string("\xA5\xFA") + "x", u8"??x"},
      {std::string("\xA6\xB9\xB1\xB1"), u8"??北"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Gb2312ToUtf8(c.gb), reinterpret_cast<const char*>(c.utf8)) << c.gb;
  }
}

}  // namespace
}  // namespace qh
