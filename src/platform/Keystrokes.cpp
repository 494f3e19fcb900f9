/*
 * Turns UTF-8 text into character and scan code pairs. TextKeystrokes takes one sequence at a
 * time: ASCII gets its scan code from the keyboard rows, a longer sequence is converted to GB2312
 * and gives two entries, and what fails either way goes to dropped.
 */
#include "platform/Keystrokes.h"

#include "platform/Charset.h"

namespace qh {
namespace {

// Rows of the US keyboard, unshifted and shifted, with the scan code of
// their first key; the keys of a row have consecutive scan codes.
struct KeyRow {
  uint8_t firstScan;
  std::string_view plain;
  std::string_view shifted;
};
constexpr KeyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

// Length of the UTF-8 sequence led by `lead`, 0 when it cannot lead one.
size_t SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could lead only overlong forms, and bytes above 0xF4 would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsGb2312Byte(uint8_t b) {
  return b >= 0xA1 && b <= 0xFE;
}

}  // namespace

uint8_t ScanCodeOfAscii(char c) {
  switch (c) {
    case '\b':
      return 0x0E;
    case '\t':
      return 0x0F;
    case '\r':
      return 0x1C;
    case 27:
      return 0x01;
    case ' ':
      return 0x39;
    default:
      break;
  }
  for (const KeyRow& row : kRows) {
    size_t at = row.plain.find(c);
    if (at == std::string_view::npos) at = row.shifted.find(c);
    // 'w' is at 1 in its row, so 0x10 + 1 = 0x11; 'W' gives the same.
    if (at != std::string_view::npos) return static_cast<uint8_t>(row.firstScan + at);
  }
  return 0;
}

std::vector<BiosKey> TextKeystrokes(std::string_view utf8, std::string* dropped) {
  std::vector<BiosKey> keys;
  size_t i = 0;
  while (i < utf8.size()) {
    auto lead = static_cast<uint8_t>(utf8[i]);
    size_t length = SequenceLength(lead);
    bool whole = length > 0 && i + length <= utf8.size();
    for (size_t k = 1; whole && k < length; ++k) {
      whole = (static_cast<uint8_t>(utf8[i + k]) & 0xC0) == 0x80;
    }
    // Broken input costs one byte, so a valid character right after it is still typed.
    if (!whole) length = 1;
    std::string_view character = utf8.substr(i, length);
    i += length;
    if (whole && length == 1) {
      // A newline gets 0 here and is dropped; only '\r' types Enter.
      uint8_t scan = ScanCodeOfAscii(static_cast<char>(lead));
      if (scan != 0) {
        keys.push_back({lead, scan});
        continue;
      }
    } else if (whole) {
      std::string gb = Utf8ToGb2312(character);
      if (gb.size() == 2 && IsGb2312Byte(static_cast<uint8_t>(gb[0])) &&
          IsGb2312Byte(static_cast<uint8_t>(gb[1]))) {
        keys.push_back({static_cast<uint8_t>(gb[0]), 0});
        keys.push_back({static_cast<uint8_t>(gb[1]), 0});
        continue;
      }
    }
    if (dropped) dropped->append(character);
  }
  return keys;
}

}  // namespace qh
