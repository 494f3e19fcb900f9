/*
 * Reads one help topic into memory, shows it in a framed window and scrolls it by keys.
 * HelpWindowCreate saves the cursor, loads the lines and draws the first page; HelpWindowRun then
 * moves firstLine and redraws; HelpWindowDestroy undoes the window and the cursor. Call them in
 * that order, the last one even when failed is set, because the cursor is off by then.
 */
#include "shell/HelpWindow.h"

#include <cstring>
#include <new>

#include "platform/DosTextFile.h"
#include "platform/Types.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/Surface.h"
#include "screen/Text.h"

namespace qh {

// Topic 3 is entry 2, {11, 2}: eleven pieces are skipped and two kept. Adding or removing a line
// in the help file shifts the skip of every later topic.
const HelpTopicEntry kHelpTopics[kHelpTopicCount] = {
    {0, 4},   {5, 5},   {11, 2},  {14, 52}, {67, 4},  {72, 4},  {77, 3},  {81, 5},  {87, 1},
    {89, 1},  {91, 7},  {99, 3},  {103, 4}, {108, 4}, {113, 4}, {118, 3}, {122, 6}, {129, 6},
    {136, 4}, {141, 5}, {147, 9}, {157, 9}, {167, 9}, {173, 5}, {179, 5}, {185, 3}};

namespace {

constexpr ScreenWindow kHelpWindow{WindowStyle::BevelShadow, 0, 8, 180, 352, 220, 3, nullptr};
constexpr char kHelpTitle[] = "帮助信息窗口  【Esc 键退出】";
constexpr uint8_t kTitleColour = 14;
constexpr uint8_t kRowFg = 10, kRowBg = 3;
constexpr char kBlankRow[] = "                                        ";

// Reads the topic's lines the way the text file is read line by line: at
// most 89 bytes at a time, each piece cut at its line feed.
bool ReadTopic(HelpWindow* help, const HelpTopicEntry& entry) {
  DosTextReader text(kHelpFileName);
  if (!text.IsOpen()) return false;
  char buffer[sizeof(HelpLine::text)];
  bool more = true;
  for (uint16_t i = 0; i < entry.skip && more; ++i) more = text.ReadPiece(buffer, sizeof buffer);
  // A file that ends early just gives fewer lines, even none, and still counts as read.
  for (uint16_t i = 0; i < entry.lines && more; ++i) {
    if (!text.ReadPiece(buffer, sizeof buffer)) break;
    HelpLine line;
    line.number = i;
    std::memcpy(line.text, buffer, sizeof line.text);
    // Without a line feed, strcspn gives the length, and the terminator is written over itself.
    line.text[std::strcspn(line.text, "\n")] = '\0';
    help->lines.push_back(line);
  }
  // A file that cannot be read (a directory of that name, a failing disk)
  // counts as missing.
  const bool readable = !text.Failed();
  if (!readable) help->lines.clear();
  help->lineCount = static_cast<uint16_t>(help->lines.size());
  return readable;
}

void DrawRows(HelpWindow* help) {
  for (uint16_t i = 0; i < help->visibleRows; ++i) {
    const unsigned number = help->firstLine + i;
    // Rows past the last line are drawn blank to wipe what the previous page left there.
    const char* text = number < help->lines.size() ? help->lines[number].text : kBlankRow;
    WindowTextField(&help->window, 16, static_cast<int16_t>(18 * i + 26), text, kRowFg, kRowBg,
                    help->columns);
  }
}

}  // namespace

HelpWindow* HelpWindowCreate(uint16_t topic) {
  auto* help = new (std::nothrow) HelpWindow;
  if (help == nullptr) return nullptr;
  help->window = kHelpWindow;
  // Saved before anything can fail, so that HelpWindowDestroy has a cursor to put back in the
  // failed case too.
  CursorGet(help->cursorRow, help->cursorColumn, help->cursorStart);
  CursorOff();
  if (topic == 0 || topic > kHelpTopicCount || !ReadTopic(help, kHelpTopics[topic - 1])) {
    help->failed = 1;
    return help;
  }
  WindowShow(&help->window);
  // Draws the divider between title and rows in screen coordinates, fitted to the frame's rings:
  // 346 wide from x 11 at k = 0, 352 from x 8 at k = 3. Moving kHelpWindow means changing these
  // numbers too.
  for (uint16_t k = 0; k < 4; ++k) {
    DrawDitherHLine(static_cast<uint16_t>(11 - k), static_cast<uint16_t>(210 - k),
                    static_cast<uint16_t>(346 + 2 * k), 3, static_cast<uint8_t>(k));
  }
  WindowText(&help->window, 80, 0, kHelpTitle, kTitleColour);
  help->firstLine = 0;
  DrawRows(help);
  return help;
}

void HelpWindowRun(HelpWindow* help) {
  if (help == nullptr || help->failed != 0) return;
  const uint16_t page = help->visibleRows;
  for (;;) {
    const KeyCode key = ReadBiosKeystroke();
    bool moved = true;
    switch (key) {
      case Key::Esc:
        return;
      case Key::Up:
        if (help->firstLine >= 1) {
          --help->firstLine;
        } else {
          moved = false;
        }
        break;
      case Key::PgUp:
        if (help->firstLine != 0) {
          help->firstLine = help->firstLine >= page ? help->firstLine - page : 0;
        } else {
          moved = false;
        }
        break;
      case Key::Down:
        // Down stops once the last line is visible: with 52 lines, at firstLine 42.
        if (help->firstLine + page < help->lineCount) {
          ++help->firstLine;
        } else {
          moved = false;
        }
        break;
      case Key::PgDn:
        // A page down may pass that point: from 40 it goes to 50 and shows two lines and eight
        // blank rows.
        if (help->firstLine + page < help->lineCount) {
          help->firstLine = static_cast<uint16_t>(help->firstLine + page);
        } else {
          moved = false;
        }
        break;
      default:
        moved = false;
        break;
    }
    if (moved) {
      DrawRows(help);
    } else {
      Beep();
    }
  }
}

void HelpWindowDestroy(HelpWindow* help) {
  if (help == nullptr) return;
  WindowHide(&help->window);
  CursorShapeAt(help->cursorRow, help->cursorColumn, help->cursorStart);
  delete help;
}

}  // namespace qh
