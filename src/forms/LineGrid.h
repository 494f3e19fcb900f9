// The line-item grid: the records of the form's table as rows and its
// fields as columns, scrolling both ways, with records added, changed and
// deleted through the record form, which opens in its own window below the
// grid for one record at a time. Mode 0 edits, mode 1 only browses, mode 2
// registers completed quantities (Space).
#pragma once
#include <cstdint>

#include "forms/RecordForm.h"
#include "platform/Types.h"

namespace qh {

class LineGrid : public RecordForm {
 public:
  LineGrid() = default;
  ~LineGrid() override = default;

  // Draws the grid box, lays out the columns, counts the records and draws
  // every row.
  void GridShow();
  // The key loop: 1 when the user pressed Tab, 0 on Esc or after a failure.
  uint8_t GridEdit(uint8_t mode);
  // Headings (when headerDirty), then rows from firstRow to the last.
  void GridDrawRows(uint32_t firstRow);
  void GridDrawRow(uint32_t row);
  void GridAddLine();
  void GridChangeLine();
  void GridDeleteLine();
  // 1 when a completed quantity was entered (the caller stores the line).
  uint8_t GridRegister();
  void GridLayout();

  uint32_t topRecord = 0;
  uint32_t gridCursor = 0;
  uint32_t lineCount = 0;
  uint16_t firstColumn = 0;
  uint16_t shownColumns = 0;
  uint16_t columnX[50] = {};
  // Set by the owner (the contract screen: 144, 126, 488 and 5).
  uint16_t gridLeft = 0, gridTop = 0, gridWidth = 0, gridRows = 0;
  uint16_t usedWidth = 0;
  uint8_t headerDirty = 0;

 protected:
  void DrawCursorBar();  // exclusive-or: drawing it twice removes it
  void DrawHeadings();

 private:
  // One key of GridEdit's loop, with the cursor bar already removed.
  void GridKey(uint8_t mode, KeyCode key);
  void MoveUp();
  void MoveDown();
  void PageUp();
  void PageDown();
  void ScrollLeft();
  void ScrollRight();
  void SpaceAction(uint8_t mode);
};

// 1 for y or Y, 0 for n, N or Esc; other keys are ignored.
uint8_t AskDeleteLine();

}  // namespace qh
