// The one rule for GB2312 text as the table files, the screen and the
// printer hold it: a whole character is two bytes, both with bit 7 set;
// every other byte is a character of its own. Everything that steps through
// a text, cuts it or copies it into a fixed buffer uses these helpers, so a
// character is never split and a stray high byte never swallows the next.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qh {

constexpr bool IsGb2312HighByte(char c) {
  return (static_cast<uint8_t>(c) & 0x80) != 0;
}

// True when the two bytes at p form one whole character. p[1] must be
// readable (a terminating NUL is, and is not a high byte).
constexpr bool IsGb2312Pair(const char* p) {
  return IsGb2312HighByte(p[0]) && IsGb2312HighByte(p[1]);
}

// The bytes of the character at text[at] in a text of `length` bytes:
// 2 for a whole character, else 1.
constexpr size_t Gb2312CharacterWidth(const char* text, size_t at, size_t length) {
  return at + 1 < length && IsGb2312Pair(text + at) ? 2 : 1;
}

// The length of the longest start of text[0, length) that has at most
// limit bytes and does not split a character.
size_t Gb2312PrefixLength(const char* text, size_t length, size_t limit);

// Copies a text (null: an empty one) into a buffer of `size` bytes, always
// terminated, cut where it would not fit without splitting a character.
void CopyGb2312Text(char* target, size_t size, const char* text);

// The text with every high byte that is not half of a whole character (a
// stored text cut in the middle of one) replaced by `replacement`, an ASCII
// byte: whatever reads the text pair by pair later (a converter, a printer,
// the screen reading a laid-out file) cannot join it with the byte after it.
std::string ReplaceStrayHighBytes(std::string_view text, char replacement);

}  // namespace qh
