/*
 * Shows two lines of text in a small box and holds it until a key is pressed; both public
 * functions differ only in the second line and its column.
 */
#include "maintenance/MaintenanceBoxes.h"

#include <cstdint>

#include "screen/KeyWait.h"
#include "screen/ShownWindow.h"
#include "screen/Window.h"

namespace qh {

namespace {

constexpr ScreenWindow kMaintenanceBox{WindowStyle::BevelShadow, 0, 150, 196, 300, 100, 4, nullptr};
constexpr uint8_t kBoxTextColour = 14;

void ShowBox(const char* text, const char* second, int16_t secondX) {
  ScreenWindow box = kMaintenanceBox;
  // Keeps the box on the screen until ShowBox returns, which is after the key.
  const ShownWindow shown(&box);
  WindowText(&box, 30, 30, text, kBoxTextColour);
  WindowText(&box, secondX, 60, second, kBoxTextColour);
  ReadKey();
}

}  // namespace

void ShowCompletionBox(const char* text) {
  ShowBox(text, "请按任一键返回!", 90);
}

void ShowNoticeBox(const char* text, const char* second) {
  ShowBox(text, second, 30);
}

}  // namespace qh
