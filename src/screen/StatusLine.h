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
// The prompt panel: the text in lines of at most 16 bytes from (8, 146),
// 18 pixels apart, never cutting a Chinese character; the panel's other
// lines are blanked.
void ShowPromptText(const char* text);
// Blanks every line of the prompt panel.
void ClearPromptText();

}  // namespace qh
