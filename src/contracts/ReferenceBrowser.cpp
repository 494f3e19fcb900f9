#include "contracts/ReferenceBrowser.h"

#include <memory>
#include <new>

#include "screen/MessageBox.h"
#include "screen/Surface.h"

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
  FillRect(144, 50, 496, 370, 7);
}

void ReferenceBrowser::BrowserRun() {
  while (!failed && GridEdit(mode) == 1) {
  }
}

void RunReferenceBrowser(uint16_t slot) {
  std::unique_ptr<ReferenceBrowser> browser(new (std::nothrow) ReferenceBrowser(slot, kBrowseMode));
  if (browser == nullptr) {
    ShowError(140);
    return;
  }
  browser->BrowserRun();
}

}  // namespace qh
