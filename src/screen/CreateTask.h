// The one way a menu action or a task makes an object it runs: created
// without throwing, and when there is no memory for it the system's error
// 140 is shown and there is nothing to run.
#pragma once
#include <memory>
#include <new>
#include <utility>

#include "screen/MessageBox.h"

namespace qh {

// The new object, or none after ShowError(140).
template <class Task, class... Args>
std::unique_ptr<Task> CreateTask(Args&&... args) {
  std::unique_ptr<Task> task(new (std::nothrow) Task(std::forward<Args>(args)...));
  if (task == nullptr) ShowError(SystemError::OutOfMemory);
  return task;
}

}  // namespace qh
