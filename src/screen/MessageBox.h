// The error box with the system's messages, the alert tune, and the yes/no
// question box.
#pragma once
#include <cstdint>

#include "platform/Types.h"
#include "screen/SystemErrors.h"
#include "screen/Window.h"

namespace qh {

// The system's red dialog box at (150, 200), 300 x 100, raised with a
// shadow, that the confirmations and small inputs of the tasks use (a copy
// is shown and hidden per use); its texts are written in colour 15.
constexpr ScreenWindow kDialogBox{WindowStyle::BevelShadow, 0, 150, 200, 300, 100, 4, nullptr};

// A yes/no question in a copy of the dialog box: the question at (dx, dy)
// in colour 15, keys read with ReadKeyWithHelp(topic) (0: no help) until
// y or Y (1) or n, N or Esc (0); other keys are ignored. The box is hidden
// again.
uint8_t AskInDialogBox(const char* question, int16_t dx, int16_t dy, uint16_t topic);
// The same in a box the caller has shown and hides (to go on in it).
uint8_t AskInShownBox(ScreenWindow* box, const char* question, int16_t dx, int16_t dy,
                      uint16_t topic);

// Shows the code and its message, sounds Beep, waits for one key; 0 does
// nothing. Returns the code.
ErrorCode ShowError(ErrorCode code);
// The message text of a code (empty for codes without one).
const char* ErrorMessage(ErrorCode code);
// The 240 ms alert tune.
void Beep();
// 1 for Y or y, 0 for N or n, 2 for Esc or Enter (take the default).
uint8_t AskYesNo(const char* question, bool defaultYes);

}  // namespace qh
