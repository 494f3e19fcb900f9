// The boxes the data-maintenance tasks share: the red box at (150, 196)
// that tells what a task did and waits for a key.
#pragma once

namespace qh {

// "text" at (30, 30) and "请按任一键返回!" at (90, 60), both in colour 14, in
// a 300 x 100 box of colour 4 (raised, with a shadow) at (150, 196) until a
// key; the box is hidden again.
void ShowCompletionBox(const char* text);
// The same box with two lines of notice, at (30, 30) and (30, 60).
void ShowNoticeBox(const char* text, const char* second);

}  // namespace qh
