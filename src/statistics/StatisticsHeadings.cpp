/*
 * Assembles three box-drawing lines side by side, adding a matching number of bytes to each for
 * every column so that borders meet when the lines stand under one another. Widths count bytes,
 * two to a Chinese or box character, so the literals need a two-byte encoding such as GBK. The
 * lines are finished as strings first and then copied into the caller's buffers.
 */
#include "statistics/StatisticsHeadings.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qh {
namespace {

constexpr const char* kHeavy = "━";

// n bytes of border: whole "━" characters, and a blank for an odd last byte
// so that no character is cut in half.
std::string Border(size_t n) {
  std::string text;
  for (size_t i = 0; i + 2 <= n; i += 2) text += kHeavy;
  if (n % 2) text += ' ';
  return text;
}

std::string Blanks(int n) {
  return std::string(static_cast<size_t>(std::max(n, 0)), ' ');
}

// The first 4 bytes of a unit phrase (two characters).
std::string PeriodWord(const char* unitCaption) {
  std::string phrase = UnitPhrase(unitCaption);
  // Pads or cuts to exactly 4 bytes: 按每月  统计 gives 月 and two blanks, 按每年度月份统计 gives 年度.
  phrase.resize(4, ' ');
  return phrase;
}

}  // namespace

void BuildHeadingLines(const StatisticsRequest& request, const FieldCaptionList& fields,
                       uint16_t groupWidth, char (*lines)[kHeadingTextSize]) {
  const int e = request.extraCount;
  // An amount column takes 10 bytes and a 2-byte border, the closing column 8. With e = 0, v is 20
  // and u is 7, so a title is 7 blanks, 6 bytes of text and 7 blanks.
  const int amounts = 12 * (e + 1), v = amounts + 8, u = (amounts + 2) / 2;
  const size_t w = std::max<uint16_t>(groupWidth, 8);
  std::string top = "┏━━━", titles = "┃" + Blanks(6), separator = "┣━━┳";
  top += Border(w) + "┳";
  titles += Blanks(static_cast<int>(w)) + "┃";
  separator += Border(w) + "╋";
  for (int p = 0; p < 2; ++p) {
    const std::string word = p == 0 && request.dateFieldCount == 0
                                 ? std::string("  期")
                                 : PeriodWord(request.unitCaption);
    top += Border(static_cast<size_t>(v)) + "┳";
    titles += Blanks(u) + (p == 0 ? "本" : "上") + word + Blanks(v - u - 6) + "┃";
    for (int j = 0; j <= e; ++j) separator += Border(10) + "┳";
    separator += Border(8) + "╋";
  }
  for (int j = 0; j <= e; ++j) {
    const bool last = j == e;
    const char* caption = fields.entries[request.contentFields[j] - 1].caption;
    const int d = static_cast<int>(std::strlen(caption));
    top += Border(20) + (last ? "┓" : "┳");
    // Centred over the 10 + 2 + 8 bytes of the two columns below: d = 10 gives 3 + 10 + 4 + 3.
    // Captions must fit in 16 bytes, or this line grows wider than the other two.
    titles += Blanks((16 - d) / 2) + caption + "变化" + Blanks(16 - (16 - d) / 2 - d) + "┃";
    separator += Border(10) + "┳" + Border(8) + (last ? "┫" : "╋");
  }
  const std::string* texts[3] = {&top, &titles, &separator};
  for (int i = 0; i < 3; ++i) {
    const size_t length = std::min(texts[i]->size(), kHeadingTextSize - 1);
    std::memcpy(lines[i], texts[i]->data(), length);
    lines[i][length] = '\0';
  }
}

}  // namespace qh
