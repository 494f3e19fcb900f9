// Whether two table paths name the same table: the same file once drive
// letters are mapped, "\" and "/" taken alike and names found without
// regard to case, as the engine opens them.
#pragma once
#include "platform/Types.h"

namespace qh {

// 0 and the answer; the engine's error (99, 114) when either path is not a
// table path it accepts.
[[nodiscard]] ErrorCode SameTable(const char* path, const char* other, bool* same);

}  // namespace qh
