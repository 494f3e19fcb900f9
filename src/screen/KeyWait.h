// The system's key waits. Keystrokes are joined into one KeyCode (the two
// bytes of a Chinese character become one code). The shell installs the
// service that adds the F1 help window and the F2 calculator; without one
// installed, ReadKey and ReadKeyWithHelp return plain joined keys.
#pragma once
#include <cstdint>

#include "platform/Types.h"

namespace qh {

// One joined key straight from the keyboard, no hot keys. The display is
// presented while it waits.
KeyCode ReadBiosKeyCode();
// One keystroke straight from the keyboard, never joined with the next: an
// extended key as scan code + 128, anything else as its character byte, so
// the two bytes of a Chinese character come as two keys (the help window
// polls this way).
KeyCode ReadBiosKeystroke();

class KeyWaitService {
 public:
  virtual ~KeyWaitService() = default;
  virtual KeyCode ReadKey() = 0;
  virtual KeyCode ReadKeyWithHelp(uint16_t topic) = 0;
};
void InstallKeyWaitService(KeyWaitService* service);

// Never returns F2; F1 opens help on the topic unless topic is 0.
KeyCode ReadKey();
KeyCode ReadKeyWithHelp(uint16_t topic);

}  // namespace qh
