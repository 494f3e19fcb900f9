#include "store/internal/SideBySide.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace qh {

void SideBySide(size_t count, size_t threads, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  auto take = [&] {
    for (size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(threads);
    for (size_t i = 1; i < std::min(count, threads); ++i) helpers.emplace_back(take);
  } catch (const std::exception&) {
    // Fewer helpers: the work is shared among those there are.
  }
  take();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace qh
