// Long work between two key waits (a query's scan, a statistics run) keeps
// the screen alive: the worker asks Due() once per unit of work, and when it
// says so draws its progress and calls PresentDuringWork(). The clock is read
// only every few hundred units and the screen is presented at most once per
// interval, so that showing the progress costs next to nothing beside the
// work itself.
#pragma once
#include <cstdint>

namespace qh {

class WorkPacer {
 public:
  static constexpr int64_t kFrameIntervalNs = 33'000'000;
  static constexpr uint32_t kUnitsPerClockRead = 256;

  explicit WorkPacer(int64_t intervalNs = kFrameIntervalNs,
                     uint32_t unitsPerClockRead = kUnitsPerClockRead);

  // True when at least the interval has passed since the start or the last
  // true answer (checked once per unitsPerClockRead calls).
  bool Due() {
    if (--untilClockRead_ != 0) return false;
    return ReadClock();
  }

 private:
  bool ReadClock();

  int64_t intervalNs_;
  uint32_t unitsPerClockRead_;
  uint32_t untilClockRead_;
  int64_t lastNs_;
};

// Shows the installed machine's screen now, between key waits.
void PresentDuringWork();

}  // namespace qh
