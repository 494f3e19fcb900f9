// Test support for writes interrupted at a chosen moment: a child process
// runs the write with a hook that is called before every step that changes
// the disk (each write, sync, rename and removal), and at the chosen step
// the child is killed with SIGKILL, or from then on finds the disk full (a
// file size limit of 0 makes every write fail as a full disk does); or the
// child is killed after a chosen time.
#pragma once
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "platform/Types.h"
#include "store/internal/ParadoxFile.h"

namespace qh::test {

enum class Fault { Kill, DiskFull };

inline int g_faultAtStep = 0;
inline int g_steps = 0;
inline Fault g_fault = Fault::Kill;
// Shared with the parent: set when the child comes to the chosen step, even
// when it then ends by itself (as the program does when its key script
// runs out).
inline volatile int* g_stepReached = nullptr;

inline void FaultAtChosenStep() {
  if (++g_steps != g_faultAtStep) return;
  if (g_stepReached) *g_stepReached = 1;
  if (g_fault == Fault::Kill) raise(SIGKILL);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit full{};
  getrlimit(RLIMIT_FSIZE, &full);
  full.rlim_cur = 0;
  setrlimit(RLIMIT_FSIZE, &full);
}

// The same as a hook for SetTableWriteStepHook, for writes that set it
// themselves.
inline void KillAtChosenStep() {
  FaultAtChosenStep();
}

// How a write in a child process ended.
struct FaultedWrite {
  bool killed = false;   // the kill came before the write was done
  bool reached = false;  // the write came as far as the chosen step
  ErrorCode result = 0;  // the write's result when it was not killed
};

// Runs the write in a child process with the fault at the chosen step.
inline FaultedWrite WriteWithFaultAtStep(int step, Fault fault,
                                         const std::function<ErrorCode()>& write) {
  FaultedWrite outcome;
  if (!g_stepReached) {
    void* shared =
        mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) g_stepReached = static_cast<volatile int*>(shared);
  }
  if (g_stepReached) *g_stepReached = 0;
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return outcome;
  }
  if (child == 0) {
    g_faultAtStep = step;
    g_fault = fault;
    g_steps = 0;
    _exit(write());
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  outcome.reached = outcome.killed || (g_stepReached && *g_stepReached);
  if (!outcome.killed) {
    EXPECT_TRUE(WIFEXITED(status));
    outcome.result = static_cast<ErrorCode>(WEXITSTATUS(status));
  }
  return outcome;
}

// Runs the write in a child process that is killed at the chosen step of
// the write (the hook counts the steps); true when the kill came before the
// write was done. A child that finished must have written without error.
inline bool WriteKilledAtStep(int step, const std::function<ErrorCode()>& write) {
  const FaultedWrite outcome = WriteWithFaultAtStep(step, Fault::Kill, write);
  if (!outcome.killed) {
    EXPECT_EQ(outcome.result, 0);
  }
  return outcome.killed;
}

// Runs the write in a child process killed after the given time.
inline void WriteKilledAfter(useconds_t delay, const std::function<ErrorCode()>& write) {
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return;
  }
  if (child == 0) _exit(write() == 0 ? 0 : 1);
  usleep(delay);
  kill(child, SIGKILL);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
}

}  // namespace qh::test
