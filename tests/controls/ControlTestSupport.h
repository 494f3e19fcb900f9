// Test support for the field controls and lists: a fresh screen per test,
// the text a row of cells shows in the screen-text readout, and a switch
// that makes one of the coming std::nothrow allocations fail.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "screen/ScreenFixture.h"
#include "screen/ScreenText.h"

namespace qh::test {

// One run of the readout: where it starts, its colours and its UTF-8 text.
struct ShownRun {
  int x = -1, y = -1;
  std::string fg, bg;
  std::string text;
};

inline std::vector<ShownRun> ShownRuns() {
  std::vector<ShownRun> runs;
  std::istringstream all(ScreenTextReadout());
  for (std::string line; std::getline(all, line);) {
    std::istringstream fields(line);
    ShownRun run;
    if (!(fields >> run.x >> run.y >> run.fg >> run.bg)) continue;  // the cursor line
    fields.get();
    std::getline(fields, run.text);
    runs.push_back(run);
  }
  return runs;
}

// The run that starts at (x, y); x -1 when there is none.
inline ShownRun RunAt(int x, int y) {
  for (const ShownRun& run : ShownRuns())
    if (run.x == x && run.y == y) return run;
  return {};
}

// The texts of the runs that start within `cells` cells from (x, y), joined
// in order: what the row shows there, blanks included.
inline std::string RowText(int x, int y, int cells) {
  std::string text;
  for (const ShownRun& run : ShownRuns())
    if (run.y == y && run.x >= x && run.x < x + 8 * cells) text += run.text;
  return text;
}

// The key codes of typing GB2312 text: ASCII bytes as themselves, a
// two-byte character as first byte + 256 * second, as the key waits join them.
inline std::vector<KeyCode> KeysOf(const std::string& gb) {
  std::vector<KeyCode> keys;
  for (size_t i = 0; i < gb.size(); ++i) {
    auto first = static_cast<uint8_t>(gb[i]);
    if (first >= 0x80 && i + 1 < gb.size()) {
      keys.push_back(static_cast<KeyCode>(first | static_cast<uint8_t>(gb[++i]) << 8));
    } else {
      keys.push_back(first);
    }
  }
  return keys;
}

// The allocation `after` std::nothrow allocations from now fails (returns
// nullptr) once; the others are served as usual.
void FailNothrowAllocation(int after);

}  // namespace qh::test
