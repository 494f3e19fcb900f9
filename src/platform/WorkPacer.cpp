/*
 * Paces progress drawing by a monotonic clock and presents the installed machine's screen if it
 * has a display.
 */
#include "platform/WorkPacer.h"

#include <time.h>

#include "platform/Machine.h"

namespace qh {
namespace {

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

// A count of 0 becomes 1: Due() decrements before it tests, so 0 would wrap to 4294967295 and put
// off the clock read.
WorkPacer::WorkPacer(int64_t intervalNs, uint32_t unitsPerClockRead)
    : intervalNs_(intervalNs),
      unitsPerClockRead_(unitsPerClockRead > 0 ? unitsPerClockRead : 1),
      untilClockRead_(unitsPerClockRead_),
      lastNs_(MonotonicNs()) {}

bool WorkPacer::ReadClock() {
  untilClockRead_ = unitsPerClockRead_;
  const int64_t now = MonotonicNs();
  if (now - lastNs_ < intervalNs_) return false;
  lastNs_ = now;
  return true;
}

void PresentDuringWork() {
  Machine& machine = TheMachine();
  if (machine.display) machine.display->PresentDuringWork(machine.screen);
}

}  // namespace qh
