// The threads-at-once helper: every item runs once per call whatever the
// calls around it do (calls in a row, calls from several threads, calls
// from inside an item, calls in a forked child), the helpers are kept from
// call to call, and a process that used them exits without waiting.
#include "store/internal/SideBySide.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace qh {
namespace {

// How many times each item of a call ran.
class ItemRuns {
 public:
  explicit ItemRuns(size_t count)
      : runs_(std::make_unique<std::atomic<int>[]>(count)), count_(count) {}
  void Ran(size_t item) { ++runs_[item]; }
  // The first item that did not run exactly once, or count when none.
  size_t FirstWrong() const {
    for (size_t i = 0; i < count_; ++i) {
      if (runs_[i] != 1) return i;
    }
    return count_;
  }

 private:
  std::unique_ptr<std::atomic<int>[]> runs_;
  size_t count_;
};

// Items 0 and 1 each wait until both have started: the call passes only
// when a helper ran one of them while this thread ran the other.
bool TwoItemsAtOnce(size_t threads) {
  std::atomic<int> started{0};
  std::atomic<bool> met{true};
  SideBySide(2, threads, [&](size_t) {
    ++started;
    // About 20 s at most.
    for (int waited = 0; started < 2; ++waited) {
      if (waited == 200000) {
        met = false;
        return;
      }
      usleep(100);
    }
  });
  return met;
}

TEST(SideBySideTest, EveryItemRunsOnceInCallsOneAfterAnother) {
  struct Case {
    size_t count, threads;
  };
  for (const Case& c : {Case{0, 8}, Case{1, 8}, Case{2, 2}, Case{3, 8}, Case{7, 100}, Case{64, 1},
                        Case{64, 4}, Case{1000, 8}}) {
    for (int call = 0; call < 300; ++call) {
      ItemRuns runs(c.count);
      SideBySide(c.count, c.threads, [&](size_t i) { runs.Ran(i); });
      ASSERT_EQ(runs.FirstWrong(), c.count)
          << c.count << " items on " << c.threads << " threads, call " << call;
    }
  }
}

TEST(SideBySideTest, HelpersAreKeptFromCallToCall) {
  ASSERT_TRUE(TwoItemsAtOnce(2)) << "no helper took an item";
  std::mutex mutex;
  std::set<pid_t> threads;
  for (int call = 0; call < 200; ++call) {
    SideBySide(16, kMaxSideBySideThreads, [&](size_t) {
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(gettid());
    });
  }
  // Threads started for each call would each have an id of their own.
  EXPECT_LE(threads.size(), kMaxSideBySideThreads);
}

TEST(SideBySideTest, OneThreadAskedForRunsEveryItemHere) {
  const pid_t caller = gettid();
  std::atomic<bool> elsewhere{false};
  SideBySide(100, 1, [&](size_t) { elsewhere = elsewhere || gettid() != caller; });
  EXPECT_FALSE(elsewhere);
}

TEST(SideBySideTest, CallsFromSeveralThreadsAtOnceEachRunEveryItem) {
  constexpr size_t kCallers = 4, kItems = 64;
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (size_t c = 0; c < kCallers; ++c) {
    callers.emplace_back([&] {
      for (int call = 0; call < 300; ++call) {
        ItemRuns runs(kItems);
        SideBySide(kItems, kMaxSideBySideThreads, [&](size_t i) { runs.Ran(i); });
        if (runs.FirstWrong() != kItems) ++wrong;
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(wrong, 0);
}

TEST(SideBySideTest, CallFromInsideAnItemRunsEveryItem) {
  constexpr size_t kOuter = 16, kInner = 32;
  for (int call = 0; call < 50; ++call) {
    ItemRuns runs(kOuter * kInner);
    SideBySide(kOuter, kMaxSideBySideThreads, [&](size_t outer) {
      SideBySide(kInner, kMaxSideBySideThreads,
                 [&](size_t inner) { runs.Ran(outer * kInner + inner); });
    });
    ASSERT_EQ(runs.FirstWrong(), kOuter * kInner) << "call " << call;
  }
}

// A forked child has none of its parent's threads: it must neither wait for
// them nor go without helpers, and it exits through exit() (which ends the
// helpers) without hanging. The alarm ends a child that hangs.
TEST(SideBySideTest, ForkedChildStartsHelpersOfItsOwnAndExits) {
  ASSERT_TRUE(TwoItemsAtOnce(2)) << "the parent's helpers took no item";
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);
    ItemRuns runs(500);
    SideBySide(500, kMaxSideBySideThreads, [&](size_t i) { runs.Ran(i); });
    if (runs.FirstWrong() != 500) _exit(1);
    if (!TwoItemsAtOnce(2)) _exit(2);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed, signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: an item did not run once, 2: no helper in the child";
  EXPECT_TRUE(TwoItemsAtOnce(2)) << "the parent lost its helpers";
}

}  // namespace
}  // namespace qh
