// Change warnings: this subsystem's record of CHANFLAG, the warning boxes of
// a watch list and the clearing of the flags.
#include "startup/ChangeWarnings.h"

#include <cstring>
#include <new>

#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/ShownWindow.h"
#include "screen/Window.h"
#include "store/TableCatalog.h"

namespace qh {

namespace {

constexpr uint16_t kSubsystemField = 1, kFlagsField = 2;
constexpr uint8_t kListEnd = 255;
constexpr int kClearedFlags = 34;

// The warning and question boxes: the system's dialog box for texts in
// white and yellow, over the work area.
constexpr ScreenWindow kBoxDescription = kDialogBox;

const char* TitleOf(unsigned slot) {
  return slot < kTitledSlots ? TableTitles[slot] : "";
}

// One warning: the changed table's title over the leading blanks of the
// first line, the own table's title in the gap of the second.
void ShowWarning(unsigned changedSlot, unsigned ownSlot) {
  ScreenWindow box = kBoxDescription;
  ShownWindow shown(&box);
  WindowText(&box, 50, 20, "          的值已经被修改过", 15);
  WindowText(&box, 50, 20, TitleOf(changedSlot), 14);
  WindowText(&box, 50, 48, "请修改             的信息!", 15);
  WindowText(&box, 106, 48, TitleOf(ownSlot), 14);
  ReadKey();
}

// y or Y: yes; n, N or Esc: no; every other key is ignored.
bool AskClearWarnings() {
  ScreenWindow box = kBoxDescription;
  ShownWindow shown(&box);
  WindowText(&box, 30, 40, "是否删除警告信息[y/n] ? ", 15);
  bool yes = false;
  for (;;) {
    KeyCode key = ReadKey();
    if (key == 'y' || key == 'Y') {
      yes = true;
      break;
    }
    if (key == 'n' || key == 'N' || key == Key::Esc) break;
  }
  return yes;
}

}  // namespace

ChangeWarnings* ChangeWarningsCreate(int16_t subsystem) {
  auto* warnings = new (std::nothrow) ChangeWarnings;
  if (warnings == nullptr) {
    ShowError(SystemError::OutOfMemory);
    return nullptr;
  }
  TableWithBuffer& changeFlags = warnings->changeFlags;
  if (warnings->CheckEngine(changeFlags.Open(TableCatalog[CatalogSlot::ChangeFlags])) != 0) {
    return warnings;
  }
  const TableHandle table = changeFlags.Table();
  const RecordHandle buffer = changeFlags.Buffer();
  if (warnings->CheckEngine(FieldPutShort(buffer, kSubsystemField, subsystem)) != 0 ||
      warnings->CheckEngine(FieldSearch(table, buffer, kSubsystemField, 0)) != 0 ||
      warnings->CheckEngine(RecordGet(table, buffer)) != 0) {
    return warnings;
  }
  warnings->CheckEngine(FieldGetText(buffer, kFlagsField, sizeof warnings->flags, warnings->flags));
  warnings->flags[sizeof warnings->flags - 1] = '\0';
  return warnings;
}

void CheckWatchList(ChangeWarnings* warnings, const uint8_t* list) {
  if (warnings == nullptr || warnings->failed) return;
  warnings->ownTable = list[0];
  bool warned = false;
  for (const uint8_t* slot = list + 1; *slot != kListEnd; ++slot) {
    if (*slot < sizeof warnings->flags && warnings->flags[*slot] == '1') {
      ShowWarning(*slot, warnings->ownTable);
      warned = true;
    }
  }
  if (!warned || !AskClearWarnings()) return;

  // Every flag of this subsystem is cleared, not only the watched ones.
  std::memset(warnings->flags, 0, sizeof warnings->flags);
  std::memset(warnings->flags, '0', kClearedFlags);
  const TableWithBuffer& changeFlags = warnings->changeFlags;
  if (warnings->CheckEngine(FieldPutText(changeFlags.Buffer(), kFlagsField, warnings->flags)) != 0)
    return;
  warnings->CheckEngine(RecordUpdate(changeFlags.Table(), changeFlags.Buffer()));
}

void ChangeWarningsDestroy(ChangeWarnings* warnings) {
  if (warnings == nullptr) return;
  warnings->CheckEngine(warnings->changeFlags.Close());
  delete warnings;
}

}  // namespace qh
