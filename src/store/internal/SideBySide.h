// Work cut into items that run on several threads at once: the syncs of a
// change over several tables, the pieces of a large read, the stretches of
// a scan.
#pragma once
#include <cstddef>
#include <functional>

namespace qh {

// The most threads a call is given, the calling one among them.
inline constexpr size_t kMaxSideBySideThreads = 8;

// Runs work(0) ... work(count - 1) on up to `threads` threads (at most
// kMaxSideBySideThreads), this one among them, and returns when all are
// done. The other threads are kept from call to call, parked while idle,
// so that a call costs their wake-up rather than their start. This thread
// takes items from the first moment and the items go to whichever thread
// is free, so a helper that wakes late only joins late. While the helpers
// serve another call (a second thread's, or one made from inside an item),
// or when none could be started, this thread does every item itself; a
// forked child starts helpers of its own. work must not throw.
void SideBySide(size_t count, size_t threads, const std::function<void(size_t)>& work);

}  // namespace qh
