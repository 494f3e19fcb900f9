#include "screen/StatusLine.h"

#include <cstring>
#include <string>

#include "screen/Text.h"

namespace qh {
namespace {

constexpr uint8_t kPanelBg = 7;
constexpr uint8_t kMarkColour = 12;
constexpr uint8_t kNameColour = 9;
constexpr uint16_t kBarNameCells = 14;
constexpr uint16_t kLeafNameCells = 12;
constexpr uint16_t kPromptCells = 16;
constexpr char kBlanks16[] = "                ";

// A menu item's text without its leading digit and point.
const char* ItemName(const char* item) {
  if (item == nullptr) return kBlanks16;
  for (int i = 0; i < 2 && *item != '\0'; ++i) ++item;
  return item;
}

void DrawMarks() {
  DrawTextOpaque(8, 80, "★", kMarkColour, kPanelBg);
  DrawTextOpaque(24, 96, "●", kMarkColour, kPanelBg);
}

}  // namespace

void ShowHelpLine(const char* text) {
  std::string line = " F1帮助 F2计算器 ‖";
  if (text != nullptr) line += text;
  DrawTextField(8, 426, line.c_str(), 1, 7, 70);
}

void ShowMenuStatus(const char* barItem, const char* leafItem) {
  DrawMarks();
  DrawTextField(24, 80, ItemName(barItem), kNameColour, kPanelBg, kBarNameCells);
  DrawTextField(40, 96, ItemName(leafItem), kNameColour, kPanelBg, kLeafNameCells);
}

void ClearMenuStatus() {
  DrawMarks();
  DrawTextField(24, 80, "", kNameColour, kPanelBg, kBarNameCells);
  DrawTextField(40, 96, "", kNameColour, kPanelBg, kLeafNameCells);
}

void ShowPromptText(const char* text) {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  for (size_t i = 0; i <= length / kPromptCells; ++i) {
    // Each piece is its own 16-byte text, as if copied out of the whole.
    char piece[kPromptCells + 1] = {};
    std::strncpy(piece, text + i * kPromptCells, kPromptCells);
    DrawTextField(8, static_cast<uint16_t>(146 + 18 * i), piece, 9, 7, kPromptCells);
  }
}

void ClearPromptText() {
  static const std::string blanks(224, ' ');
  ShowPromptText(blanks.c_str());
}

}  // namespace qh
