#include "maintenance/MaintenanceBoxes.h"

#include "screen/KeyWait.h"
#include "screen/Window.h"

namespace qh {

namespace {

constexpr ScreenWindow kCompletionBox{0x83, 0, 150, 196, 300, 100, 4, nullptr};
constexpr uint8_t kCompletionColour = 14;

}  // namespace

void ShowCompletionBox(const char* text) {
  ScreenWindow box = kCompletionBox;
  WindowShow(&box);
  WindowText(&box, 30, 30, text, kCompletionColour);
  WindowText(&box, 90, 60, "请按任一键返回!", kCompletionColour);
  ReadKey();
  WindowHide(&box);
}

}  // namespace qh
