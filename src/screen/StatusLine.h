// The three running-information places of the main screen: the help line,
// the status panel and the prompt panel.
#pragma once

namespace qh {

// " F1帮助 F2计算器 ‖" followed by the text, 70 cells at (8, 426), 1 on 7.
void ShowHelpLine(const char* text);
// Names the running menu item (each text without its leading "n.").
// A null leaf shows 16 blanks.
void ShowMenuStatus(const char* barItem, const char* leafItem);
void ClearMenuStatus();
// The prompt panel, in pieces of 16 bytes from (8, 146), 18 pixels apart.
void ShowPromptText(const char* text);
// Blanks the prompt panel the way every task does: 224 blanks.
void ClearPromptText();

}  // namespace qh
