/*
 * Builds a browser on one table, loops in the inherited grid's key handling until it ends, and
 * clears the work area on destruction.
 */
#include "contracts/ReferenceBrowser.h"

#include <memory>

#include "screen/CreateTask.h"
#include "screen/MessageBox.h"
#include "screen/Window.h"

namespace qh {

namespace {

constexpr uint8_t kBrowseMode = 1;

}  // namespace

ReferenceBrowser::ReferenceBrowser(uint16_t tableSlot, uint8_t gridMode)
    : slot(tableSlot), mode(gridMode) {
  left = 144;
  top = 226;
  width = 488;
  height = 194;
  windowRows = 10;
  gridLeft = 148;
  gridTop = 72;
  gridWidth = 488;
  gridRows = 16;
  FormOpen(slot, true);
  GridShow();
}

ReferenceBrowser::~ReferenceBrowser() {
  ClearWorkArea();
}

void ReferenceBrowser::BrowserRun() {
  // GridEdit runs only while the form has not failed; its result 1 starts it again, any other ends
  // the run.
  while (!failed && GridEdit(mode) == 1) {
  }
}

void RunReferenceBrowser(uint16_t slot) {
  if (auto browser = CreateTask<ReferenceBrowser>(slot, kBrowseMode)) browser->BrowserRun();
}

}  // namespace qh
