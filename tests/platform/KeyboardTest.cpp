// The window's keyboard without a window: SDL key-down events through the
// key table, and text input (any input method) through the GB2312 path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Keystrokes.h"
#include "platform/SdlKeys.h"

namespace qh::test {
namespace {

// Checks the two routes by which a keystroke is made: BiosKeyForSdlKey turns an SDL key code and
// its modifiers into a character and a scan code, and TextKeystrokes turns UTF-8 text into a list
// of such pairs. A key that types a printable character must give nothing on the first route,
// because it arrives on the second. The tests walk tables of cases and compare plain values.
// Chinese text is written as u8 literals and goes through Utf8, since from C++20 on these are
// char8_t and do not convert to std::string.
std::string Utf8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

// Folds a keystroke into one number. A key without a character is its scan code plus 128, so F1
// (character 0, scan 0x3B = 59) becomes 187; a key with a character is that character, and its
// scan code is ignored.
KeyCode CodeOf(BiosKey key) {
  return key.character == 0 ? static_cast<KeyCode>(key.scan + 128) : key.character;
}

// Modifiers change some keys and not others: Ctrl+Left gives 0x73 instead of 0x4B and Shift+F1
// gives 0x54 instead of 0x3B, but Shift+Up stays 0x48. Shift+Tab keeps the scan code of Tab and
// loses its character, so only both fields together tell the two apart.
TEST(SdlKeyTableTest, KeysGiveTheirBiosKeystrokes) {
  const struct {
    SDL_Keycode key;
    uint16_t modifiers;
    uint8_t character;
    uint8_t scan;
  } cases[] = {
      {SDLK_ESCAPE, 0, 27, 0x01},
      {SDLK_BACKSPACE, 0, 8, 0x0E},
      {SDLK_TAB, 0, 9, 0x0F},
      {SDLK_RETURN, 0, 13, 0x1C},
      {SDLK_KP_ENTER, 0, 13, 0x1C},
      {SDLK_F1, 0, 0, 0x3B},
      {SDLK_F2, 0, 0, 0x3C},
      {SDLK_F10, 0, 0, 0x44},
      {SDLK_HOME, 0, 0, 0x47},
      {SDLK_UP, 0, 0, 0x48},
      {SDLK_PAGEUP, 0, 0, 0x49},
      {SDLK_LEFT, 0, 0, 0x4B},
      {SDLK_RIGHT, 0, 0, 0x4D},
      {SDLK_END, 0, 0, 0x4F},
      {SDLK_DOWN, 0, 0, 0x50},
      {SDLK_PAGEDOWN, 0, 0, 0x51},
      {SDLK_INSERT, 0, 0, 0x52},
      {SDLK_DELETE, 0, 0, 0x53},
      {SDLK_LEFT, KMOD_LCTRL, 0, 0x73},
      {SDLK_RIGHT, KMOD_RCTRL, 0, 0x74},
      {SDLK_F1, KMOD_LSHIFT, 0, 0x54},
      {SDLK_TAB, KMOD_LSHIFT, 0, 0x0F},
      {SDLK_UP, KMOD_LSHIFT, 0, 0x48},
      // The keypad moves the cursor while NumLock is off.
      {SDLK_KP_7, 0, 0, 0x47},
      {SDLK_KP_8, 0, 0, 0x48},
      {SDLK_KP_9, 0, 0, 0x49},
      {SDLK_KP_4, 0, 0, 0x4B},
      {SDLK_KP_6, 0, 0, 0x4D},
      {SDLK_KP_1, 0, 0, 0x4F},
      {SDLK_KP_2, 0, 0, 0x50},
      {SDLK_KP_3, 0, 0, 0x51},
      {SDLK_KP_0, 0, 0, 0x52},
      {SDLK_KP_PERIOD, 0, 0, 0x53},
      {SDLK_KP_4, KMOD_LCTRL, 0, 0x73},
      // Ctrl with a letter is the control character, on the letter's key.
      {SDLK_a, KMOD_LCTRL, 1, 0x1E},
      {SDLK_c, KMOD_RCTRL, 3, 0x2E},
      {SDLK_z, KMOD_LCTRL, 26, 0x2C},
  };
  for (const auto& c : cases) {
    std::optional<BiosKey> key = BiosKeyForSdlKey(c.key, c.modifiers);
    // ASSERT leaves the test here, before the lines below look into an empty optional.
    ASSERT_TRUE(key) << "SDL key " << c.key;
    EXPECT_EQ(key->character, c.character) << "SDL key " << c.key;
    EXPECT_EQ(key->scan, c.scan) << "SDL key " << c.key;
  }
}

// NumLock decides for the keypad: SDLK_KP_1 is End (0x4F) without KMOD_NUM and gives nothing with
// it, as the digit then comes as text. Shift and CapsLock pressed alone give no keystroke either.
TEST(SdlKeyTableTest, KeysThatTypeCharactersComeThroughTextInput) {
  // Delivering these from key-down as well would type every character twice.
  const struct {
    SDL_Keycode key;
    uint16_t modifiers;
  } cases[] = {
      {SDLK_a, 0},
      {SDLK_a, KMOD_LSHIFT},
      {SDLK_1, 0},
      {SDLK_SPACE, 0},
      {SDLK_PERIOD, 0},
      {SDLK_KP_1, KMOD_NUM},
      {SDLK_KP_PERIOD, KMOD_NUM},
      {SDLK_LSHIFT, 0},
      {SDLK_CAPSLOCK, 0},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(BiosKeyForSdlKey(c.key, c.modifiers)) << "SDL key " << c.key;
  }
}

// KMOD_CTRL holds the bits of both Ctrl keys, while the first table passes one at a time, so the
// lookup has to accept either bit or both.
TEST(SdlKeyTableTest, ExtendedKeysMatchTheSystemsKeyCodes) {
  const struct {
    SDL_Keycode key;
    uint16_t modifiers;
    KeyCode code;
  } cases[] = {
      {SDLK_F1, 0, Key::F1},
      {SDLK_F2, 0, Key::F2},
      {SDLK_F4, 0, Key::F4},
      {SDLK_F5, 0, Key::F5},
      {SDLK_HOME, 0, Key::Home},
      {SDLK_END, 0, Key::End},
      {SDLK_PAGEUP, 0, Key::PgUp},
      {SDLK_PAGEDOWN, 0, Key::PgDn},
      {SDLK_INSERT, 0, Key::Ins},
      {SDLK_DELETE, 0, Key::Del},
      {SDLK_LEFT, KMOD_CTRL, Key::CtrlLeft},
      {SDLK_RIGHT, KMOD_CTRL, Key::CtrlRight},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeOf(*BiosKeyForSdlKey(c.key, c.modifiers)), c.code) << "SDL key " << c.key;
  }
}

// The scan code names the key and not the character, so both characters of a key share it: '/' and
// '?' give 0x35, '1' and '!' give 0x02.
TEST(TextInputTest, AsciiArrivesWithTheScanCodeOfItsKey) {
  const struct {
    char character;
    uint8_t scan;
  } cases[] = {
      {'1', 0x02}, {'0', 0x0B}, {'=', 0x0D},  {'q', 0x10}, {'Q', 0x10}, {']', 0x1B}, {'a', 0x1E},
      {'L', 0x26}, {'`', 0x29}, {'\\', 0x2B}, {'z', 0x2C}, {'m', 0x32}, {'/', 0x35}, {'?', 0x35},
      {'!', 0x02}, {'@', 0x03}, {'+', 0x0D},  {'"', 0x28}, {' ', 0x39},
  };
  for (const auto& c : cases) {
    std::vector<BiosKey> keys = TextKeystrokes(std::string(1, c.character));
    ASSERT_EQ(keys.size(), 1u) << c.character;
    EXPECT_EQ(keys[0].character, static_cast<uint8_t>(c.character));
    EXPECT_EQ(keys[0].scan, c.scan) << c.character;
  }
}

// A Chinese character becomes two keystrokes, high byte first, each with scan code 0; the 'A'
// between them keeps its own 0x1E. Four characters thus make 2 + 2 + 1 + 2 = 7 keystrokes.
TEST(TextInputTest, ChineseArrivesAsTheInputMethodsTwoBytes) {
  std::vector<BiosKey> keys = TextKeystrokes(Utf8(u8"合同A【"));
  const std::vector<std::pair<uint8_t, uint8_t>> expected = {
      {0xBA, 0}, {0xCF, 0}, {0xCD, 0}, {0xAC, 0}, {'A', 0x1E}, {0xA1, 0}, {0xBE, 0}};
  ASSERT_EQ(keys.size(), expected.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].character, expected[i].first) << i;
    EXPECT_EQ(keys[i].scan, expected[i].second) << i;
  }
}

TEST(TextInputTest, WhatHasNoKeystrokeIsDropped) {
  const struct {
    std::string text;
    std::string kept;  // the characters that still arrive
    // Holds the original UTF-8 bytes, not a converted form. After the lone lead byte 0xC4 only
    // that byte is dropped and the x survives; a sequence cut short at the end of the text is
    // dropped whole.
    std::string dropped;
  } cases[] = {
      // 😀 has no GB2312 code; 丟 (traditional) only a GBK one.
      {Utf8(u8"a😀b"), "ab", Utf8(u8"😀")},
      {Utf8(u8"丟x"), "x", Utf8(u8"丟")},
      {"a\x01"
       "b",
       "ab", "\x01"},
      {"\xC4x", "x", "\xC4"},
      {"\xE5\xB9", "", "\xE5\xB9"},
  };
  for (const auto& c : cases) {
    std::string dropped;
    std::vector<BiosKey> keys = TextKeystrokes(c.text, &dropped);
    std::string kept;
    for (BiosKey key : keys) kept += static_cast<char>(key.character);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(dropped, c.dropped);
  }
}

}  // namespace
}  // namespace qh::test
