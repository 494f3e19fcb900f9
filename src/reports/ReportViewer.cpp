/*
 * Shows a report file in a window and lets the user move through it until Esc. BrowseReportFile
 * builds the window, canvas, reader and viewer, has Prepare index the file and place the cursor,
 * and then passes the keys to HandleKey. A move saves the old position in the prev fields, and
 * DrawPage compares old and new to decide how much to repaint. Lines are counted from 0 through
 * the whole file, borders and headings included, and CurrentRow turns the cursor's line into a
 * data row number.
 */
#include "reports/ReportViewer.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/Gb2312.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/StatusLine.h"
#include "screen/SystemErrors.h"

namespace qh {
namespace {

constexpr size_t kLineBytes = 60;
constexpr size_t kColumnStep = 40;
constexpr int16_t kLastColumn = 17;
constexpr size_t kLongestTitle = 36;

// Cuts the text to whole characters within `limit` bytes.
std::string FitLine(const std::string& text, size_t limit) {
  return text.substr(0, Gb2312PrefixLength(text.data(), text.size(), limit));
}

}  // namespace

void ViewerCanvas::DrawTitle(const char* text) {
  WindowTextOpaque(window, 0, 0, text, 0, 7);
}

ReportViewer::ReportViewer(ViewerCanvas* canvas, ReportFileReader* reader)
    : canvas(canvas), reader(reader) {}

ErrorCode ReportViewer::Prepare() {
  if (ErrorCode code = reader->IndexFile(); code != 0) return code;
  lastLine = static_cast<int32_t>(reader->LineCount()) - 2;
  // Each full file page before the line takes PageChrome lines off the count, and the first page
  // top takes headerLines - 1: for lastLine 28 and 3 header lines, 28 - 1 * 4 - 2 = 22 rows.
  rowTotal = lastLine - (lastLine / kViewerPageLines) * PageChrome() - (headerLines - 1);
  if (rowTotal < 0) rowTotal = 0;
  reader->blockIndex = 0;
  if (ErrorCode code = reader->LoadBlock(); code != 0) return code;
  top = 0;
  cur = headerLines;
  return 0;
}

ErrorCode ReportViewer::SetTitle(const char* text) {
  if (std::strlen(text) > kLongestTitle) return SystemError::HeadingTooLong;
  canvas->DrawTitle((std::string("    ") + text).c_str());
  return 0;
}

int32_t ReportViewer::CurrentRow() const {
  if (rowTotal == 0) return 0;
  return cur - (headerLines - 1) - (cur / kViewerPageLines) * PageChrome();
}

void ReportViewer::DrawCounter() {
  std::string counter =
      "总计: " + std::to_string(CurrentRow()) + "／" + std::to_string(rowTotal) + "  ";
  WindowTextOpaque(canvas->window, 344, 0, FitLine(counter, 16).c_str(), 0, 7);
}

void ReportViewer::DrawLine(int32_t screenLine, int32_t fileLine) {
  std::string line;
  reader->ReadLine(reader->lineStart[static_cast<size_t>(fileLine)], line);
  const size_t from = static_cast<size_t>(column) * kColumnStep;
  std::string text = from < line.size() ? line.substr(from) : std::string();
  const bool highlighted = fileLine == cur;
  // The pointer glyph A6BC marks the cursor line.
  std::string marker = highlighted ? "\xA6\xBC " : "   ";
  // A step that starts inside a Chinese character shows from the next one.
  size_t high = 0;
  while (high < text.size() && IsGb2312HighByte(text[high])) ++high;
  // A GB2312 character has two high bytes, so an odd run at the start begins with a second half.
  // It is dropped and a blank added to the marker, which keeps the rest in its columns.
  if (high % 2 == 1) {
    text.erase(0, 1);
    marker += ' ';
  }
  if (text.size() < kLineBytes) text.resize(kLineBytes, ' ');
  const std::string shown = FitLine(marker + text, kLineBytes);
  const int16_t y = static_cast<int16_t>(16 * screenLine);
  if (highlighted) {
    WindowTextOpaque(canvas->window, 0, y, shown.c_str(), 14, 2);
  } else {
    WindowTextOpaque(canvas->window, 0, y, shown.c_str(), 0, 7);
  }
}

void ReportViewer::DrawBlankLine(int32_t screenLine) {
  WindowTextOpaque(canvas->window, 0, static_cast<int16_t>(16 * screenLine),
                   std::string(kLineBytes, ' ').c_str(), 0, 7);
}

void ReportViewer::DrawPage() {
  DrawCounter();
  // With page and column unchanged, only the old and the new cursor line need painting. prevTop
  // starts at -1, so the first call draws everything.
  const bool onlyCursor = prevTop == top && prevColumn == column;
  int32_t screenLine = 1;
  for (int32_t i = top; screenLine <= kViewerPageLines && i <= lastLine + 1; ++i, ++screenLine) {
    if (!onlyCursor || i == cur || i == prevCur) DrawLine(screenLine, i);
  }
  if (!onlyCursor) {
    for (; screenLine <= kViewerPageLines; ++screenLine) DrawBlankLine(screenLine);
  }
}

void ReportViewer::SaveMove() {
  prevCur = cur;
  prevTop = top;
  prevColumn = column;
}

void ReportViewer::HandleKey(KeyCode key) {
  const int32_t first = headerLines;
  switch (key) {
    case Key::Home:
      if (cur == first) Beep();
      SaveMove();
      top = 0;
      cur = first;
      break;
    case Key::Up:
      if (cur == first) Beep();
      SaveMove();
      if (--cur < first) {
        cur = first;
        return;
      }
      // Moving up from the first row of a page skips the lines between the rows: with 3 header
      // lines, cur 22 becomes 21, top goes from 19 to 0 and cur to 21 - 4 = 17, the last row of
      // the page before.
      if (cur < top + first && top >= kViewerPageLines) {
        top -= kViewerPageLines;
        cur -= first + 1;
      } else if (cur < top) {
        top = 0;
      }
      break;
    case Key::PgUp:
      if (cur == first) Beep();
      SaveMove();
      if (top <= 20) {
        top = 0;
        cur = cur - 20 > first ? cur - 19 : first;
      } else {
        top -= kViewerPageLines;
        cur -= kViewerPageLines;
      }
      break;
    case Key::Left:
      if (column <= 0) {
        Beep();
        return;
      }
      prevColumn = column--;
      prevTop = top;
      break;
    case Key::Right:
      if (column > kLastColumn - 1 || column >= reader->maxColumn) {
        Beep();
        return;
      }
      prevColumn = column++;
      prevTop = top;
      break;
    case Key::End:
      if (cur == lastLine) Beep();
      SaveMove();
      while (lastLine >= top + 20) {
        top += kViewerPageLines;
        cur = cur + 20 >= lastLine ? lastLine : cur + kViewerPageLines;
      }
      cur = lastLine;
      break;
    case Key::Down:
      if (cur == lastLine) Beep();
      SaveMove();
      if (++cur > lastLine) {
        cur = lastLine;
        return;
      }
      // The step down over a page end mirrors Up: from cur 17 the count reaches 18, top becomes 19
      // and cur 18 + 4 = 22, the first row of the next page.
      if (cur >= top + 18 && top <= lastLine - 20) {
        top += kViewerPageLines;
        cur += first + 1;
      } else if (cur >= top + 20) {
        top = lastLine - 10;
      }
      break;
    case Key::PgDn:
      if (cur == lastLine) Beep();
      SaveMove();
      if (lastLine < top + 20) {
        cur = lastLine;
      } else {
        top += kViewerPageLines;
        cur = cur + 20 >= lastLine ? lastLine : cur + kViewerPageLines;
      }
      break;
    default:
      Beep();
      return;
  }
  DrawPage();
}

uint8_t BrowseReportFile(const char* fileName, const char* title, uint8_t headerLines) {
  ScreenWindow* window =
      WindowCreate(144, 50, 496, 370, 7, WindowStyle::Raised | WindowStyle::NoSave);
  std::unique_ptr<ViewerCanvas> canvas;
  std::unique_ptr<ReportFileReader> reader;
  std::unique_ptr<ReportViewer> viewer;
  if (window != nullptr) canvas.reset(new (std::nothrow) ViewerCanvas(window));
  if (canvas) reader.reset(new (std::nothrow) ReportFileReader(fileName));
  if (reader) viewer.reset(new (std::nothrow) ReportViewer(canvas.get(), reader.get()));
  uint8_t result = 1;
  // Each object is made only when the one before it was, so a null viewer stands for a failure of
  // any of them.
  if (!viewer) {
    ShowError(SystemError::OutOfMemory);
  } else if (ShowError(reader->Open()) == 0) {
    WindowShow(window);
    // Must be set before Prepare, which uses it for the cursor and the row count.
    viewer->headerLines = headerLines;
    if (ShowError(viewer->Prepare()) == 0 && ShowError(viewer->SetTitle(title)) == 0) {
      ShowHelpLine("↑、↓、→、←键移动，PgUp，PgDn键上下翻页，Home键到头，End 键到尾，Esc 键退出");
      viewer->DrawPage();
      for (KeyCode key = ReadKeyWithHelp(2); key != Key::Esc; key = ReadKeyWithHelp(2)) {
        viewer->HandleKey(key);
      }
      result = 0;
    }
    if (ShowError(reader->Close()) != 0) result = 1;
  }
  // The viewer holds plain pointers to the reader and the canvas, and the canvas one to the
  // window, so they go in this order.
  viewer.reset();
  reader.reset();
  canvas.reset();
  WindowDestroy(window);
  return result;
}

}  // namespace qh
