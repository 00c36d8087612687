#pragma once

// Where a messenger runs handlers and reply callbacks. The Qt shell posts to its main
// thread; tests use the two runners below.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace korvanta {

using Task = std::function<void()>;

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // May be called from any thread; tasks run in the order they were posted.
  virtual void post(Task task) = 0;
};

// Runs each task at once on the posting thread.
class ImmediateTaskRunner final : public TaskRunner {
 public:
  void post(Task task) override { task(); }
};

// Keeps tasks until the owner runs them, so a test decides when delivery happens.
class QueuedTaskRunner final : public TaskRunner {
 public:
  void post(Task task) override;
  // Runs queued tasks, including those they post, until the queue is empty; returns
  // how many ran.
  std::size_t runUntilIdle();
  std::size_t pendingCount() const;
  // Waits until a task is queued or `limit` passes; true when one is queued. Lets a
  // pumping owner sleep without adding a polling delay to each delivery.
  bool waitForTask(std::chrono::milliseconds limit);

 private:
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Task> queue_;
};

}  // namespace korvanta
