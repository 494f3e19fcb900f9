// Replaces the std::nothrow forms of operator new for this test program so
// that a test can make one allocation fail, as it would when memory is out.
#include <new>

#include "controls/ControlTestSupport.h"

namespace {
int allocationsBeforeFailure = -1;

bool FailThisOne() {
  return allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0;
}
}  // namespace

void qh::test::FailNothrowAllocation(int after) {
  allocationsBeforeFailure = after;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (FailThisOne()) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (FailThisOne()) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
