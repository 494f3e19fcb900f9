#include "screen/ScreenText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Charset.h"
#include "platform/Composition.h"
#include "platform/Machine.h"
#include "screen/Window.h"

namespace qh {
namespace {

constexpr uint8_t kTransparent = 0xFF;
// A cell keeps the last few characters drawn into it, so that text under a
// window is still known once the window is hidden and its pixels return.
constexpr size_t kRecordsPerCell = 4;
// Past this many records the ones no longer on the screen are dropped.
constexpr size_t kPruneAt = 16384;

struct CharRecord {
  uint16_t x = 0, y = 0;
  uint8_t width = 8;
  uint8_t byteCount = 1;
  char bytes[2] = {0, 0};
  uint8_t fg = 0, bg = kTransparent;
  uint64_t call = 0;
  uint64_t seq = 0;
  // The cell's pixels right after drawing, row by row, width pixels a row;
  // only the part on the screen is compared.
  std::array<uint8_t, 16 * 16> pixels{};

  int Columns() const { return std::min<int>(width, kScreenWidth - x); }
  int Rows() const { return std::min<int>(16, kScreenHeight - y); }

  void Capture(const Framebuffer& screen) {
    for (int r = 0; r < Rows(); ++r)
      std::memcpy(&pixels[r * width], &screen.pixels[(y + r) * kScreenWidth + x], Columns());
  }
  bool StillShown(const Framebuffer& screen) const {
    for (int r = 0; r < Rows(); ++r)
      if (std::memcmp(&pixels[r * width], &screen.pixels[(y + r) * kScreenWidth + x], Columns()) !=
          0)
        return false;
    return true;
  }
  bool SameDrawing(const CharRecord& o) const {
    return byteCount == o.byteCount && std::memcmp(bytes, o.bytes, byteCount) == 0 && fg == o.fg &&
           bg == o.bg && pixels == o.pixels;
  }
};

// Cell key (x, y, width) -> the characters drawn there, oldest first.
using CellMap = std::unordered_map<uint64_t, std::vector<CharRecord>>;

struct Area {
  uint16_t x = 0, y = 0, w = 0, h = 0;
  bool Touches(const CharRecord& c) const {
    return c.x < x + w && x < c.x + c.width && c.y < y + h && y < c.y + 16;
  }
};

struct TextRecord {
  CellMap cells;
  // The cells of each saved area as they were when it was saved, by store.
  std::unordered_map<const void*, CellMap> saved;
  size_t count = 0;
  size_t pruneAt = kPruneAt;
  uint64_t nextCall = 1;
  uint64_t currentCall = 0;
  int scopeDepth = 0;
  uint64_t nextSeq = 1;
};

TextRecord& Record() {
  static TextRecord record;
  return record;
}

uint64_t CellKey(uint16_t x, uint16_t y, uint8_t width) {
  return uint64_t{x} | uint64_t{y} << 16 | uint64_t{width} << 32;
}

// Drops every record whose cell no longer shows what it drew.
void Prune(TextRecord& record) {
  const Framebuffer& screen = TheMachine().screen;
  record.count = 0;
  for (auto it = record.cells.begin(); it != record.cells.end();) {
    auto& list = it->second;
    std::erase_if(list, [&](const CharRecord& c) { return !c.StillShown(screen); });
    record.count += list.size();
    it = list.empty() ? record.cells.erase(it) : std::next(it);
  }
  record.pruneAt = std::max(kPruneAt, 2 * record.count);
}

struct Run {
  uint16_t x, y;
  uint8_t fg, bg;
  std::string bytes;
};

void AppendLine(std::string& out, const Run& run) {
  char head[48];
  if (run.bg == kTransparent) {
    std::snprintf(head, sizeof head, "%u %u %u - ", run.x, run.y, run.fg);
  } else {
    std::snprintf(head, sizeof head, "%u %u %u %u ", run.x, run.y, run.fg, run.bg);
  }
  out += head;
  out += Gb2312ToUtf8(run.bytes);
  out += '\n';
}

}  // namespace

TextCallScope::TextCallScope() {
  TextRecord& record = Record();
  if (record.scopeDepth++ == 0) record.currentCall = record.nextCall++;
}

TextCallScope::~TextCallScope() {
  --Record().scopeDepth;
}

void RecordCharDrawn(uint16_t x, uint16_t y, const char* bytes, int byteCount, uint8_t fg,
                     uint8_t bg) {
  if (x >= kScreenWidth || y >= kScreenHeight || bytes == nullptr || byteCount < 1 || byteCount > 2)
    return;
  TextRecord& record = Record();
  CharRecord c;
  c.x = x;
  c.y = y;
  c.byteCount = static_cast<uint8_t>(byteCount);
  c.width = static_cast<uint8_t>(8 * byteCount);
  std::memcpy(c.bytes, bytes, byteCount);
  c.fg = fg;
  c.bg = bg;
  // A character drawn outside any scope is a drawing call of its own.
  c.call = record.scopeDepth > 0 ? record.currentCall : record.nextCall++;
  c.seq = record.nextSeq++;
  c.Capture(TheMachine().screen);

  auto& list = record.cells[CellKey(x, y, c.width)];
  auto same = std::find_if(list.begin(), list.end(),
                           [&](const CharRecord& old) { return old.SameDrawing(c); });
  if (same != list.end()) {
    list.erase(same);
    --record.count;
  } else if (list.size() == kRecordsPerCell) {
    list.erase(list.begin());
    --record.count;
  }
  list.push_back(c);
  if (++record.count > record.pruneAt) Prune(record);
}

void NoteAreaSaved(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const void* store) {
  if (store == nullptr) return;
  TextRecord& record = Record();
  const Framebuffer& screen = TheMachine().screen;
  const Area area{x, y, w, h};
  // Only what shows now can show again once the pixels come back.
  CellMap kept;
  for (const auto& [key, list] : record.cells) {
    if (list.empty() || !area.Touches(list.front())) continue;
    std::vector<CharRecord> shown;
    for (const CharRecord& c : list) {
      if (c.StillShown(screen)) shown.push_back(c);
    }
    if (!shown.empty()) kept.emplace(key, std::move(shown));
  }
  record.saved[store] = std::move(kept);
}

void NoteAreaRestored(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const void* store) {
  TextRecord& record = Record();
  auto saved = record.saved.find(store);
  if (saved == record.saved.end()) return;
  const Area area{x, y, w, h};
  for (auto it = record.cells.begin(); it != record.cells.end();) {
    if (it->second.empty() || !area.Touches(it->second.front())) {
      ++it;
      continue;
    }
    record.count -= it->second.size();
    it = record.cells.erase(it);
  }
  for (const auto& [key, list] : saved->second) {
    record.cells[key] = list;
    record.count += list.size();
  }
}

void ForgetSavedArea(const void* store) {
  Record().saved.erase(store);
}

std::string ScreenTextReadout() {
  const Framebuffer& screen = TheMachine().screen;
  TextRecord& record = Record();

  // Per cell, the newest character whose pixels are still there.
  std::vector<const CharRecord*> shown;
  for (const auto& [key, list] : record.cells) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (it->StillShown(screen)) {
        shown.push_back(&*it);
        break;
      }
    }
  }
  std::sort(shown.begin(), shown.end(), [](const CharRecord* a, const CharRecord* b) {
    return a->call != b->call ? a->call < b->call : a->seq < b->seq;
  });

  // Characters drawn one after the other by one call, in the same colours on
  // the same row and touching, form a run; a character gone splits it.
  std::vector<Run> runs;
  const CharRecord* previous = nullptr;
  for (const CharRecord* c : shown) {
    bool joins = previous != nullptr && c->call == previous->call && c->seq == previous->seq + 1 &&
                 c->y == previous->y && c->x == previous->x + previous->width &&
                 c->fg == previous->fg && c->bg == previous->bg;
    if (!joins) runs.push_back({c->x, c->y, c->fg, c->bg, {}});
    runs.back().bytes.append(c->bytes, c->byteCount);
    previous = c;
  }

  // Blanks drawn transparent show nothing: they only hold a run together.
  std::vector<Run> visible;
  for (Run& run : runs) {
    if (run.bg == kTransparent) {
      size_t first = run.bytes.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      size_t last = run.bytes.find_last_not_of(' ');
      run.x = static_cast<uint16_t>(run.x + 8 * first);
      run.bytes = run.bytes.substr(first, last - first + 1);
    }
    visible.push_back(std::move(run));
  }
  std::sort(visible.begin(), visible.end(),
            [](const Run& a, const Run& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });

  std::string out;
  for (const Run& run : visible) AppendLine(out, run);
  const CursorState& cursor = screen.cursor;
  if (cursor.Width() > 0) {
    char line[48];
    std::snprintf(line, sizeof line, "cursor %d %d %d\n", 8 * cursor.column, 18 * cursor.row + 16,
                  cursor.Width());
    out += line;
  }
  if (const CompositionBox box = CompositionPlace(screen); box.cells > 0) {
    out += "compose " + std::to_string(box.x) + " " + std::to_string(box.y) + " " +
           Gb2312ToUtf8(screen.composition.substr(0, static_cast<size_t>(box.cells))) + "\n";
  }
  return out;
}

void ResetScreen() {
  Framebuffer& screen = TheMachine().screen;
  screen.pixels.fill(0);
  screen.cursor = CursorState{};
  screen.composition.clear();
  OffscreenStoreReset();
  TextRecord& record = Record();
  record.cells.clear();
  record.saved.clear();
  record.count = 0;
  record.pruneAt = kPruneAt;
}

}  // namespace qh
