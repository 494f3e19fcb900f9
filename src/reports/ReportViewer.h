// The report viewer: a window of 19 lines of 60 bytes over a report file
// written in pages of 19 lines, paging by whole file pages, stepping
// sideways by 40 bytes, with a highlighted cursor line over the data rows
// and a row counter in the top line.
#pragma once
#include <cstdint>
#include <memory>

#include "reports/ReportFileReader.h"
#include "screen/Window.h"

namespace qh {

constexpr uint16_t kViewerPageLines = 19;

// Holds the viewer's window and draws its title line.
class ViewerCanvasBase {
 public:
  virtual ~ViewerCanvasBase() = default;
};

class ViewerCanvas : public ViewerCanvasBase {
 public:
  explicit ViewerCanvas(ScreenWindow* window) : window(window) {}
  virtual void DrawTitle(const char* text);
  ScreenWindow* window;
};

class ReportViewer {
 public:
  ReportViewer(ViewerCanvas* canvas, ReportFileReader* reader);
  virtual ~ReportViewer() = default;

  // Indexes the file and puts the cursor on the first data row; 0, or the
  // code of a failed block load.
  ErrorCode Prepare();
  // 0, or 145 for a title longer than 36 bytes.
  ErrorCode SetTitle(const char* text);
  void DrawPage();
  void HandleKey(KeyCode key);
  // The row number the counter shows for the cursor line.
  int32_t CurrentRow() const;

  ViewerCanvas* canvas;
  ReportFileReader* reader;
  uint8_t headerLines = 3;
  int32_t top = 0, prevTop = -1;
  int32_t lastLine = 0;
  int32_t cur = 0, prevCur = 0;
  int16_t column = 0, prevColumn = 0;
  int32_t rowTotal = 0;

 private:
  void DrawLine(int32_t screenLine, int32_t fileLine);
  void DrawBlankLine(int32_t screenLine);
  void DrawCounter();
  void SaveMove();
  int32_t PageChrome() const { return headerLines == 3 ? 4 : 6; }
};

// Shows the report file under its title until Esc; headerLines 3 for a
// plain report, 5 for one under supplied headings. 0, or 1 after a failure
// was shown.
uint8_t BrowseReportFile(const char* fileName, const char* title, uint8_t headerLines);

}  // namespace qh
