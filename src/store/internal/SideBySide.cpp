// The helper threads kept between calls, and the calls that share them.
#include "store/internal/SideBySide.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace qh {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit integer");

// Parks this thread while `word` holds `expected`; it may return early.
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr,
          nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word, int threads) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, threads, nullptr,
          nullptr, 0);
}

// The helpers of one process and the one call they serve at a time. The
// call's seats are one word: the seats still open to helpers in its high
// half and the helpers inside the call in its low half, so that taking a
// seat and being counted inside are one step, and the caller closing the
// seats learns in the same step how many helpers it still waits for.
class HelperPool {
 public:
  // Starts up to `helpers` threads (fewer when the system gives fewer).
  explicit HelperPool(size_t helpers) {
    try {
      threads_.reserve(helpers);
      for (size_t i = 0; i < helpers; ++i) {
        pthread_t thread{};
        if (pthread_create(&thread, nullptr, &HelperPool::Serve, this) != 0) break;
        threads_.push_back(thread);
      }
    } catch (const std::bad_alloc&) {
      // The threads started serve; reserve fails before any is started.
    }
    // Every helper is in its loop before the first call goes on: a thread
    // still starting may hold a lock of the memory allocator, which a
    // process forked meanwhile would inherit locked (an allocator not made
    // for fork, as under the address sanitizer, then hangs the child).
    for (uint32_t ready = ready_.load(std::memory_order_acquire); ready < threads_.size();
         ready = ready_.load(std::memory_order_acquire)) {
      FutexWait(ready_, ready);
    }
  }
  HelperPool(const HelperPool&) = delete;
  HelperPool& operator=(const HelperPool&) = delete;

  size_t Helpers() const { return threads_.size(); }

  // Runs work(0) ... work(count - 1) here and on up to `seats` helpers;
  // false, with nothing run, when the helpers serve another call.
  bool TryRun(size_t count, size_t seats, const std::function<void(size_t)>& work) {
    if (busy_.exchange(true, std::memory_order_acquire)) return false;
    work_ = &work;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    seats_.store(static_cast<uint32_t>(seats) * kSeat, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_release);
    FutexWake(generation_, static_cast<int>(seats));
    // The seats are closed and the helpers inside waited for however this
    // thread leaves its items.
    struct Close {
      HelperPool& pool;
      ~Close() { pool.CloseCall(); }
    } close{*this};
    TakeItems();
    return true;
  }

  // Ends the helpers (at exit). A call still under way on another thread
  // keeps them; either way every later call runs alone.
  void Stop() {
    if (busy_.exchange(true, std::memory_order_acquire)) return;
    stopping_.store(true, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_release);
    FutexWake(generation_, INT_MAX);
    for (pthread_t thread : threads_) pthread_join(thread, nullptr);
    threads_.clear();
  }

  // The pool of a parent process, left to a forked child that has none of
  // its threads: kept here untouched, so that the child never waits for
  // them and its leak check still finds the memory.
  HelperPool* forsakenBefore = nullptr;

 private:
  static constexpr uint32_t kSeat = 1u << 16, kInsideMask = kSeat - 1;

  static void* Serve(void* self) {
    static_cast<HelperPool*>(self)->Serve();
    return nullptr;
  }

  void Serve() {
    ready_.fetch_add(1, std::memory_order_release);
    FutexWake(ready_, 1);
    for (;;) {
      // Read before the seats are looked at, so that a call opened after
      // the look changes the word and the wait below returns at once.
      const uint32_t seen = generation_.load(std::memory_order_acquire);
      if (stopping_.load(std::memory_order_acquire)) return;
      if (!TakeSeat()) {
        FutexWait(generation_, seen);
        continue;
      }
      TakeItems();
      // The last helper out of a closed call wakes its caller.
      if (seats_.fetch_sub(1, std::memory_order_release) == 1) FutexWake(seats_, 1);
    }
  }

  bool TakeSeat() {
    uint32_t seats = seats_.load(std::memory_order_relaxed);
    while (seats >= kSeat) {
      if (seats_.compare_exchange_weak(seats, seats - kSeat + 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        return true;
      }
    }
    return false;
  }

  void TakeItems() {
    const std::function<void(size_t)>& work = *work_;
    for (size_t i = next_.fetch_add(1, std::memory_order_relaxed); i < count_;
         i = next_.fetch_add(1, std::memory_order_relaxed)) {
      work(i);
    }
  }

  // No helper takes a seat from here on; those inside finish their items.
  void CloseCall() {
    uint32_t inside = seats_.fetch_and(kInsideMask, std::memory_order_acq_rel);
    while (inside != 0) {
      FutexWait(seats_, inside);
      inside = seats_.load(std::memory_order_acquire);
    }
    busy_.store(false, std::memory_order_release);
  }

  std::vector<pthread_t> threads_;
  std::atomic<bool> busy_{false}, stopping_{false};
  // Each word its own cache line: the helpers wait on the first, take
  // seats in the second and items in the third.
  alignas(64) std::atomic<uint32_t> generation_{0};
  // The helpers that have begun to serve.
  std::atomic<uint32_t> ready_{0};
  alignas(64) std::atomic<uint32_t> seats_{0};
  alignas(64) std::atomic<size_t> next_{0};
  const std::function<void(size_t)>* work_ = nullptr;
  size_t count_ = 0;
};

std::mutex g_poolMutex;
HelperPool* g_pool = nullptr;
HelperPool* g_forsaken = nullptr;
bool g_exiting = false;

void LockPool() {
  g_poolMutex.lock();
}
void UnlockPool() {
  g_poolMutex.unlock();
}

void ForsakePoolInChild() {
  if (g_pool != nullptr) {
    g_pool->forsakenBefore = g_forsaken;
    g_forsaken = g_pool;
    g_pool = nullptr;
  }
  g_poolMutex.unlock();
}

void StopPoolAtExit() {
  std::lock_guard<std::mutex> lock(g_poolMutex);
  g_exiting = true;
  if (g_pool != nullptr) g_pool->Stop();
}

// This process's pool, started at the first call; null at exit or when it
// cannot be made.
HelperPool* Pool() {
  std::lock_guard<std::mutex> lock(g_poolMutex);
  if (g_pool == nullptr && !g_exiting) {
    static const bool registered = [] {
      // The pool's lock is held across fork so that the child finds it
      // free and the pool whole, then the child starts a pool of its own.
      pthread_atfork(&LockPool, &UnlockPool, &ForsakePoolInChild);
      std::atexit(&StopPoolAtExit);
      return true;
    }();
    static_cast<void>(registered);
    g_pool = new (std::nothrow) HelperPool(kMaxSideBySideThreads - 1);
  }
  return g_pool;
}

void RunAlone(size_t count, const std::function<void(size_t)>& work) {
  for (size_t i = 0; i < count; ++i) work(i);
}

}  // namespace

void SideBySide(size_t count, size_t threads, const std::function<void(size_t)>& work) {
  const size_t wanted = std::min({count, threads, kMaxSideBySideThreads});
  if (wanted <= 1) return RunAlone(count, work);
  HelperPool* pool = Pool();
  const size_t seats = pool == nullptr ? 0 : std::min(wanted - 1, pool->Helpers());
  if (seats == 0 || !pool->TryRun(count, seats, work)) RunAlone(count, work);
}

}  // namespace qh
