// Basic numbers every layer shares: key codes, error codes and the BIOS keystroke.
#pragma once
#include <cstdint>

namespace qh {

// One 16-bit code per key: an ASCII character as itself, an extended key as
// its BIOS scan code + 128, a GB2312 character as first byte + 256 * second.
using KeyCode = uint16_t;

// 0 none; 1-139 the table engine's numbers; 140-169 the system's own;
// 170 and 171: no calculator or calendar program to be found.
using ErrorCode = uint16_t;

namespace Key {
constexpr KeyCode Backspace = 8, Tab = 9, Enter = 13, Esc = 27, Space = 32;
constexpr KeyCode F1 = 187, F2 = 188, F3 = 189, F4 = 190, F5 = 191, F6 = 192, F7 = 193, F8 = 194,
                  F9 = 195, F10 = 196;
constexpr KeyCode Home = 199, Up = 200, PgUp = 201, Left = 203, Right = 205, End = 207, Down = 208,
                  PgDn = 209, Ins = 210, Del = 211;
constexpr KeyCode CtrlLeft = 243, CtrlRight = 244;
}  // namespace Key

// A GB2312 character from the input method: low byte >= 128, high byte not 0.
constexpr bool IsHanziKey(KeyCode k) {
  return (k & 0xFF) >= 0x80 && (k >> 8) != 0;
}

// One keystroke as the BIOS reports it. character 0 means an extended key
// (the scan code says which); scan 0 with a character is a byte put into the
// keyboard buffer by the Chinese input method.
struct BiosKey {
  uint8_t character = 0;
  uint8_t scan = 0;
};

}  // namespace qh
