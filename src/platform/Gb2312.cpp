/*
 * Steps through the text one whole character at a time, so that a cut or a replacement falls on a
 * character boundary; the copy takes its cut from the prefix length.
 */
#include "platform/Gb2312.h"

#include <cstring>

namespace qh {

size_t Gb2312PrefixLength(const char* text, size_t length, size_t limit) {
  if (length <= limit) return length;
  size_t at = 0;
  while (at < limit) {
    const size_t width = Gb2312CharacterWidth(text, at, length);
    // For two whole characters and a limit of 3, at stops at 2, because 2 + 2 passes the limit.
    if (at + width > limit) break;
    at += width;
  }
  return at;
}

void CopyGb2312Text(char* target, size_t size, const char* text) {
  if (size == 0) return;
  if (text == nullptr) text = "";
  const size_t length = Gb2312PrefixLength(text, std::strlen(text), size - 1);
  std::memcpy(target, text, length);
  target[length] = '\0';
}

std::string ReplaceStrayHighBytes(std::string_view text, char replacement) {
  std::string replaced(text);
  for (size_t at = 0; at < replaced.size();) {
    const size_t width = Gb2312CharacterWidth(replaced.data(), at, replaced.size());
    if (width == 1 && IsGb2312HighByte(replaced[at])) replaced[at] = replacement;
    at += width;
  }
  return replaced;
}

}  // namespace qh
