// The help window that F1 opens: the lines of one topic of SWHELP.DOC (in
// the current directory), ten rows at a time, scrolled until Esc.
#pragma once
#include <cstdint>
#include <vector>

#include "screen/Window.h"

namespace qh {

constexpr uint16_t kHelpTopicCount = 26;

// Where topic t + 1 lies in SWHELP.DOC.
struct HelpTopicEntry {
  uint16_t skip;
  uint16_t lines;
};
extern const HelpTopicEntry kHelpTopics[kHelpTopicCount];

constexpr char kHelpFileName[] = "SWHELP.DOC";

// One line of the topic: its number from 0 and up to 89 bytes of text.
struct HelpLine {
  uint16_t number = 0;
  char text[90] = {};
};

struct HelpWindow {
  ScreenWindow window;
  uint16_t firstLine = 0;
  uint16_t lineCount = 0;
  uint16_t columns = 40;
  uint16_t visibleRows = 10;
  uint8_t failed = 0;
  uint8_t cursorRow = 0, cursorColumn = 0, cursorStart = 0;
  std::vector<HelpLine> lines;
};

// Reads the topic and shows the window; failed is set (and no window shown)
// when the file cannot be read or the topic does not exist.
HelpWindow* HelpWindowCreate(uint16_t topic);
// Scrolls until Esc; at once when failed.
void HelpWindowRun(HelpWindow* help);
// Hides the window and puts the cursor back.
void HelpWindowDestroy(HelpWindow* help);

}  // namespace qh
