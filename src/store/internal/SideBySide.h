// Work cut into items that run on several threads at once: the syncs of a
// change over several tables, the pieces of a large read, the stretches of
// a scan.
#pragma once
#include <cstddef>
#include <functional>

namespace qh {

// Runs work(0) ... work(count - 1) on up to `threads` threads, this one
// among them, and returns when all are done. Without a thread to be had
// this one does them all.
void SideBySide(size_t count, size_t threads, const std::function<void(size_t)>& work);

}  // namespace qh
