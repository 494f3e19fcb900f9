#include "screen/StatusLine.h"

#include <cstring>
#include <string>

#include "platform/Gb2312.h"
#include "screen/Text.h"

namespace qh {
namespace {

constexpr uint8_t kPanelBg = 7;
constexpr uint8_t kMarkColour = 12;
constexpr uint8_t kNameColour = 9;
constexpr uint16_t kBarNameCells = 14;
constexpr uint16_t kLeafNameCells = 12;
constexpr uint16_t kPromptCells = 16;
constexpr uint16_t kPromptLines = 15;  // y 146 to 398, the panel's inside
constexpr char kBlanks16[] = "                ";

// Copies the next line of a prompt (at most 16 bytes) into `piece` and
// returns where the following line starts. A Chinese character that would
// straddle the line's end starts the next line instead.
const char* CutPromptPiece(const char* text, char* piece) {
  const size_t n = Gb2312PrefixLength(text, std::strlen(text), kPromptCells);
  std::memcpy(piece, text, n);
  piece[n] = '\0';
  return text + n;
}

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
  // Every line of the panel is written, the ones after the text blank, so
  // that nothing of a longer earlier prompt stays standing.
  for (uint16_t line = 0; line < kPromptLines; ++line) {
    char piece[kPromptCells + 1] = {};
    text = CutPromptPiece(text, piece);
    DrawTextField(8, static_cast<uint16_t>(146 + 18 * line), piece, 9, 7, kPromptCells);
  }
}

void ClearPromptText() {
  ShowPromptText("");
}

}  // namespace qh
