/*
 * Translates an SDL key press with its modifiers into a BIOS keystroke, a character and a scan
 * code. Letters are worked out directly and count only with Ctrl; other keys are looked up in a
 * table with plain, Shift and Ctrl columns. No value means the press has no keystroke here, as
 * with a plain letter or a keypad digit under NumLock.
 */
#include "platform/SdlKeys.h"

#include "platform/Keystrokes.h"

namespace qh {
namespace {

// One key of the table: its keystroke alone, with Shift and with Ctrl.
// A modified keystroke of {0, 0} means the same as the key alone.
struct KeyEntry {
  SDL_Keycode key;
  BiosKey plain;
  BiosKey shifted;
  BiosKey withCtrl;
  bool keypad;  // a keypad key that types a digit or point under NumLock
};

// A key without a character: the BIOS gives character 0 and tells such keys apart by scan code.
constexpr BiosKey Ext(uint8_t scan) {
  return {0, scan};
}
constexpr BiosKey Same{0, 0};

// Each row reads plain, Shift, Ctrl: F1 gives scan 0x3B, 0x54 or 0x5E. The first row with a
// matching key decides.
constexpr KeyEntry kKeyTable[] = {
    {SDLK_ESCAPE, {27, 0x01}, Same, Same, false},
    {SDLK_BACKSPACE, {8, 0x0E}, Same, {127, 0x0E}, false},
    {SDLK_TAB, {9, 0x0F}, Ext(0x0F), Ext(0x94), false},
    {SDLK_RETURN, {13, 0x1C}, Same, {10, 0x1C}, false},
    {SDLK_KP_ENTER, {13, 0x1C}, Same, {10, 0x1C}, false},
    {SDLK_F1, Ext(0x3B), Ext(0x54), Ext(0x5E), false},
    {SDLK_F2, Ext(0x3C), Ext(0x55), Ext(0x5F), false},
    {SDLK_F3, Ext(0x3D), Ext(0x56), Ext(0x60), false},
    {SDLK_F4, Ext(0x3E), Ext(0x57), Ext(0x61), false},
    {SDLK_F5, Ext(0x3F), Ext(0x58), Ext(0x62), false},
    {SDLK_F6, Ext(0x40), Ext(0x59), Ext(0x63), false},
    {SDLK_F7, Ext(0x41), Ext(0x5A), Ext(0x64), false},
    {SDLK_F8, Ext(0x42), Ext(0x5B), Ext(0x65), false},
    {SDLK_F9, Ext(0x43), Ext(0x5C), Ext(0x66), false},
    {SDLK_F10, Ext(0x44), Ext(0x5D), Ext(0x67), false},
    {SDLK_F11, Ext(0x85), Ext(0x87), Ext(0x89), false},
    {SDLK_F12, Ext(0x86), Ext(0x88), Ext(0x8A), false},
    {SDLK_HOME, Ext(0x47), Same, Ext(0x77), false},
    {SDLK_UP, Ext(0x48), Same, Ext(0x8D), false},
    {SDLK_PAGEUP, Ext(0x49), Same, Ext(0x84), false},
    {SDLK_LEFT, Ext(0x4B), Same, Ext(0x73), false},
    {SDLK_RIGHT, Ext(0x4D), Same, Ext(0x74), false},
    {SDLK_END, Ext(0x4F), Same, Ext(0x75), false},
    {SDLK_DOWN, Ext(0x50), Same, Ext(0x91), false},
    {SDLK_PAGEDOWN, Ext(0x51), Same, Ext(0x76), false},
    {SDLK_INSERT, Ext(0x52), Same, Ext(0x92), false},
    {SDLK_DELETE, Ext(0x53), Same, Ext(0x93), false},
    {SDLK_KP_7, Ext(0x47), Same, Ext(0x77), true},
    {SDLK_KP_8, Ext(0x48), Same, Ext(0x8D), true},
    {SDLK_KP_9, Ext(0x49), Same, Ext(0x84), true},
    {SDLK_KP_4, Ext(0x4B), Same, Ext(0x73), true},
    {SDLK_KP_5, Ext(0x4C), Same, Ext(0x8F), true},
    {SDLK_KP_6, Ext(0x4D), Same, Ext(0x74), true},
    {SDLK_KP_1, Ext(0x4F), Same, Ext(0x75), true},
    {SDLK_KP_2, Ext(0x50), Same, Ext(0x91), true},
    {SDLK_KP_3, Ext(0x51), Same, Ext(0x76), true},
    {SDLK_KP_0, Ext(0x52), Same, Ext(0x92), true},
    {SDLK_KP_PERIOD, Ext(0x53), Same, Ext(0x93), true},
};

bool IsSame(BiosKey k) {
  return k.character == 0 && k.scan == 0;
}

}  // namespace

std::optional<BiosKey> BiosKeyForSdlKey(SDL_Keycode key, uint16_t modifiers) {
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  if (key >= SDLK_a && key <= SDLK_z) {
    if (!ctrl) return std::nullopt;
    auto letter = static_cast<char>('a' + (key - SDLK_a));
    // Ctrl with a letter gives its place in the alphabet: Ctrl+C is 3. Shift makes no difference.
    return BiosKey{static_cast<uint8_t>(letter - 'a' + 1), ScanCodeOfAscii(letter)};
  }
  for (const KeyEntry& entry : kKeyTable) {
    if (entry.key != key) continue;
    // Tested before the modifiers, so under NumLock these keys give nothing even with Ctrl held.
    if (entry.keypad && (modifiers & KMOD_NUM) != 0) return std::nullopt;
    if (ctrl && !IsSame(entry.withCtrl)) return entry.withCtrl;
    // Ctrl outranks Shift: Ctrl+Shift+F1 gives the Ctrl keystroke, and Ctrl+Shift+Escape, whose
    // Ctrl column is Same, gives the plain one.
    if (shift && !ctrl && !IsSame(entry.shifted)) return entry.shifted;
    return entry.plain;
  }
  return std::nullopt;
}

}  // namespace qh
