// The SDL keyboard as the PC keyboard: key-down events become the BIOS
// keystrokes of the same keys through one table. Printable characters are
// not taken from key-down events but from SDL text input (see Keystrokes.h),
// so that no key arrives twice and any system input method works.
#pragma once
#include <SDL_keycode.h>

#include <cstdint>
#include <optional>

#include "platform/Types.h"

namespace qh {

// The keystroke of an SDL key-down event with the given modifier state, or
// nothing when the key types through text input or has no BIOS keystroke.
// Extended keys give character 0 and their scan code; Enter, Esc, Tab and
// Backspace their character and scan code; Ctrl with a letter the control
// character. The keypad keys move the cursor while NumLock is off; with
// NumLock on their digits come as text input.
std::optional<BiosKey> BiosKeyForSdlKey(SDL_Keycode key, uint16_t modifiers);

}  // namespace qh
