// Typed text as BIOS keystrokes: an ASCII character with the scan code of its
// key on the PC keyboard, and a GB2312 character as the two bytes the Chinese
// input method puts into the keyboard buffer (scan code 0 for both). The
// window's text input and the key script both type through here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace qh {

// The scan code of the key that types an ASCII character on the US PC
// keyboard (Backspace, Tab, Enter and Esc included; a space is 0x39);
// 0 for a character no single key types.
uint8_t ScanCodeOfAscii(char c);

// UTF-8 text as keystrokes. What cannot be typed (a character without a
// GB2312 code, another control character, broken UTF-8) is left out and,
// when `dropped` is given, appended to it.
std::vector<BiosKey> TextKeystrokes(std::string_view utf8, std::string* dropped = nullptr);

}  // namespace qh
