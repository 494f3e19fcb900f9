#include "controls/PickList.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/Gb2312.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/StatusLine.h"
#include "store/FieldText.h"
#include "store/TableCatalog.h"
#include "store/TableWithBuffer.h"

namespace qh {
namespace {

constexpr int kMaxFields = 6;
constexpr uint16_t kHelpTopic = 19;

constexpr uint16_t kWindowX = 136, kListY = 101;
constexpr uint16_t kScreenWidth = 640, kScreenHeight = 480;
// A window with a shadow covers 8 pixels more to the right, 16 below.
constexpr uint16_t kShadowRight = 8, kShadowBelow = 16;
constexpr uint8_t kWindowColour = 7, kWindowStyle = WindowStyle::BevelShadow;
constexpr uint8_t kListBg = 3;
constexpr uint8_t kEntryFg = 8, kEntryBg = 3;
constexpr uint8_t kHighlightFg = 15, kHighlightBg = 2;
constexpr uint8_t kCaptionColour = 12;
constexpr uint8_t kValueFg = 14, kValueBg = 2;
constexpr uint8_t kSearchFg = 12, kSearchBg = 2;
constexpr uint8_t kInputFg = 14, kInputBg = 1;
constexpr uint16_t kRowHeight = 18, kListTop = 36;
// The most rows whose list window (rows * 18 + 52 pixels and its shadow)
// fits on the screen. More could not be shown, and a very large number
// would overflow the 16-bit cache size.
constexpr uint16_t kMostRows = (kScreenHeight - kShadowBelow - 52) / kRowHeight;
constexpr int16_t kCaptionX = 4, kColonX = 68, kValueX = 88;
// The value of a detail row starts kValueX into the window text, which is
// itself 8 pixels inside the window; 16 pixels stay free on the right.
constexpr uint16_t kValueMargin = 8 + kValueX + 16;

constexpr char kPrompt[] =
    "请输入(上)或选择(下)，Tab 键或Enter 键切换，↑、↓移动，PageUp、PageDn上下翻页，"
    "Home到头，End 到尾，Enter 完成，Esc 退出";
constexpr char kDeleteQuestion[] = "是否决定删除[y/n] ? ";

// Keeps a window of `size` pixels (plus its shadow) on a screen of `limit`
// pixels: moved back from the far edge, and cut only when it is wider than
// the whole screen.
void FitOnScreen(uint16_t& position, uint16_t& size, uint16_t shadow, uint16_t limit) {
  if (size + shadow > limit) size = static_cast<uint16_t>(limit - shadow);
  if (position + size + shadow > limit) position = static_cast<uint16_t>(limit - shadow - size);
}

// The cells a field takes in the list and the detail window.
uint8_t DisplayWidth(const char* type) {
  switch (type[0]) {
    case 'A': {
      const int width = std::atoi(type + 1);
      return static_cast<uint8_t>(std::clamp(width, 1, 255));
    }
    case 'S':
      return 6;
    default:
      return 10;
  }
}

// A text cut to at most `limit` bytes without splitting a GB2312 character.
std::string CutText(const char* text, size_t limit) {
  return std::string(text, Gb2312PrefixLength(text, std::strlen(text), limit));
}

}  // namespace

PickList::PickList(uint16_t rows, const char* tablePath, const char* fieldNumbers,
                   const char* keyCaption)
    : rows_(std::clamp<uint16_t>(rows, 1, kMostRows)),
      cacheSize_(static_cast<uint16_t>(2 * rows_)) {
  if (tablePath == nullptr) tablePath = "";
  if (fieldNumbers == nullptr) fieldNumbers = "";
  if (keyCaption == nullptr) keyCaption = "";
  std::strncpy(tablePath_, tablePath, sizeof tablePath_ - 1);

  OpenTableAndFields(fieldNumbers);
  if (latch_.Failed()) return;
  std::snprintf(fields_[0].caption, sizeof fields_[0].caption, "%s",
                CutText(keyCaption, sizeof fields_[0].caption - 1).c_str());
  ReadCaptions(keyCaption[0] == 'A');
  if (latch_.Failed()) return;
  ShowWindows();
  if (latch_.Failed()) return;
  DrawSearchText();
  LoadCache();
  if (latch_.Failed()) return;
  listMode_ = 0;
  inputField_ =
      TextFieldCreate(static_cast<uint16_t>(listWindow_->x + 16),
                      static_cast<uint16_t>(listWindow_->y + 36), keyWidth_, kInputFg, kInputBg);
  if (inputField_ == nullptr || !inputField_->Valid()) {
    inputField_.reset();
    latch_.CheckEngine(SystemError::OutOfMemory);
    return;
  }
  inputField_->Activate();
}

PickList::~PickList() {
  inputField_.reset();
  fields_.clear();
  WindowDestroy(detailWindow_);
  WindowDestroy(listWindow_);
  // Del may have changed the table: a failed write-back is shown.
  latch_.CheckEngine(list_.Close());
}

std::unique_ptr<PickList> PickListCreate(uint16_t rows, const char* tablePath,
                                         const char* fieldNumbers, const char* keyCaption) {
  return std::unique_ptr<PickList>(new (std::nothrow)
                                       PickList(rows, tablePath, fieldNumbers, keyCaption));
}

void PickList::OpenTableAndFields(const char* fieldNumbers) {
  if (latch_.CheckEngine(list_.Open(tablePath_))) return;
  if (latch_.CheckEngine(TableRecordCount(list_.Table(), &recordCount_))) return;

  uint8_t widest = 0;
  for (int i = 0; i < kMaxFields && fieldNumbers[i] != '\0'; ++i) {
    PickField field;
    field.number = static_cast<uint8_t>(fieldNumbers[i]);
    char type[5] = {};
    if (latch_.CheckEngine(FieldName(list_.Table(), field.number, sizeof field.name, field.name)))
      return;
    if (latch_.CheckEngine(FieldType(list_.Table(), field.number, sizeof type, type))) return;
    field.type = type[0];
    field.width = DisplayWidth(type);
    widest = std::max(widest, field.width);
    field.texts.assign(cacheSize_, std::string());
    field.values.assign(cacheSize_, 0);
    fields_.push_back(std::move(field));
  }
  // Without a field there is no key to list: the engine's answer to field 0.
  if (fields_.empty()) {
    latch_.CheckEngine(EngineError::InvalidFieldHandle);
    return;
  }
  totalWidth_ = static_cast<uint16_t>(widest + 10);
  keyWidth_ = fields_[0].width;
}

void PickList::ReadCaptions(bool keyCaptionFromDictionary) {
  TableWithBuffer captions;
  if (latch_.CheckEngine(captions.Open(TableCatalog[CatalogSlot::FieldCaptions]))) return;
  for (size_t i = keyCaptionFromDictionary ? 0 : 1; i < fields_.size(); ++i) {
    PickField& field = fields_[i];
    if (latch_.CheckEngine(FieldPutText(captions.Buffer(), 1, field.name)) ||
        latch_.CheckEngine(FieldSearch(captions.Table(), captions.Buffer(), 1, 0)) ||
        latch_.CheckEngine(RecordGet(captions.Table(), captions.Buffer())) ||
        latch_.CheckEngine(
            FieldGetText(captions.Buffer(), 5, sizeof field.caption, field.caption))) {
      break;
    }
  }
  latch_.CheckEngine(captions.Close());
}

void PickList::ShowWindows() {
  const uint16_t k = keyWidth_ > 3 ? static_cast<uint16_t>(2 * keyWidth_) : 8;
  uint16_t listX = kWindowX, listY = kListY;
  uint16_t listWidth = static_cast<uint16_t>(k * 8 + 48);
  uint16_t listHeight = static_cast<uint16_t>(rows_ * kRowHeight + 52);
  FitOnScreen(listX, listWidth, kShadowRight, kScreenWidth);
  FitOnScreen(listY, listHeight, kShadowBelow, kScreenHeight);

  const auto fieldCount = static_cast<uint16_t>(fields_.size());
  uint16_t detailX = kWindowX;
  auto detailY = static_cast<uint16_t>(rows_ * kRowHeight + 149);
  const uint16_t detailCells = fieldCount == 1 ? static_cast<uint16_t>(k + 2) : totalWidth_;
  auto detailWidth = static_cast<uint16_t>(detailCells * 8 + 32);
  auto detailHeight = static_cast<uint16_t>(fieldCount * kRowHeight);
  FitOnScreen(detailX, detailWidth, kShadowRight, kScreenWidth);
  FitOnScreen(detailY, detailHeight, kShadowBelow, kScreenHeight);
  detailCells_ =
      detailWidth > kValueMargin ? static_cast<uint16_t>((detailWidth - kValueMargin) / 8) : 0;

  listWindow_ = WindowCreate(listX, listY, listWidth, listHeight, kWindowColour, kWindowStyle);
  detailWindow_ =
      WindowCreate(detailX, detailY, detailWidth, detailHeight, kWindowColour, kWindowStyle);
  if (listWindow_ == nullptr || detailWindow_ == nullptr) {
    latch_.CheckEngine(SystemError::OutOfMemory);
    return;
  }
  WindowShow(listWindow_);
  WindowShow(detailWindow_);

  column2_ = static_cast<uint16_t>(keyWidth_ * 8 + 10);
  const auto columnWidth = static_cast<uint16_t>(keyWidth_ * 8 + 8);
  const auto columnHeight = static_cast<uint16_t>(rows_ * kRowHeight);
  WindowFillOp(listWindow_, 4, kListTop, columnWidth, columnHeight, kListBg, 0);
  WindowFillOp(listWindow_, static_cast<int16_t>(column2_ + 4), kListTop, columnWidth, columnHeight,
               kListBg, 0);
  WindowText(listWindow_, 8, 0, fields_[0].caption, kCaptionColour);
  for (size_t i = 1; i < fields_.size(); ++i) {
    const auto y = static_cast<int16_t>(kRowHeight * (i - 1));
    WindowText(detailWindow_, kCaptionX, y, fields_[i].caption, kCaptionColour);
    WindowText(detailWindow_, kColonX, y, ":", kCaptionColour);
  }
}

void PickList::LoadCache() {
  for (int32_t i = 0; i < cacheSize_; ++i) {
    if (cacheTop_ + i < recordCount_) {
      if (latch_.CheckEngine(RecordGoto(list_.Table(), cacheTop_ + i + 1)) ||
          latch_.CheckEngine(RecordGet(list_.Table(), list_.Buffer()))) {
        return;
      }
      ReadEntry(i);
      if (latch_.Failed()) return;
    } else {
      ClearEntry(i);
    }
    DrawEntry(i, false);
  }
}

// A blank value of any type shows nothing: the engine's blank short
// (-32768) and blank date are no values to show, as a blank number is not.
void PickList::ReadEntry(int32_t index) {
  for (PickField& field : fields_) {
    char text[256] = {};
    int16_t value = 0;
    // Texts are read at their width; values are formatted in full and cut
    // to the width below.
    const bool isText =
        field.type != 'N' && field.type != '$' && field.type != 'D' && field.type != 'S';
    const size_t size = isText ? static_cast<size_t>(field.width) + 1 : sizeof text;
    if (latch_.CheckEngine(FieldGetShownText(list_.Buffer(), field.number, field.type, text, size,
                                             DateForm::List))) {
      return;
    }
    if (field.type == 'S' &&
        latch_.CheckEngine(FieldGetShort(list_.Buffer(), field.number, &value)))
      return;
    field.texts[static_cast<size_t>(index)] = CutText(text, field.width);
    field.values[static_cast<size_t>(index)] = value;
  }
}

void PickList::ClearEntry(int32_t index) {
  for (PickField& field : fields_) {
    field.texts[static_cast<size_t>(index)].clear();
    field.values[static_cast<size_t>(index)] = 0;
  }
}

void PickList::DrawEntry(int32_t index, bool highlighted) {
  const bool second = index >= rows_;
  const auto x = static_cast<int16_t>(second ? column2_ + 8 : 8);
  const auto y = static_cast<int16_t>(kListTop + kRowHeight * (index % rows_));
  WindowTextField(listWindow_, x, y, fields_[0].texts[static_cast<size_t>(index)].c_str(),
                  highlighted ? kHighlightFg : kEntryFg, highlighted ? kHighlightBg : kEntryBg,
                  keyWidth_);
}

void PickList::Highlight() {
  DrawEntry(cursor_, true);
  for (size_t i = 1; i < fields_.size(); ++i) {
    WindowTextField(detailWindow_, kValueX, static_cast<int16_t>(kRowHeight * (i - 1)),
                    fields_[i].texts[static_cast<size_t>(cursor_)].c_str(), kValueFg, kValueBg,
                    std::min<uint16_t>(fields_[i].width, detailCells_));
  }
}

void PickList::Unhighlight() {
  DrawEntry(cursor_, false);
  for (size_t i = 1; i < fields_.size(); ++i) {
    WindowTextField(detailWindow_, kValueX, static_cast<int16_t>(kRowHeight * (i - 1)), "",
                    kValueFg, kWindowColour, std::min<uint16_t>(fields_[i].width, detailCells_));
  }
}

void PickList::DrawSearchText() {
  searchText_[searchLength_] = '\0';
  WindowTextField(listWindow_, static_cast<int16_t>(keyWidth_ * 8 + 16), kRowHeight, searchText_,
                  kSearchFg, kSearchBg, keyWidth_);
  searchDrawnLength_ = searchLength_;
}

uint8_t PickList::Run() {
  if (latch_.Failed()) return 0;
  if (!listMode_) inputField_->Activate();
  ShowPromptText(kPrompt);
  for (;;) {
    const KeyCode key = ReadKeyWithHelp(kHelpTopic);
    if (key == Key::Tab) {
      if (listMode_) {
        EnterInputMode();
      } else {
        EnterListMode();
      }
    } else if (key == Key::Esc) {
      inputField_->Deactivate();
      ClearPromptText();
      return 0;
    } else if (listMode_) {
      const bool chosen = ListKey(key);
      if (searchLength_ != searchDrawnLength_) DrawSearchText();
      if (chosen && !latch_.Failed()) {
        ClearPromptText();
        return 1;
      }
    } else if (key == Key::Enter) {
      if (inputField_->GetText()[0] == '\0') {
        EnterListMode();
      } else {
        ExactSearch();
        if (!latch_.Failed()) {
          ClearPromptText();
          return 1;
        }
      }
    } else {
      inputField_->HandleKey(key);
    }
    if (latch_.Failed()) {
      ClearPromptText();
      return 0;
    }
  }
}

const char* PickList::Text() {
  if (listMode_) return fields_[0].texts[static_cast<size_t>(cursor_)].c_str();
  return inputField_ != nullptr ? inputField_->GetText() : "";
}

int32_t PickList::Record() {
  if (latch_.Failed()) return -1;
  if (listMode_) return recordCount_ > 0 ? cacheTop_ + cursor_ : -1;
  ExactSearch();
  return found_;
}

void PickList::SetDeleteAction(std::function<uint8_t(const char* key)> action) {
  deleteAction_ = std::move(action);
}

void PickList::RefuseDelete() {
  deleteRefused_ = true;
}

uint8_t PickList::Delete() {
  if (latch_.Failed()) return 0;
  if (deleteRefused_) {
    Beep();
    return 0;
  }
  // The question reads plain keys (no help topic).
  if (AskInDialogBox(kDeleteQuestion, 30, 40, 0) == 0) return 0;

  const std::string text = Text();
  if (deleteAction_) {
    const uint8_t deleted = deleteAction_(text.c_str());
    latch_.CheckEngine(TableRecordCount(list_.Table(), &recordCount_));
    return latch_.Failed() ? 0 : deleted;
  }
  if (latch_.CheckEngine(PutKey(text.c_str()))) return 0;
  const ErrorCode search = FieldSearch(list_.Table(), list_.Buffer(), fields_[0].number, 0);
  if (search == EngineError::RecordNotFound) return 0;
  if (latch_.CheckEngine(search) || latch_.CheckEngine(RecordDelete(list_.Table()))) return 0;
  --recordCount_;
  return 1;
}

ErrorCode PickList::PutKey(const char* text) {
  if (fields_[0].type == 'A') return FieldPutText(list_.Buffer(), fields_[0].number, text);
  return FieldPutShort(list_.Buffer(), fields_[0].number, static_cast<int16_t>(std::atoi(text)));
}

void PickList::ExactSearch() {
  if (latch_.CheckEngine(PutKey(inputField_->GetText()))) return;
  const ErrorCode search = FieldSearch(list_.Table(), list_.Buffer(), fields_[0].number, 0);
  if (search == EngineError::RecordNotFound) {
    found_ = -1;
    return;
  }
  if (latch_.CheckEngine(search)) return;
  latch_.CheckEngine(RecordNumber(list_.Table(), &found_));
}

void PickList::EnterInputMode() {
  searchLength_ = 0;
  DrawSearchText();
  Unhighlight();
  listMode_ = 0;
  inputField_->Activate();
}

void PickList::EnterListMode() {
  listMode_ = 1;
  inputField_->Deactivate();
  Highlight();
}

void PickList::MoveTo(int32_t top, int32_t cursor) {
  Unhighlight();
  const bool reload = top != cacheTop_;
  cacheTop_ = top;
  cursor_ = cursor;
  if (reload) LoadCache();
  Highlight();
  searchLength_ = 0;
}

bool PickList::ListKey(KeyCode key) {
  const int32_t n = recordCount_, s = cacheSize_, r = rows_;
  const int32_t top = cacheTop_, cursor = cursor_, p = top + cursor;
  switch (key) {
    case Key::Up:
      if (cursor > 0) {
        MoveTo(top, cursor - 1);
      } else if (top > 0) {
        MoveTo(top - 1, cursor);
      } else {
        Beep();
      }
      return false;
    case Key::Down:
      if (p >= n - 1) {
        Beep();
      } else if (cursor < s - 1) {
        MoveTo(top, cursor + 1);
      } else {
        MoveTo(top + 1, cursor);
      }
      return false;
    case Key::Left:
      if (cursor >= r) {
        MoveTo(top, cursor - r);
      } else if (top > 0) {
        MoveTo(std::max(top - r, 0), cursor);
      } else {
        Beep();
      }
      return false;
    case Key::Right: {
      if ((top + s >= n && cursor >= r) || top + r >= n) {
        Beep();
        return false;
      }
      const int32_t newTop = cursor < r ? top : top + r;
      const int32_t newCursor = cursor < r ? cursor + r : cursor;
      MoveTo(newTop, newTop + newCursor > n - 1 ? n - 1 - newTop : newCursor);
      return false;
    }
    case Key::PgUp:
      if (top > 0) {
        MoveTo(std::max(top - s, 0), cursor);
      } else if (cursor > 0) {
        MoveTo(top, 0);
      } else {
        Beep();
      }
      return false;
    case Key::PgDn:
      if (p >= n - 1) {
        Beep();
      } else if (top + s < n) {
        MoveTo(top + s, top + s + cursor > n - 1 ? n - 1 - (top + s) : cursor);
      } else {
        MoveTo(top, n - 1 - top);
      }
      return false;
    case Key::Home:
      if (p == 0) {
        Beep();
      } else {
        MoveTo(0, 0);
      }
      return false;
    case Key::End:
      if (p >= n - 1) {
        Beep();
      } else if (top + s < n) {
        MoveTo(n - s, s - 1);
      } else {
        MoveTo(top, n - 1 - top);
      }
      return false;
    case Key::Del:
      if (n == 0) return true;
      DeleteKey();
      return false;
    case Key::Enter:
      return true;
    default:
      if (key >= 32) IncrementalSearch(key);
      return false;
  }
}

void PickList::DeleteKey() {
  Unhighlight();
  const bool wasLast = cacheTop_ + cursor_ == recordCount_ - 1;
  if (Delete() && wasLast) {
    if (cacheTop_ > 0) {
      --cacheTop_;
    } else if (cursor_ > 0) {
      --cursor_;
    }
  }
  if (latch_.Failed()) return;
  LoadCache();
  Highlight();
  searchLength_ = 0;
}

void PickList::IncrementalSearch(KeyCode key) {
  if (recordCount_ == 0 || searchLength_ >= keyWidth_) return;
  const uint16_t oldLength = searchLength_;
  if (key >= 256) {
    if (searchLength_ + 2 > keyWidth_) return;
    searchText_[searchLength_++] = static_cast<char>(key & 0xFF);
    searchText_[searchLength_++] = static_cast<char>(key >> 8);
  } else {
    searchText_[searchLength_++] = static_cast<char>(key);
  }
  searchText_[searchLength_] = '\0';

  const uint16_t keyField = fields_[0].number;
  bool matched = false;
  // A prefix that is no value of the key field (a letter for a number key)
  // matches nothing.
  const ErrorCode put = FieldPutText(list_.Buffer(), keyField, searchText_);
  if (put == 0) {
    const ErrorCode search = FieldSearch(list_.Table(), list_.Buffer(), keyField, 2);
    if (search == 0 || search == EngineError::RecordNotFound) {
      char text[256] = {};
      if (latch_.CheckEngine(RecordGet(list_.Table(), list_.Buffer())) == 0 &&
          latch_.CheckEngine(FieldGetText(list_.Buffer(), keyField, sizeof text, text)) == 0) {
        matched = std::strncmp(text, searchText_, searchLength_) == 0;
      }
    } else {
      latch_.CheckEngine(search);
    }
  } else if (put != EngineError::TypeMismatch) {
    latch_.CheckEngine(put);
  }
  if (!matched) {
    searchLength_ = oldLength;
    searchText_[searchLength_] = '\0';
    return;
  }
  int32_t number = 0;
  if (latch_.CheckEngine(RecordNumber(list_.Table(), &number))) return;
  const uint16_t length = searchLength_;
  if (number - 1 < cacheTop_ || number - 1 >= cacheTop_ + cacheSize_) {
    MoveTo(number - 1, 0);
  } else {
    MoveTo(cacheTop_, number - 1 - cacheTop_);
  }
  // Finding a record is no move: the prefix stays for the next key.
  searchLength_ = length;
}

}  // namespace qh
