// The reference browsers: the records of one of the suite's shared tables
// (business cards, the manager's diary, exchange rates) shown read-only in
// the line grid. Ins, Del and Space beep; Tab keeps the browser open; Esc
// closes it.
#pragma once
#include <cstdint>

#include "forms/LineGrid.h"

namespace qh {

class ReferenceBrowser : public LineGrid {
 public:
  // Builds the grid and opens the form on the slot's table without a frame
  // (its window is never shown while browsing), then shows the grid. A
  // missing table fails the form: nothing is shown and the run ends at once.
  ReferenceBrowser(uint16_t slot, uint8_t mode);
  // Clears the work area to colour 7, then closes the form.
  ~ReferenceBrowser() override;

  // The grid's key loop, entered again after every Tab, until Esc or a
  // failure.
  void BrowserRun();

  uint16_t slot;
  uint8_t mode;
};

// The menu actions of the three browsers: build the browser on the slot in
// browse mode, run it, destroy it (140 when it cannot be had).
void RunReferenceBrowser(uint16_t slot);

}  // namespace qh
