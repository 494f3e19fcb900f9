/*
 * Creates a window and shows it at once, or reports lack of memory and returns null, which callers
 * have to test for.
 */
#include "query/QueryWindow.h"

#include "screen/MessageBox.h"
#include "screen/SystemErrors.h"

namespace qh {

OwnedWindow ShowQueryWindow(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                            uint16_t colour, uint8_t style) {
  OwnedWindow window(WindowCreate(x, y, width, height, colour, style));
  if (window == nullptr) {
    ShowError(SystemError::OutOfMemory);
    return nullptr;
  }
  WindowShow(window.get());
  return window;
}

}  // namespace qh
