/*
 * A mutex-guarded queue hands tasks from posting threads to the thread that drains it, oldest
 * first; the condition variable only wakes a waiting owner and takes nothing off the queue.
 */
#include "channel/task_runner.h"

#include <utility>

namespace korvanta {

void QueuedTaskRunner::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  queued_.notify_all();
}

std::size_t QueuedTaskRunner::runUntilIdle() {
  std::size_t ran = 0;
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // The lock is released by now, so the task may itself post without deadlocking.
    task();
    ++ran;
  }
}

bool QueuedTaskRunner::waitForTask(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return queued_.wait_for(lock, limit, [this] { return !queue_.empty(); });
}

std::size_t QueuedTaskRunner::pendingCount() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace korvanta
